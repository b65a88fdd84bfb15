#include "forms/Application.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "forms/CloseRequests.h"
#include "forms/Exceptions.h"
#include "forms/Form.h"
#include "forms/MouseCapture.h"
#include "forms/PlatformFailure.h"
#include "forms/Scaling.h"
#include "forms/StopSignals.h"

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

// What a failure says. A silent one (an abort, or a consequence of a failure
// the user has already been told about) opens no box.
struct Failure {
  QString text;
  bool silent = false;
  // Neither a library exception nor a standard one: its text says nothing
  // about this failure, so it never counts as a repeat.
  bool unknown = false;
};

Failure Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EMCIDeviceError& e) {
    return {e.Message(), e.AlreadyReported()};
  } catch (const EAbort& e) {
    return {e.Message(), true};
  } catch (const Exception& e) {
    return {e.Message()};
  } catch (const std::exception& e) {
    return {QString::fromUtf8(e.what())};
  } catch (...) {
    return {QStringLiteral("Unknown error"), false, true};
  }
}

}  // namespace

// Every decision on whether a failure is news is taken here.
struct TApplication::Reports {
  bool showing = false;
  QString onScreen;
  std::deque<QString> held;
  // The last failure of each poll, empty after a success.
  std::map<const QObject*, QString> lastFailure;

  // True when the poll failed the same way last time; remembers this failure.
  bool Repeats(QString& last, const Failure& failure) {
    const QString text = failure.unknown ? QString() : failure.text;
    if (!text.isEmpty() && text == last) return true;
    last = text;
    return false;
  }

  // A report equal to one on screen or already waiting adds nothing.
  void Hold(const Failure& failure) {
    if (failure.silent) return;
    if (showing && failure.text == onScreen) return;
    if (std::find(held.begin(), held.end(), failure.text) != held.end()) return;
    held.push_back(failure.text);
  }
};

TApplication::TApplication(const QString& executablePath)
    : title_(TitleFromPath(executablePath)),
      capture_(std::make_unique<MouseCapture>()),
      reports_(std::make_unique<Reports>()) {}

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

    TForm* form = mainForm_;
    if (showCommand_ == TShowCommand::MinimizedNoActivate)
      form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->setWindowState(WindowStateFor(showCommand_));
    form->show();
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
  if (--deviceWaits_ > 0 || reports_->showing || reports_->held.empty()) return;
  QMetaObject::invokeMethod(
      this, [this] { ShowHeld(); }, Qt::QueuedConnection);
}

bool TApplication::Dispatch(const std::function<void()>& handler, const TFailure& failure) {
  // The handler that waits would be entered again, or another one run in the
  // middle of it.
  if (WaitingOnDevice()) return false;
  std::exception_ptr error;
  try {
    if (handler) handler();
  } catch (...) {
    error = std::current_exception();
  }
  QObject* poll = failure.poll;
  if (!error) {
    if (const auto it = reports_->lastFailure.find(poll); it != reports_->lastFailure.end())
      it->second.clear();
    return true;
  }
  if (failure.cleanUp) failure.cleanUp();
  if (!poll) {
    HandleException(error);
    return false;
  }
  const auto [last, added] = reports_->lastFailure.try_emplace(poll);
  if (added)
    connect(poll, &QObject::destroyed, this, [this, poll] { reports_->lastFailure.erase(poll); });
  if (reports_->Repeats(last->second, Describe(error))) return false;
  QMetaObject::invokeMethod(
      poll, [this, error] { HandleException(error); }, Qt::QueuedConnection);
  return false;
}

bool TApplication::Dispatch(TNotifyEvent handler, QObject* sender, const TFailure& failure) {
  if (!handler) return true;
  return Dispatch([&] { handler(sender); }, failure);
}

void TApplication::HandleException(std::exception_ptr error) {
  if (!error) return;
  reports_->Hold(Describe(error));
  capture_->Release();
  ShowHeld();
}

void TApplication::ShowHeld() {
  if (reports_->showing || WaitingOnDevice()) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    reports_->held.clear();
    return;
  }
  // One box at a time: what arrives while it is open waits for it to close.
  reports_->showing = true;
  while (!reports_->held.empty() && !terminated_) {
    reports_->onScreen = reports_->held.front();
    reports_->held.pop_front();
    ShowException(reports_->onScreen);
  }
  reports_->held.clear();
  reports_->onScreen.clear();
  reports_->showing = false;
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

Qt::WindowStates TApplication::WindowStateFor(TShowCommand command) {
  switch (command) {
    case TShowCommand::Maximized:
      return Qt::WindowMaximized;
    case TShowCommand::MinimizedNoActivate:
      return Qt::WindowMinimized;
    case TShowCommand::Normal:
      break;
  }
  return Qt::WindowNoState;
}

}  // namespace forms

namespace {
forms::TApplication theApplication(forms::ExecutablePath());
}

forms::TApplication* Application = &theApplication;
