#include "forms/Scaling.h"

#include <cstdint>

namespace forms {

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
