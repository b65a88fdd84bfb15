// Says why the window could not open when the toolkit finds no window system
// to reach (no X display, no Wayland compositor): the toolkit itself would
// abort, and with its messages silenced it would do so without a word.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>

namespace forms {

class PlatformFailure {
 public:
  // While it lives, the toolkit's messages are watched: a fatal one is told on
  // standard error as "TITLE: cannot open the window: ...", and the process
  // ends with exit code 1.
  explicit PlatformFailure(QString title);
  ~PlatformFailure();
  PlatformFailure(const PlatformFailure&) = delete;
  PlatformFailure& operator=(const PlatformFailure&) = delete;

  // What was missing, from the toolkit's messages about the platforms it
  // tried and the environment that named their servers.
  static QString Describe(const QStringList& messages, const QProcessEnvironment& environment);

 private:
  static void Watch(QtMsgType type, const QMessageLogContext& context, const QString& message);

  QString title_;
  QStringList messages_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace forms
