// One button of the media-player control's bar: our own picture on the
// platform's button face, coloured or plain, greyed while unavailable.
#pragma once

#include <QAbstractButton>

#include "forms/Types.h"

namespace forms {

class PlayerButton : public QAbstractButton {
  Q_OBJECT
 public:
  PlayerButton(TMPBtnType kind, QWidget* parent);

  // The button's name as people read it: "Play", "Pause", ...
  static QString NameOf(TMPBtnType kind);
  // What a screen reader says for it: what the button does.
  static QString SpokenNameOf(TMPBtnType kind);

  TMPBtnType Kind() const { return kind_; }
  void SetColored(bool colored);
  // Drawn with the focus frame: the bar holds the keyboard focus for its buttons.
  void SetFocusMark(bool marked);
  bool FocusMark() const { return focusMark_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawGlyph(QPainter& painter, const QColor& colour, QPointF centre) const;
  QColor GlyphColour() const;

  TMPBtnType kind_;
  bool colored_ = true;
  bool focusMark_ = false;
};

}  // namespace forms
