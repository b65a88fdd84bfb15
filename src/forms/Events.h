// The kinds of event a control raises.
#pragma once

#include <QObject>
#include <functional>

#include "forms/Types.h"

namespace forms {

using TObject = QObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ScrollPos is the position the bar is about to take; the handler may change it.
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode& ScrollCode, int& ScrollPos)>;

}  // namespace forms
