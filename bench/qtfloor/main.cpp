// The Qt floor: a window of the player's size with a list, a button and a
// scroll bar whose value a 100 ms timer sets, and nothing behind it. What it
// costs is what any Qt window with this poll costs.
//
//   qtfloor move    the bar's value changes every tick, as while a track plays
//   qtfloor still   the bar is set to the value it already has
//   playfloor play FILE   (the same window built with the sound parts) as
//                         still, and FILE decoded into a stream of the
//                         player's buffer: the player's parts in one process
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#ifdef FLOOR_PLAYS
#include "partsfloor/Sound.h"
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = app.arguments().value(1);
#ifdef FLOOR_PLAYS
  const bool playing = mode == QLatin1String("play") && app.arguments().size() == 3;
#else
  const bool playing = false;
#endif
  if (mode != QLatin1String("move") && mode != QLatin1String("still") && !playing) {
    std::fprintf(stderr, "usage: %s move|still|play FILE\n", argv[0]);
    return 2;
  }
#ifdef FLOOR_PLAYS
  std::unique_ptr<floor_parts::FileDecoder> decoder;
  std::unique_ptr<floor_parts::PulseStream> stream;
  if (playing) {
    decoder = std::make_unique<floor_parts::FileDecoder>(app.arguments()[2].toStdString());
    stream = std::make_unique<floor_parts::PulseStream>(
        decoder->rateHz(), decoder->channels(),
        [&decoder](float* out, std::size_t frames) { return decoder->read(out, frames); });
  }
#endif
  const bool moving = mode == QLatin1String("move");

  QWidget window;
  window.setWindowTitle(QStringLiteral("qtfloor"));
  window.setGeometry(192, 114, 278, 366);
  auto* bar = new QScrollBar(Qt::Horizontal, &window);
  bar->setGeometry(6, 45, 253, 17);
  constexpr int kTrackMs = 30000;
  bar->setRange(0, kTrackMs);
  auto* list = new QListWidget(&window);
  list->setGeometry(6, 90, 253, 196);
  auto* button = new QPushButton(QStringLiteral("載入"), &window);
  button->setGeometry(6, 291, 75, 22);

  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    bar->setValue(moving ? static_cast<int>(clock.elapsed() % kTrackMs) : 0);
  });
  poll.start(100);

  window.show();
  return app.exec();
}
