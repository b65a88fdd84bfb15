/*
 * Builds the exceptions, each holding its text both as a QString and as UTF-8, so that what()
 * returns a pointer without converting anything.
 */
#include "forms/Exceptions.h"

namespace forms {

// message_ is declared first, so it is filled before utf8_ reads it.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}

EMCIDeviceError::EMCIDeviceError(QString message, bool alreadyReported)
    : Exception(std::move(message)), alreadyReported_(alreadyReported) {}

EStringListError EStringListError::IndexOutOfBounds(int index) {
  return EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace forms
