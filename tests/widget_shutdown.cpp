// How the program stops: the order in which the window and its components
// go, no handler during it, and what ends the loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Unit1.h"
#include "forms/Application.h"
#include "forms/ClassRegistry.h"
#include "forms/Exceptions.h"
#include "forms/LayoutReader.h"
#include "support/Modal.h"
#include "support/ProbeForm.h"
#include "support/QtPrinters.h"

namespace probe {

// Components that log their destruction: their name, and what they still
// see of the window and of the program's handlers.
class Widget : public QWidget {
  Q_OBJECT
 public:
  Widget(QWidget* parent, QStringList* log) : QWidget(parent), log_(log) {
    setFocusPolicy(Qt::StrongFocus);
  }
  ~Widget() override {
    // A control that raised its event while going would reach the handler.
    if (OnClick) OnClick(this);
    *log_ << objectName() + (window()->windowHandle() ? " (window still there)" : "");
  }
  forms::TNotifyEvent OnClick;

 private:
  QStringList* log_;
};

class Object : public QObject {
  Q_OBJECT
 public:
  Object(QObject* owner, QStringList* log) : QObject(owner), log_(log) {}
  ~Object() override {
    if (OnTimer) OnTimer(this);
    auto* form = static_cast<QWidget*>(parent());
    *log_ << objectName() + (form->windowHandle() ? " (window still there)" : "");
  }
  forms::TNotifyEvent OnTimer;

 private:
  QStringList* log_;
};

class Form : public forms::TForm {
  Q_OBJECT
  PROBE_FORM1_COMPONENTS(PROBE_KIND_PROPERTY)

 public:
  explicit Form(QStringList* log) : TForm(nullptr), log_(log) {
    using forms::ClassRegistry;
    ClassRegistry registry;
    registry.Add({"TProbeWidget",
                  &Widget::staticMetaObject,
                  true,
                  [log](QWidget* client, QObject*) -> QObject* { return new Widget(client, log); },
                  {ClassRegistry::MakeEvent("OnClick", &Widget::OnClick, "(TObject* Sender)")}});
    registry.Add({"TProbeObject",
                  &Object::staticMetaObject,
                  false,
                  [log](QWidget*, QObject* form) -> QObject* { return new Object(form, log); },
                  {ClassRegistry::MakeEvent("OnTimer", &Object::OnTimer, "(TObject* Sender)")}});
    QFile file(":/Unit1.layout.json");
    file.open(QIODevice::ReadOnly);
    // The player's own layout with every class replaced by a probe.
    QByteArray layout = file.readAll();
    for (const char* windowed : {"TMediaPlayer", "TListBox", "TButton", "TScrollBar"})
      layout.replace(QByteArray("\"") + windowed + "\"", "\"TProbeWidget\"");
    for (const char* windowless : {"TOpenDialog", "TTimer"})
      layout.replace(QByteArray("\"") + windowless + "\"", "\"TProbeObject\"");
    layout.replace("\"TForm1\"", "\"Form\"");
    layout = StripProperties(layout);
    forms::LayoutReader(*this, registry).Read(layout);
  }

  PROBE_FORM1_COMPONENTS(PROBE_KIND_FIELD)

  Q_INVOKABLE void Button1Click(forms::TObject*) { *log_ << "Button1Click"; }
  Q_INVOKABLE void musiclistsClick(forms::TObject*) { *log_ << "musiclistsClick"; }
  Q_INVOKABLE void Timer1Timer(forms::TObject*) { *log_ << "Timer1Timer"; }

 private:
  // The probes have none of the controls' settings: keep only the places.
  static QByteArray StripProperties(const QByteArray& layout);

  QStringList* log_;
};

QByteArray Form::StripProperties(const QByteArray& layout) {
  QJsonObject root = QJsonDocument::fromJson(layout).object();
  QJsonArray components;
  for (const QJsonValue& value : root["components"].toArray()) {
    QJsonObject component = value.toObject();
    QJsonObject kept;
    const QJsonObject properties = component["properties"].toObject();
    for (const char* place : {"Left", "Top", "Width", "Height", "TabOrder"})
      if (properties.contains(place)) kept[place] = properties[place];
    component["properties"] = kept;
    QJsonObject events = component["events"].toObject();
    events.remove("OnScroll");  // the probes have no scroll event
    component["events"] = events;
    components.append(component);
  }
  root["components"] = components;
  return QJsonDocument(root).toJson();
}

}  // namespace probe

