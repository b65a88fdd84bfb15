// The Qt floor: a window of the player's size with a list, a button and a
// scroll bar whose value a 100 ms timer sets, and nothing behind it. What it
// costs is what any Qt window with this poll costs.
//
//   qtfloor move    the bar's value changes every tick, as while a track plays
//   qtfloor still   the bar is set to the value it already has
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = app.arguments().value(1);
  if (mode != QLatin1String("move") && mode != QLatin1String("still")) {
    std::fprintf(stderr, "usage: qtfloor move|still\n");
    return 2;
  }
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
