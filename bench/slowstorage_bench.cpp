// How long the real window goes without answering while its device waits
// on a file that reads late, in process on an X display. A second X client
// sends the window the window manager's ping every 5 ms; the longest time
// from a ping to its answer, over the pings sent while the operation ran, is
// the figure. The file lies on bench/slowfs/slowfs.py, whose reads take what
// the marker file says ("0.5", "2", "dead" for never, empty for at once).
//
//   slowstorage_bench FILE MARKER
//     prints: operation <tab> delay <tab> longest unanswered ms <tab> operation ms
//   slowstorage_bench --close-box FILE MARKER
//     opens FILE with reads that never come, presses the close box; prints
//     "gone <tab> ms from the close box to the window unmapped"
//   slowstorage_bench --dialog FOLDER
//     selects all of FOLDER in the Open dialog and presses OK; prints
//     "dialog <tab> files <tab> ms from the selection to the files chosen"
#include <poll.h>
#include <xcb/xcb.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "forms/Application.h"
#include "media/Backends.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The window manager's side: pings the window, can press its close box, and
// sees it unmapped.
class WindowManagerSide {
 public:
  explicit WindowManagerSide(xcb_window_t window) : window_(window) {
    connection_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = Atom(connection_, "WM_PROTOCOLS");
    ping_ = Atom(connection_, "_NET_WM_PING");
    delete_ = Atom(connection_, "WM_DELETE_WINDOW");
    // The toolkit answers to the root window's StructureNotify.
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask);
    const std::uint32_t windowMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &windowMask);
    xcb_flush(connection_);
    thread_ = std::thread([this] { Run(); });
  }
  ~WindowManagerSide() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(connection_);
  }

  // The longest time a ping sent within [from, to] went unanswered.
  double LongestUnanswered(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mutex_);
    double longest = 0;
    for (const Ping& p : pings_) {
      if (p.sent < from || p.sent > to) continue;
      const Clock::time_point answered =
          p.answered == Clock::time_point{} ? Clock::now() : p.answered;
      longest = std::max(longest, Ms(answered - p.sent));
    }
    return longest;
  }

  void PressCloseBox() { closeAsked_ = true; }
  int Answered() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Ping& p : pings_) n += p.answered != Clock::time_point{};
    return n;
  }
  int Sent() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pings_.size());
  }
  // When the window was seen unmapped after the close box.
  Clock::time_point closeSent() {
    std::lock_guard lock(mutex_);
    return closeSent_;
  }
  Clock::time_point unmapped() {
    std::lock_guard lock(mutex_);
    return unmapped_;
  }

 private:
  struct Ping {
    Clock::time_point sent;
    Clock::time_point answered;
  };

  void Send(xcb_atom_t protocol, std::uint32_t serial) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window_;
    event.type = protocols_;
    event.data.data32[0] = protocol;
    event.data.data32[1] = serial;
    event.data.data32[2] = window_;
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

  void Run() {
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    Clock::time_point next = Clock::now();
    while (!stop_) {
      const Clock::time_point now = Clock::now();
      if (now >= next) {
        std::lock_guard lock(mutex_);
        pings_.push_back({now, {}});
        Send(ping_, static_cast<std::uint32_t>(pings_.size()));
        next = now + 5ms;
      }
      if (closeAsked_.exchange(false)) {
        {
          std::lock_guard lock(mutex_);
          closeSent_ = Clock::now();
        }
        Send(delete_, XCB_CURRENT_TIME);
      }
      ::poll(&fd, 1, 1);
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const int type = event->response_type & 0x7f;
        std::lock_guard lock(mutex_);
        if (type == XCB_CLIENT_MESSAGE) {
          const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
          const std::uint32_t serial = message->data.data32[1];
          if (message->type == protocols_ && message->data.data32[0] == ping_ &&
              message->data.data32[2] == window_ && serial >= 1 && serial <= pings_.size()) {
            Ping& p = pings_[serial - 1];
            if (p.answered == Clock::time_point{}) p.answered = Clock::now();
          }
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
          if (unmapped_ == Clock::time_point{} && closeSent_ != Clock::time_point{})
            unmapped_ = Clock::now();
        }
        std::free(event);
      }
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t window_;
  xcb_window_t root_;
  xcb_atom_t protocols_, ping_, delete_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeAsked_{false};
  std::mutex mutex_;
  std::vector<Ping> pings_;
  Clock::time_point closeSent_{}, unmapped_{};
  std::thread thread_;
};

void SetDelay(const char* marker, const char* delay) { std::ofstream(marker) << delay; }

void Turn(int ms) { QTest::qWait(ms); }

