/*
 * Keeps component classes by name, so that a name in a stored layout leads to the functions that
 * create the component and bind its events. Standard() fills a registry through Add(), and Find()
 * followed by FindEvent() looks entries up. Names are compared exactly, case included, and an
 * unknown one gives null.
 */
#include "forms/ClassRegistry.h"

#include <algorithm>

#include "forms/Button.h"
#include "forms/ListBox.h"
#include "forms/MediaPlayer.h"
#include "forms/OpenDialog.h"
#include "forms/ScrollBar.h"
#include "forms/Timer.h"

namespace forms {

const ClassRegistry::Event* ClassRegistry::Class::FindEvent(const QString& eventName) const {
  const auto it = std::find_if(events.begin(), events.end(),
                               [&](const Event& e) { return e.name == eventName; });
  return it == events.end() ? nullptr : &*it;
}

bool ClassRegistry::ParameterIs(const QMetaMethod& method, int index, QMetaType type,
                                bool byReference) {
  QByteArray name = method.parameterTypeName(index);
  // Value and reference must agree even where the type does: for int& ScrollPos a handler taking
  // int is refused, since its change would never reach the caller.
  if (name.endsWith('&') != byReference) return false;
  const QMetaType known = method.parameterMetaType(index);
  if (known.isValid()) return known == type;
  if (byReference) name.chop(1);
  const QByteArray wanted = type.name();
  // A handler that spells N::T& as T& leaves T here, which matches the ending ::T; the colons keep
  // T from matching N::XT.
  return name == wanted || wanted.endsWith("::" + name);
}

ClassRegistry ClassRegistry::Standard() {
  // Only error texts use these strings, while Fits() checks the event member's own argument types,
  // so both must be changed together.
  const QString notify = QStringLiteral("(TObject* Sender)");
  const QString scroll =
      QStringLiteral("(TObject* Sender, TScrollCode& ScrollCode, int& ScrollPos)");
  ClassRegistry registry;
  registry.Add(Windowed<TMediaPlayer>(QStringLiteral("TMediaPlayer")));
  registry.Add(
      Windowed<TListBox>(QStringLiteral("TListBox"),
                         {MakeEvent(QStringLiteral("OnClick"), &TListBox::OnClick, notify)}));
  registry.Add(
      Windowed<TButton>(QStringLiteral("TButton"),
                        {MakeEvent(QStringLiteral("OnClick"), &TButton::OnClick, notify)}));
  registry.Add(
      Windowed<TScrollBar>(QStringLiteral("TScrollBar"),
                           {MakeEvent(QStringLiteral("OnScroll"), &TScrollBar::OnScroll, scroll)}));
  registry.Add(Windowless<TOpenDialog>(QStringLiteral("TOpenDialog")));
  registry.Add(Windowless<TTimer>(
      QStringLiteral("TTimer"), {MakeEvent(QStringLiteral("OnTimer"), &TTimer::OnTimer, notify)}));
  return registry;
}

// An entry of the same name is replaced in place, so names stay unique.
void ClassRegistry::Add(Class entry) {
  const auto it = std::find_if(classes_.begin(), classes_.end(),
                               [&](const Class& c) { return c.name == entry.name; });
  if (it != classes_.end())
    *it = std::move(entry);
  else
    classes_.push_back(std::move(entry));
}

// The result points into classes_, so a later Add() may leave it dangling when the vector grows.
const ClassRegistry::Class* ClassRegistry::Find(const QString& className) const {
  const auto it = std::find_if(classes_.begin(), classes_.end(),
                               [&](const Class& c) { return c.name == className; });
  return it == classes_.end() ? nullptr : &*it;
}

}  // namespace forms
