#include "forms/Application.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "forms/CloseRequests.h"
#include "forms/Exceptions.h"
#include "forms/FailureReports.h"
#include "forms/Form.h"
#include "forms/MouseCapture.h"
#include "forms/PlatformFailure.h"
#include "forms/Scaling.h"
#include "forms/StopSignals.h"
#include "media/Device.h"

namespace forms {

namespace {

constexpr qsizetype kMaxTitleLength = 255;

QString ExecutablePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? QString() : QFile::decodeName(path.c_str());
}

void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

QIcon WindowIcon(const QStringList& paths) {
  QIcon icon;
  for (const QString& path : paths) icon.addFile(path);
  return icon;
}

}  // namespace

TApplication::TApplication(const QString& executablePath)
    : title_(TitleFromPath(executablePath)),
      capture_(std::make_unique<MouseCapture>()),
      reports_(std::make_unique<FailureReports>()) {}

TApplication::~TApplication() {
  if (fontLoader_.joinable()) fontLoader_.join();
  if (QCoreApplication::instance()) {
    DestroyForms();
    return;
  }
  // No widget may outlive the toolkit: without one, what is left is let go.
  for (std::unique_ptr<TForm>& form : forms_) (void)form.release();
}

QString TApplication::TitleFromPath(const QString& executablePath) {
  const qsizetype slash =
      std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\'));
  QString name = executablePath.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  if (name.size() > kMaxTitleLength) {
    name.truncate(kMaxTitleLength);
    if (name.back().isHighSurrogate()) name.chop(1);
  }
  return name;
}

std::shared_ptr<media::Backend> TApplication::MakeBackend() const {
  return backendFactory_ ? backendFactory_() : nullptr;
}

void TApplication::Initialize() {
  if (!QCoreApplication::instance()) {
    qInstallMessageHandler(DropMessage);
    // The toolkit gets no command line: only the title, which it takes for
    // the application's name and window class.
    toolkitArg0_ = title_.toLocal8Bit().toStdString();
    toolkitArgv_[0] = toolkitArg0_.data();
    toolkitArgv_[1] = nullptr;
    toolkitArgc_ = 1;
    // Each repaint sent through X shared memory brings an answer from the
    // server that wakes the toolkit's event thread and then this one; for the
    // few pixels a moving thumb repaints, sending them in the request itself
    // costs half as much and wakes nobody.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    UseScreenPixels();
    {
      const PlatformFailure noWindowSystem(title_);
      ownedToolkit_ = std::make_unique<QApplication>(toolkitArgc_, toolkitArgv_);
    }
    // Reading the system's font configuration is the longest part of the
    // start; it goes on beside the reading of the layout and the making of the
    // controls, and whatever needs a font first waits for the rest of it.
    fontLoader_ = std::thread([] { QFontDatabase::families(); });
  }
  if (QCoreApplication::applicationName() != title_) QCoreApplication::setApplicationName(title_);
  if (QGuiApplication::desktopFileName().isEmpty() && !identity_.appId.isEmpty())
    QGuiApplication::setDesktopFileName(identity_.appId);
  // The program keeps no settings. Qt's file dialog would record its history
  // and last folder; with its settings rooted where nothing can be created, it
  // reads nothing and writes nothing.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  capture_->Install();
}

void TApplication::Adopt(std::unique_ptr<TForm> owned) {
  TForm* form = owned.get();
  forms_.push_back(std::move(owned));
  if (!mainForm_) mainForm_ = form;
  connect(form, &QObject::destroyed, this, [this, form] {
    if (mainForm_ == form) mainForm_ = nullptr;
  });
}

// The last made goes first: it may use those made before it.
void TApplication::DestroyForms() {
  std::vector<std::unique_ptr<TForm>> forms;
  forms.swap(forms_);
  while (!forms.empty()) forms.pop_back();
  mainForm_ = nullptr;
}

