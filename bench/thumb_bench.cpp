// The cost of the moving position bar, in process, on the platform the
// environment names (the bench gives it an X display): the real window's bar
// is set as the poll sets it while a 30 s track plays (every 100 ms of the
// track), and each setting is painted and flushed before the next, with a
// turn of the event loop after it. The same run with the bar set to the
// value it holds is the cost of the poll without the bar; what the moving
// run costs on top of it (the process's CPU clock, all its threads), divided
// by the times the thumb moved (by the style's geometry), is the cost of one
// thumb step.
//
//   thumb_bench REPEATS
// prints one line per run: ticks <tab> thumb moves <tab> CPU ms moving <tab>
// CPU ms still <tab> CPU ms per step
#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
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

struct Run {
  int ticks = 0;
  double cpuMs = 0;
};

// Where the style puts the thumb of bar at value.
QRect ThumbAt(const TScrollBar* bar, int value) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  if (option.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = option.sliderValue = value;
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                      bar);
}

int ThumbMoves(const TScrollBar* bar) {
  int moves = 0;
  QRect last = ThumbAt(bar, 0);
  for (int at = kPollMs; at <= kTrackMs; at += kPollMs) {
    const QRect now = ThumbAt(bar, at);
    moves += now != last;
    last = now;
  }
  return moves;
}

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
  const int moves = ThumbMoves(bar);
  if (moves == 0) {
    std::fprintf(stderr, "thumb_bench: the thumb never moves\n");
    return 1;
  }

  for (int r = 0; r < repeats; ++r) {
    bar->Position = kPollMs;
    Settle();
    const Run still = RunTicks(bar, false);
    bar->Position = 0;
    Settle();
    const Run moving = RunTicks(bar, true);
    std::printf("%d\t%d\t%.3f\t%.3f\t%.4f\n", moving.ticks, moves, moving.cpuMs, still.cpuMs,
                (moving.cpuMs - still.cpuMs) / moves);
    std::fflush(stdout);
  }
  // The toolkit goes as the player lets it go, before the statics.
  form.reset();
  return Application->Run();
}
