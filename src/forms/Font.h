// A form's font as its layout describes it. Only what the layout sets is
// applied; the rest stays as the desktop has it.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <optional>

#include "forms/Types.h"

namespace forms {

class TFont : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(forms::TFontStyles Style READ Style WRITE SetStyle)
  Q_PROPERTY(forms::TFontCharset Charset READ Charset WRITE SetCharset)
  Q_PROPERTY(forms::TColor Color READ Color WRITE SetColor)

 public:
  explicit TFont(QObject* owner);

  QString Name() const { return name_.value_or(QString()); }
  void SetName(const QString& name);
  // In pixels; the sign is ignored and 0 keeps the desktop's size.
  int Height() const { return height_.value_or(0); }
  void SetHeight(int height);
  TFontStyles Style() const { return style_.value_or(TFontStyles()); }
  void SetStyle(TFontStyles style);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TColor Color() const { return color_.value_or(clWindowText); }
  void SetColor(TColor color);
  bool HasColor() const { return color_.has_value(); }

  // The given font with what was set here applied.
  QFont Applied(QFont font) const;

 signals:
  void Changed();

 private:
  std::optional<QString> name_;
  std::optional<int> height_;
  std::optional<TFontStyles> style_;
  TFontCharset charset_ = DEFAULT_CHARSET;
  std::optional<TColor> color_;
};

}  // namespace forms