int TApplication::Run() {
  Initialize();
  const int exitCode = mainForm_ || !startupFailed_ ? 0 : 1;
  if (mainForm_) {
    auto* toolkit = static_cast<QApplication*>(QCoreApplication::instance());
    toolkit->setQuitOnLastWindowClosed(false);
    StopSignals stopSignals([this] { Terminate(); });
    CloseRequests closeRequests(mainForm_, [this] { Terminate(); });
    const QMetaObject::Connection logout = connect(toolkit, &QGuiApplication::commitDataRequest,
                                                   this, [this](QSessionManager&) { Terminate(); });
    const QMetaObject::Connection quitting =
        connect(toolkit, &QCoreApplication::aboutToQuit, this, [this] { terminated_ = true; });

    // Nothing here hands a process a show command: the window opens as
    // designed, and the window manager's own rules may start it otherwise.
    mainForm_->show();
    // Reading the icon takes a few milliseconds that the window's first
    // appearance need not wait for: the window manager takes it when it comes.
    if (QGuiApplication::windowIcon().isNull() && !identity_.iconPaths.isEmpty())
      QGuiApplication::setWindowIcon(WindowIcon(identity_.iconPaths));
    if (fontLoader_.joinable()) fontLoader_.join();
    if (!terminated_) QCoreApplication::exec();

    disconnect(logout);
    disconnect(quitting);
    DestroyForms();
  }
  // Destroyed here, while the toolkit's own statics still exist.
  if (fontLoader_.joinable()) fontLoader_.join();
  ownedToolkit_.reset();
  return exitCode;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

void TApplication::BeginDeviceWait() { ++deviceWaits_; }

void TApplication::EndDeviceWait() {
  if (--deviceWaits_ > 0 || reports_->Showing() || !reports_->AnyHeld()) return;
  QMetaObject::invokeMethod(
      this, [this] { ShowHeld(); }, Qt::QueuedConnection);
}

bool TApplication::Dispatch(const std::function<void()>& handler, const TFailure& failure) {
  // The handler that waits would be entered again, or another one run in the
  // middle of it.
  if (WaitingOnDevice()) return false;
  std::optional<TFailureReport> report;
  try {
    if (handler) handler();
  } catch (const std::exception& error) {
    report = TFailureReport::Of(error);
  } catch (...) {
    report = TFailureReport::Unknown();
  }
  QObject* poll = failure.poll;
  if (!report) {
    reports_->Succeeded(poll);
    return true;
  }
  if (failure.cleanUp) failure.cleanUp();
  if (poll && !reports_->Knows(poll))
    connect(poll, &QObject::destroyed, this, [this, poll] { reports_->Forget(poll); });
  Report(*report, poll);
  return false;
}

bool TApplication::Dispatch(TNotifyEvent handler, QObject* sender, const TFailure& failure) {
  if (!handler) return true;
  return Dispatch([&] { handler(sender); }, failure);
}

void TApplication::HandleException(const std::exception& error) {
  Report(TFailureReport::Of(error), nullptr);
}

void TApplication::Report(const TFailureReport& report, QObject* poll) {
  if (reports_->Judge(report, poll) == FailureReports::Verdict::Repeat) return;
  capture_->Release();
  if (!poll) {
    ShowHeld();
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { ShowHeld(); }, Qt::QueuedConnection);
}

void TApplication::ShowHeld() {
  if (reports_->Showing() || WaitingOnDevice()) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    reports_->DropHeld();
    return;
  }
  // One box at a time: what arrives while it is open waits for it to close.
  reports_->ShowHeld([this](const QString& text) { ShowException(text); },
                     [this] { return terminated_; });
}

void TApplication::ShowException(const QString& message) {
  // Not over a minimised window, which would take its box out of sight with it.
  QWidget* owner =
      mainForm_ && mainForm_->isVisible() && !mainForm_->isMinimized() ? mainForm_ : nullptr;
  QMessageBox box(QMessageBox::Critical, title_, BoxText(message), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

QString TApplication::BoxText(const QString& message) {
  if (message.isEmpty()) return message;
  // Every character outside ASCII begins, in the multibyte encoding, with a
  // byte above '.', so only an ASCII character can spare the full stop.
  const char16_t last = message.back().unicode();
  if (last < 0x80 && last <= u'.') return message;
  return message + u'.';
}

}  // namespace forms

namespace {
forms::TApplication theApplication(forms::ExecutablePath());
}

forms::TApplication* Application = &theApplication;
