// The application object: the title, the main window, the message loop and
// the default display of errors.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "forms/Events.h"

class QApplication;

namespace forms {

class TForm;
class MouseCapture;

// Who the program is to the desktop, as the program names itself; an empty
// field is left to the toolkit's and the sound server's defaults.
struct TProgramIdentity {
  // What the sound server's mixers list it as.
  QString name;
  // Names its desktop entry and, in the desktop's icon theme, its icon.
  QString appId;
  // Its window icon, one file or resource per size: the window system takes
  // the sizes it shows (a task switcher the larger ones).
  QStringList iconPaths;
};

// How the process was asked to show its main window.
enum class TShowCommand { Normal, Maximized, MinimizedNoActivate };

// How a control wants a failure of its handler reported.
struct TFailure {
  // Runs after the failure, before any box opens.
  std::function<void()> cleanUp = {};
  // A poll whose handler may fail on every tick: the same failure again,
  // with no success between, is not news; and a failure is shown from the
  // event loop, with the poll as context, since the toolkit holds a timer
  // back while its own tick runs.
  QObject* poll = nullptr;
};

class TApplication : public QObject {
  Q_OBJECT
 public:
  // Takes the title from the executable's path; creates no toolkit yet.
  explicit TApplication(const QString& executablePath);
  ~TApplication() override;

  // The title rule: the file name after the last '/' or '\', cut at the first
  // '.', first character kept, the rest lower case, at most 255 characters.
  static QString TitleFromPath(const QString& executablePath);

  QString Title() const { return title_; }

  // Set by the program before Initialize().
  void SetIdentity(TProgramIdentity identity) { identity_ = std::move(identity); }
  const TProgramIdentity& Identity() const { return identity_; }

  // Makes sure the toolkit runs (without handing it the command line).
  void Initialize();

  // Creates a form owned by the application; the first becomes the main form.
  // A form that cannot be built (a broken layout) is reported in the error box
  // and leaves reference unchanged; Run then ends at once with exit code 1.
  template <class T>
  void CreateForm(T*& reference) {
    Initialize();
    std::unique_ptr<T> form;
    try {
      form = std::make_unique<T>(this);
    } catch (...) {
      startupFailed_ = true;
      HandleException(std::current_exception());
      return;
    }
    reference = form.get();
    Adopt(std::move(form));
  }

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form in the start-up state and runs the loop until
  // Terminate(). Returns the exit code.
  int Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default handler: releases mouse capture, ignores EAbort, otherwise
  // shows one modal stop box at a time (see ShowException).
  void HandleException(std::exception_ptr error);
  // The one way a control runs a program handler: any exception goes to
  // HandleException, so none ever unwinds through Qt. False when it failed.
  bool Dispatch(const std::function<void()>& handler, const TFailure& failure = {});
  bool Dispatch(TNotifyEvent handler, QObject* sender, const TFailure& failure = {});

  // While the media-player control waits on its device (DeviceWait) no
  // handler runs: Dispatch skips it and returns false; a failure reported
  // meanwhile is shown once the wait is over.
  void BeginDeviceWait();
  void EndDeviceWait();
  bool WaitingOnDevice() const { return deviceWaits_ > 0; }

  // The box text: the message with "." appended unless it is empty or its
  // last character sorts at or below '.'.
  static QString BoxText(const QString& message);

  // Maps the platform's start-up request to the window state.
  static Qt::WindowStates WindowStateFor(TShowCommand command);
  void SetShowCommand(TShowCommand command) { showCommand_ = command; }

 private:
  void Adopt(std::unique_ptr<TForm> form);
  void ShowException(const QString& message);
  void ShowHeld();

  void DestroyForms();

  QString title_;
  TProgramIdentity identity_;
  // The toolkit keeps a reference to its argument count and vector.
  std::string toolkitArg0_;
  int toolkitArgc_ = 1;
  char* toolkitArgv_[2] = {};
  std::unique_ptr<QApplication> ownedToolkit_;
  std::thread fontLoader_;
  TForm* mainForm_ = nullptr;
  std::vector<std::unique_ptr<TForm>> forms_;
  bool startupFailed_ = false;
  bool terminated_ = false;
  TShowCommand showCommand_ = TShowCommand::Normal;
  int deviceWaits_ = 0;
  std::unique_ptr<MouseCapture> capture_;
  struct Reports;
  std::unique_ptr<Reports> reports_;
};

}  // namespace forms

extern forms::TApplication* Application;
