/*
 * Turns a fatal toolkit message into one line on standard error that tells which window systems
 * could not be reached. The constructor makes Watch the process-wide message handler. Watch passes
 * each non-fatal message on to the handler before it and keeps the text; at a fatal one it hands
 * the kept texts to Describe, prints the answer after the title and ends the process.
 */
#include "forms/PlatformFailure.h"

#include <unistd.h>

#include <QRegularExpression>
#include <cstdio>

namespace forms {

namespace {

// A message handler is a plain function without a context argument, so Watch finds its object
// here. There is room for one: lifetimes must not overlap.
PlatformFailure* watching = nullptr;

QString XDisplay(const QProcessEnvironment& environment) {
  const QString display = environment.value(QStringLiteral("DISPLAY"));
  if (display.isEmpty()) return QStringLiteral("no X display (DISPLAY is not set)");
  return QStringLiteral("cannot connect to the X display %1 (DISPLAY)").arg(display);
}

QString WaylandCompositor(const QProcessEnvironment& environment) {
  const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
  const QString socket = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
  // A socket given as an absolute path stands alone, so XDG_RUNTIME_DIR is not needed and must be
  // tested only after this.
  if (socket.startsWith(u'/'))
    return QStringLiteral("no Wayland compositor at %1 (WAYLAND_DISPLAY)").arg(socket);
  if (runtime.isEmpty())
    return QStringLiteral("no Wayland compositor (XDG_RUNTIME_DIR is not set)");
  // Without WAYLAND_DISPLAY the usual socket name is taken: a runtime directory of /run/user/1000
  // gives /run/user/1000/wayland-0.
  const QString name = socket.isEmpty() ? QStringLiteral("wayland-0") : socket;
  return QStringLiteral("no Wayland compositor at %1/%2 (WAYLAND_DISPLAY)").arg(runtime, name);
}

}  // namespace

PlatformFailure::PlatformFailure(QString title) : title_(std::move(title)) {
  // Set before the handler goes in, so that the first message already finds its object; the
  // destructor undoes the two in reverse.
  watching = this;
  previous_ = qInstallMessageHandler(&PlatformFailure::Watch);
}

PlatformFailure::~PlatformFailure() {
  qInstallMessageHandler(previous_);
  watching = nullptr;
}

QString PlatformFailure::Describe(const QStringList& messages,
                                  const QProcessEnvironment& environment) {
  // Group 1 tells a plugin that was not found from one that did not load, group 2 is the
  // platform's name.
  static const QRegularExpression tried(
      QStringLiteral("Could not (load|find) the Qt platform plugin \"([^\"]*)\""));
  QStringList missing;
  for (const QString& message : messages) {
    const QRegularExpressionMatch match = tried.match(message);
    if (!match.hasMatch()) continue;
    const QString platform = match.captured(2);
    QString what;
    if (match.captured(1) == QLatin1String("find"))
      what = QStringLiteral("no window system \"%1\" (QT_QPA_PLATFORM)").arg(platform);
    else if (platform == QLatin1String("xcb"))
      what = XDisplay(environment);
    else if (platform.startsWith(QLatin1String("wayland")))
      what = WaylandCompositor(environment);
    else
      what = QStringLiteral("the window system \"%1\" did not start").arg(platform);
    // Platforms can share a text: "wayland" and "wayland-egl", both failing to load, are told
    // once.
    if (!missing.contains(what)) missing << what;
  }
  if (missing.isEmpty()) return QStringLiteral("no window system could be reached");
  return missing.join(QStringLiteral("; "));
}

void PlatformFailure::Watch(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
  PlatformFailure* self = watching;
  if (!self) return;
  if (type != QtFatalMsg) {
    if (self->previous_) self->previous_(type, context, message);
    self->messages_ << message;
    return;
  }
  const QString text =
      QStringLiteral("%1: cannot open the window: %2\n")
          .arg(self->title_, Describe(self->messages_, QProcessEnvironment::systemEnvironment()));
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  // _exit does not flush the standard streams, so the line must be out before it.
  std::fflush(stderr);
  // The toolkit is half made: nothing of it may be destroyed now.
  _exit(1);
}

}  // namespace forms
