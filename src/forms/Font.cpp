/*
 * Stores the font settings of a layout and lays those that were set over a given font. The
 * setters, but for the charset's, emit Changed, so that the owner can apply the font again.
 * Applied leaves out the color, which a QFont cannot hold.
 */
#include "forms/Font.h"

#include <cstdlib>

namespace forms {

TFont::TFont(QObject* owner) : QObject(owner) {}

void TFont::SetName(const QString& name) {
  name_ = name;
  emit Changed();
}

void TFont::SetHeight(int height) {
  height_ = height;
  emit Changed();
}

void TFont::SetStyle(TFontStyles style) {
  style_ = style;
  emit Changed();
}

void TFont::SetCharset(TFontCharset charset) { charset_ = charset; }

void TFont::SetColor(TColor color) {
  color_ = color;
  emit Changed();
}

QFont TFont::Applied(QFont font) const {
  if (name_) font.setFamily(*name_);
  // Heights of -11 and 11 both give 11 pixels.
  if (height_ && *height_ != 0) font.setPixelSize(std::abs(*height_));
  if (style_) {
    font.setBold(style_->testFlag(fsBold));
    font.setItalic(style_->testFlag(fsItalic));
    font.setUnderline(style_->testFlag(fsUnderline));
    font.setStrikeOut(style_->testFlag(fsStrikeOut));
  }
  return font;
}

}  // namespace forms