int Slow(const QString& file, const char* marker) {
  auto* wm = new WindowManagerSide(static_cast<xcb_window_t>(Form1->winId()));
  Form1->musiclists->Items->Add(file);
  Form1->Timer1->SetEnabled(false);
  struct Operation {
    const char* name;
    bool openFirst;
  };
  for (const char* delay : {"0.5", "2", "dead"}) {
    for (const Operation op :
         {Operation{"open", false}, Operation{"seek", true}, Operation{"close", true}}) {
      SetDelay(marker, "");
      Form1->MediaPlayer1->Close();
      if (op.openFirst) {
        Form1->PlayMusic(0);
        Turn(300);
        SetDelay(marker, delay);
        // The decoder is then within a read of the slow file.
        if (std::strcmp(op.name, "close") == 0) Turn(800);
      } else {
        SetDelay(marker, delay);
      }
      const Clock::time_point start = Clock::now();
      try {
        if (std::strcmp(op.name, "open") == 0) Form1->PlayMusic(0);
        if (std::strcmp(op.name, "seek") == 0) Form1->MediaPlayer1->Position = 20000;
        if (std::strcmp(op.name, "close") == 0) Form1->MediaPlayer1->Close();
      } catch (...) {
      }
      const Clock::time_point end = Clock::now();
      SetDelay(marker, "");
      Turn(200);
      std::printf("%s\t%s\t%.1f\t%.0f\n", op.name, delay, wm->LongestUnanswered(start, end),
                  Ms(end - start));
      std::fflush(stdout);
    }
  }
  Form1->MediaPlayer1->Close();
  delete wm;
  Application->Terminate();
  return 0;
}

int CloseBox(const QString& file, const char* marker) {
  auto* wm = new WindowManagerSide(static_cast<xcb_window_t>(Form1->winId()));
  Form1->musiclists->Items->Add(file);
  SetDelay(marker, "dead");
  QTimer::singleShot(300, [wm] { wm->PressCloseBox(); });
  try {
    Form1->PlayMusic(0);
  } catch (...) {
  }
  for (int i = 0; i < 100 && wm->unmapped() == Clock::time_point{}; ++i)
    std::this_thread::sleep_for(10ms);
  if (wm->unmapped() != Clock::time_point{})
    std::printf("gone\t%.1f\n", Ms(wm->unmapped() - wm->closeSent()));
  else
    std::printf("gone\tnever\n");
  std::fflush(stdout);
  delete wm;
  return 0;
}

int Dialog(const QString& folder) {
  const int files = static_cast<int>(QDir(folder).entryList(QDir::Files).size());
  double ms = -1;
  Clock::time_point start;
  {
    QTimer::singleShot(100, [&] {
      auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!shown) return;
      shown->setDirectory(folder);
      // The view on screen (the detailed list unless the dialog was told
      // otherwise), in focus as after a click into it: the box then shows
      // what is chosen, as the dialog writes it there.
      QAbstractItemView* view = nullptr;
      for (auto* each : shown->findChildren<QAbstractItemView*>()) {
        if ((each->objectName() == "listView" || each->objectName() == "treeView") &&
            each->isVisible())
          view = each;
      }
      if (!view) {
        std::fprintf(stderr, "slowstorage_bench: the dialog shows no list\n");
        shown->reject();
        return;
      }
      if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= files; },
                           60000))
        std::fprintf(stderr, "slowstorage_bench: the folder was never listed whole\n");
      // Listed whole and no longer changing, as a user sees it before
      // choosing: the toolkit sorts and lays out a listing again a moment
      // after its last rows come.
      {
        Clock::time_point changed = Clock::now();
        const auto touch = [&] { changed = Clock::now(); };
        QAbstractItemModel* model = view->model();
        const QList<QMetaObject::Connection> watching{
            QObject::connect(model, &QAbstractItemModel::rowsInserted, touch),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, touch),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, touch),
            QObject::connect(model, &QAbstractItemModel::modelReset, touch),
            QObject::connect(model, &QAbstractItemModel::dataChanged, touch)};
        const Clock::time_point waited = Clock::now();
        if (!QTest::qWaitFor([&] { return Clock::now() - changed > 500ms; }, 60000))
          std::fprintf(stderr, "slowstorage_bench: the listing never settled\n");
        std::fprintf(stderr, "settled after %.0f ms\n", Ms(changed - waited));
        for (const auto& connection : watching) QObject::disconnect(connection);
      }
      shown->activateWindow();
      if (!QTest::qWaitForWindowActive(shown))
        std::fprintf(stderr, "slowstorage_bench: the dialog never became active\n");
      view->setFocus();
      QTest::qWait(50);
      start = Clock::now();
      QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
      QPushButton* ok = shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    Form1->OpenDialog1->Options = TOpenOptions(ofHideReadOnly) | ofAllowMultiSelect;
    Form1->OpenDialog1->SetFilter("all|*");
    const bool chosen = Form1->OpenDialog1->Execute();
    ms = Ms(Clock::now() - start);
    std::printf("dialog\t%d\t%.1f\t%d\n", files, ms,
                chosen ? Form1->OpenDialog1->Files->GetCount() : 0);
    std::fflush(stdout);
    Application->Terminate();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Q_INIT_RESOURCE(resources);
  Application->Initialize();
  Application->CreateForm(Form1);
  Form1->MediaPlayer1->SetBackend(media::makeBackend(media::OutputKind::Null));
  const QStringList args = [&] {
    QStringList list;
    for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
  }();
  QTimer::singleShot(300, [&] {
    if (args.value(0) == "--dialog")
      Dialog(args.value(1));
    else if (args.value(0) == "--close-box")
      CloseBox(args.value(1), argv[3]);
    else
      Slow(args.value(0), argv[2]);
  });
  return Application->Run();
}
