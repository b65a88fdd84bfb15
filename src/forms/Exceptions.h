// The exceptions that the library raises; each carries the text the user sees.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace forms {

class Exception : public std::exception {
 public:
  explicit Exception(QString message);
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// Silent: the error display shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort();
};

// The media-player control's failures.
class EMCIDeviceError : public Exception {
 public:
  explicit EMCIDeviceError(QString message, bool alreadyReported = false);
  // True when the user has already been told the cause (the open that failed),
  // so showing this consequence again would only repeat it.
  bool AlreadyReported() const { return alreadyReported_; }

 private:
  bool alreadyReported_;
};

// A list index outside the list: "List index out of bounds (%d)".
class EStringListError : public Exception {
 public:
  using Exception::Exception;
  static EStringListError IndexOutOfBounds(int index);
};

// A property set out of its range, e.g. "Scrollbar property out of range".
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// A control that refused an entry: "Unable to insert a line".
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace forms
