// The cost of the moving position bar, in process, on the platform the
// environment names (the bench gives it an X display): the real window's bar
// is set as the poll sets it while a 30 s track plays (every 100 ms of the
// track), and each setting is painted and flushed before the next, with a
// turn of the event loop after it. The same run with the bar set to the
// value it holds is the cost of the poll without the bar; what the moving
// run costs on top of it (the process's CPU clock, all its threads), divided
// by the times the bar was painted, is the cost of one thumb step.
//
//   thumb_bench REPEATS
// prints one line per run: ticks <tab> paints <tab> CPU ms moving <tab>
// CPU ms still <tab> CPU ms per step
#include <QApplication>
#include <QEvent>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "Unit1.h"
#include "forms/Application.h"

namespace {

constexpr int kTrackMs = 30000;
constexpr int kPollMs = 100;

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

struct Run {
  int ticks = 0;
  double cpuMs = 0;
};

// Apart, so that a profiler can be told to count in here only.
[[gnu::noinline]] Run RunTicks(TScrollBar* bar, bool moving) {
  Run run;
  for (int at = kPollMs; at <= kTrackMs; at += kPollMs) {
    const double before = ProcessCpuMs();
    bar->Position = moving ? at : kPollMs;
    QApplication::processEvents();
    run.cpuMs += ProcessCpuMs() - before;
    ++run.ticks;
    // The display server's turn, as between two ticks of the poll.
    QThread::msleep(1);
  }
  return run;
}

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QThread::msleep(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumb_bench REPEATS\n");
    return 2;
  }
  // The toolkit started as the player starts it.
  Q_INIT_RESOURCE(resources);
  Application->Initialize();
  const int repeats = std::atoi(argv[1]);
  auto form = std::make_unique<TForm1>(nullptr);
  form->Timer1->SetEnabled(false);
  form->show();
  Settle();
  TScrollBar* bar = form->ScrollBar1;
  bar->Max = kTrackMs;
  PaintCounter counter;
  bar->installEventFilter(&counter);

  for (int r = 0; r < repeats; ++r) {
    bar->Position = kPollMs;
    Settle();
    const Run still = RunTicks(bar, false);
    bar->Position = 0;
    Settle();
    counter.paints = 0;
    const Run moving = RunTicks(bar, true);
    if (counter.paints == 0) {
      std::fprintf(stderr, "thumb_bench: the bar was never painted\n");
      return 1;
    }
    std::printf("%d\t%d\t%.3f\t%.3f\t%.4f\n", moving.ticks, counter.paints, moving.cpuMs,
                still.cpuMs, (moving.cpuMs - still.cpuMs) / counter.paints);
    std::fflush(stdout);
  }
  // The toolkit goes as the player lets it go, before the statics.
  bar->removeEventFilter(&counter);
  form.reset();
  return Application->Run();
}
