#include "forms/Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <cmath>
#include <cstdint>

namespace forms {

void UseScreenPixels() {
  // The layout follows the resolution itself: the font by the resolution,
  // the controls by the font, the frame not at all. Qt's scaling would enlarge
  // all of it a second time, frame included, and blur text at factors such as
  // 1.25. Its scale factors are therefore not taken; the resolution is, since
  // with scaling off Qt reports it as the screen's logical resolution. On
  // Wayland the window's units are the compositor's, and the output's scale
  // stays with Qt, which draws each unit in that many of the output's pixels:
  // the whole window is drawn at the output's resolution, once.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

int ScreenPpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : kDesignPpi;
}

int ScaleValue(int value, int numerator, int denominator) {
  if (denominator <= 0) return value;
  const std::int64_t product = std::int64_t{value} * numerator;
  const std::int64_t half = denominator / 2;
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / denominator;
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

int ScaledFontHeight(int designedHeight, int screenPpi) {
  return ScaleValue(designedHeight, screenPpi, kDesignPpi);
}

QRect ScaledControlRect(const QRect& designed, int measuredTextHeight, int designedTextHeight) {
  const auto scale = [&](int v) { return ScaleValue(v, measuredTextHeight, designedTextHeight); };
  const int left = scale(designed.x());
  const int top = scale(designed.y());
  const int right = scale(designed.x() + designed.width());
  const int bottom = scale(designed.y() + designed.height());
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace forms