namespace {

TEST(Shutdown, NativeWindowThenWindowedControlsThenTheRestEachFromTheLast) {
  QStringList log;
  {
    probe::Form form(&log);
    ASSERT_TRUE(form.MediaPlayer1->OnClick == nullptr);  // not bound in the layout
    ASSERT_TRUE(form.musiclists->OnClick && form.Button1->OnClick && form.Timer1->OnTimer);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  EXPECT_EQ(log, QStringList({"ScrollBar1", "Button1", "musiclists", "MediaPlayer1", "Timer1",
                              "OpenDialog1"}));
}

TEST(Shutdown, ThePlayersWindowGoesInTheSameOrderWithItsHandlersDetached) {
  auto form = std::make_unique<TForm1>(nullptr);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QStringList gone;
  bool windowGoneFirst = false;
  bool handlersDetached = false;
  // By then the form is no longer a TForm1: reach its components directly.
  QWidget* window = form.get();
  TListBox* list = form->musiclists;
  TButton* load = form->Button1;
  TTimer* timer = form->Timer1;
  for (QObject* component : form->Components()) {
    QObject::connect(component, &QObject::destroyed, [&](QObject* c) {
      if (gone.isEmpty()) {
        windowGoneFirst = window->windowHandle() == nullptr;
        handlersDetached = !list->OnClick && !load->OnClick && !timer->OnTimer;
      }
      gone << c->objectName();
    });
  }
  form.reset();
  EXPECT_EQ(gone, QStringList({"ScrollBar1", "Button1", "musiclists", "MediaPlayer1", "Timer1",
                               "OpenDialog1"}));
  EXPECT_TRUE(windowGoneFirst);
  EXPECT_TRUE(handlersDetached);
}

// A form of the player's kind created by its own application object, so
// that each test runs the loop afresh.
class RunLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<forms::TApplication>("/opt/player/SHELL.EXE");
    app->CreateForm(form);
    ASSERT_NE(form, nullptr);
    guard = form;
  }
  // Runs the loop, doing step once it runs.
  int RunWith(std::function<void()> step) {
    QTimer::singleShot(50, form, std::move(step));
    return app->Run();
  }

  std::unique_ptr<forms::TApplication> app;
  TForm1* form = nullptr;
  QPointer<TForm1> guard;
};

TEST_F(RunLoop, TheFirstFormIsTheMainForm) {
  EXPECT_EQ(app->MainForm(), form);
  EXPECT_EQ(app->Title(), "Shell");
}

