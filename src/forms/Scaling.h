// How a layout designed at 96 pixels per inch is moved onto a screen of
// another resolution: the font follows the resolution, the controls follow
// the font.
#pragma once

#include <QRect>

namespace forms {

constexpr int kDesignPpi = 96;

// value * numerator / denominator, to the nearest whole number (halves away
// from zero).
int ScaleValue(int value, int numerator, int denominator);

// The font height (negative: the character height in pixels) for the screen.
int ScaledFontHeight(int designedHeight, int screenPpi);

// A control's place and size in a font that measures measuredTextHeight where
// the design measured designedTextHeight. Edges are scaled, so neighbours that
// touched still touch.
QRect ScaledControlRect(const QRect& designed, int measuredTextHeight, int designedTextHeight);

}  // namespace forms
