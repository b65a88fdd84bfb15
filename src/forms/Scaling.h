// How a layout designed at 96 pixels per inch is moved onto a screen of
// another resolution: the font follows the resolution, the controls follow
// the font.
#pragma once

#include <QRect>

namespace forms {

constexpr int kDesignPpi = 96;

// Before the toolkit starts: the window is laid out in the screen's own
// pixels, and the toolkit is kept from magnifying it on top of that.
void UseScreenPixels();

// The primary screen's resolution in pixels per inch, as the desktop states
// it (Xft.dpi, or Qt's QT_FONT_DPI); kDesignPpi when there is no screen.
int ScreenPpi();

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