TEST_F(RunLoop, ClosingTheMainWindowEndsItWithExitCode0) {
  bool shownNormal = false;
  const int code = RunWith([&] {
    shownNormal = form->isVisible() && form->windowState() == Qt::WindowNoState;
    form->close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(shownNormal);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(app->MainForm(), nullptr);
  EXPECT_TRUE(app->Terminated());
}

std::string SignalName(const ::testing::TestParamInfo<int>& signal) {
  return std::string("SIG") + sigabbrev_np(signal.param);
}

class StopSignal : public RunLoop, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsItWithExitCode0) {
  const int code = RunWith([] { raise(GetParam()); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(guard.isNull());
  struct sigaction now = {};
  sigaction(GetParam(), nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // given back once the loop is over
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalName);

TEST_F(RunLoop, TheEndOfTheSessionEndsIt) {
  EXPECT_EQ(RunWith([] { QCoreApplication::quit(); }), 0);
  EXPECT_TRUE(guard.isNull());
}

TEST_F(RunLoop, ASignalWhileAnErrorBoxIsOpenEndsIt) {
  bool boxWasOpen = false;
  const int code = RunWith([&] {
    testsupport::OnNextModal([&](QWidget* modal) {
      boxWasOpen = qobject_cast<QMessageBox*>(modal) != nullptr;
      raise(SIGTERM);
    });
    app->HandleException(forms::Exception("first"));
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxWasOpen);
  EXPECT_TRUE(guard.isNull());
}

// The window system's request to close the main window (its close box,
// Alt+F4, the compositor's close) while a modal box is up over it, handed to
// the toolkit as every platform hands it, X11 and Wayland alike: the toolkit
// drops it, the program ends all the same.
struct ModalCase {
  const char* name;
  std::function<void(forms::TApplication&, TForm1&)> open;
};

const ModalCase kModalCases[] = {
    {"ErrorBox",
     [](forms::TApplication& app, TForm1&) {
       app.HandleException(forms::Exception("first"));
     }},
    {"OpenDialog", [](forms::TApplication&, TForm1& form) { form.OpenDialog1->Execute(); }},
};

void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

std::string ModalCaseName(const ::testing::TestParamInfo<ModalCase>& modal) {
  return modal.param.name;
}

class CloseUnderAModal : public RunLoop, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(CloseUnderAModal, EndsItWithExitCode0) {
  bool modalWasOpen = false;
  bool endedUnderIt = false;
  const int code = RunWith([&] {
    testsupport::OnNextModal([&](QWidget* modal) {
      modalWasOpen = modal->isVisible() && modal != form;
      // Queued, as the platforms hand it on, and delivered at once.
      QWindowSystemInterface::handleCloseEvent(form->windowHandle());
      QWindowSystemInterface::flushWindowSystemEvents();
      endedUnderIt = app->Terminated();
      // Where the request is lost, the program is closed otherwise, for the
      // test to end.
      if (!endedUnderIt) QTimer::singleShot(100, form, [this] { form->close(); });
    });
    GetParam().open(*app, *form);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(modalWasOpen);
  EXPECT_TRUE(endedUnderIt);
  EXPECT_TRUE(guard.isNull());
}

INSTANTIATE_TEST_SUITE_P(Modals, CloseUnderAModal, ::testing::ValuesIn(kModalCases),
                         ModalCaseName);

TEST_F(RunLoop, TheMainWindowOpensNormalAndActive) {
  Qt::WindowStates state;
  bool withoutActivation = true;
  RunWith([&] {
    state = form->windowState();
    withoutActivation = form->testAttribute(Qt::WA_ShowWithoutActivating);
    form->close();
  });
  EXPECT_EQ(state, Qt::WindowNoState);
  EXPECT_FALSE(withoutActivation);
}

// A form whose stored layout names a property no control has.
class BrokenForm : public forms::TForm {
  Q_OBJECT
 public:
  explicit BrokenForm(forms::TComponent* owner) : TForm(owner) {
    ReadLayoutData(R"({"class": "BrokenForm", "name": "Form1",
                       "properties": {"Caption": "Form1", "Transparency": 50}})");
  }
};

TEST(CreateForm, AFormThatCannotBeBuiltIsShownAndRunEndsWithExitCode1) {
  forms::TApplication app("/opt/player/Music");
  testsupport::BoxRecorder boxes;
  BrokenForm* form = nullptr;
  app.CreateForm(form);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(app.MainForm(), nullptr);
  EXPECT_EQ(boxes.texts,
            QStringList({"Form1: unknown property \"Transparency\" of Form1 (BrokenForm)"}));
  EXPECT_EQ(boxes.captions, QStringList({"Music"}));
  EXPECT_EQ(app.Run(), 1);
}

// The program itself, as the desktop starts it.
class Program : public ::testing::Test {
 protected:
  void Start(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    // The build puts the program one folder above its tests.
    const QString program = QCoreApplication::applicationDirPath() + "/../Music";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted());
  }

  // Waits until the program catches the stop signals, that is, runs its loop.
  bool WaitUntilRunning() {
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    for (int i = 0; i < 1000; ++i) {
      QFile file(status);
      if (!file.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
        if (caught & (quint64{1} << (SIGTERM - 1))) return true;
      }
      QTest::qWait(10);
    }
    return false;
  }

  void StopWith(int signal) {
    kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
  }

  QProcess process;
};

class ProgramStop : public Program, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramStop, AStopSignalEndsItQuietlyWithExitCode0) {
  Start({});
  ASSERT_TRUE(WaitUntilRunning());
  StopWith(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalName);

TEST_F(Program, ItsArgumentsAreIgnoredAlsoByTheToolkit) {
  // Handed to the toolkit, these would make it look for a display it cannot find.
  Start({"-platform", "xcb", "-display", ":9999", "--help", "song.mp3"});
  ASSERT_TRUE(WaitUntilRunning());
  StopWith(SIGTERM);
}

}  // namespace

#include "widget_shutdown.moc"
