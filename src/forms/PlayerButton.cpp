/*
 * Paints a player button and supplies its names. The kind given at construction selects the texts,
 * the glyph's shape and its colour. paintEvent layers the style's button face, the focus frame if
 * marked, and then the glyph, which DrawGlyph lays out around the origin in unscaled units while
 * the painter's transform places and enlarges it. The setters only store a flag and ask for a
 * repaint.
 */
#include "forms/PlayerButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace forms {

namespace {

// The size at which a glyph is drawn at scale 1; paintEvent measures the real size against it.
constexpr int kButtonWidth = 29;
constexpr int kButtonHeight = 30;

QPolygonF Triangle(QPointF a, QPointF b, QPointF c) { return QPolygonF({a, b, c}); }

}  // namespace

PlayerButton::PlayerButton(TMPBtnType kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  // The bar keeps the focus and marks the button it would press.
  setFocusPolicy(Qt::NoFocus);
  // The short name serves as text and tooltip, the longer one goes to screen readers. The text is
  // not painted: paintEvent draws the glyph instead.
  const QString name = NameOf(kind);
  setText(name);
  setAccessibleName(SpokenNameOf(kind));
  setToolTip(name);
}

QString PlayerButton::SpokenNameOf(TMPBtnType kind) {
  switch (kind) {
    case btNext:
      return tr("Next track");
    case btPrev:
      return tr("Previous track");
    case btStep:
      return tr("Step forward");
    case btBack:
      return tr("Step back");
    // The other kinds are spoken as they are written.
    default:
      return NameOf(kind);
  }
}

QString PlayerButton::NameOf(TMPBtnType kind) {
  switch (kind) {
    case btPlay:
      return tr("Play");
    case btPause:
      return tr("Pause");
    case btStop:
      return tr("Stop");
    case btNext:
      return tr("Next");
    case btPrev:
      return tr("Prev");
    case btStep:
      return tr("Step");
    case btBack:
      return tr("Back");
    case btRecord:
      return tr("Record");
    case btEject:
      return tr("Eject");
  }
  // Reached only by a value outside the kinds above, which gets a null string.
  return QString();
}

void PlayerButton::SetColored(bool colored) {
  // An unchanged flag costs no repaint, so callers may set it as often as they like.
  if (colored_ == colored) return;
  colored_ = colored;
  update();
}

void PlayerButton::SetFocusMark(bool marked) {
  if (focusMark_ == marked) return;
  focusMark_ = marked;
  update();
}

QSize PlayerButton::sizeHint() const { return QSize(kButtonWidth, kButtonHeight); }

QColor PlayerButton::GlyphColour() const {
  // The Active group is named outright, so the glyph keeps its colour when the window is not the
  // active one.
  if (!colored_) return palette().color(QPalette::Active, QPalette::ButtonText);
  switch (kind_) {
    case btPlay:
      return QColor(0, 140, 0);
    case btPause:
      return QColor(200, 150, 0);
    case btStop:
    case btRecord:
      return QColor(200, 0, 0);
    case btNext:
    case btPrev:
    case btStep:
    case btBack:
      return QColor(0, 60, 190);
    case btEject:
      break;
  }
  return palette().color(QPalette::Active, QPalette::ButtonText);
}

void PlayerButton::DrawGlyph(QPainter& painter, const QColor& colour, QPointF c) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  const double x = c.x();
  const double y = c.y();
  // Upright bar, 10 units high and centred on y, as tall as the triangles beside it.
  auto bar = [&](double left, double width) { painter.drawRect(QRectF(left, y - 5, width, 10)); };
  switch (kind_) {
    case btPlay:
      painter.drawPolygon(Triangle({x - 3.5, y - 5}, {x + 4.5, y}, {x - 3.5, y + 5}));
      break;
    case btPause:
      bar(x - 4, 3);
      bar(x + 1, 3);
      break;
    case btStop:
      painter.drawRect(QRectF(x - 4, y - 4, 8, 8));
      break;
    case btNext:
      // The pieces meet edge to edge: triangles from -6 to -1 and -1 to 4, then the bar from 4 to
      // 6, 12 units centred on x. Prev is the mirror image, so change both together.
      painter.drawPolygon(Triangle({x - 6, y - 5}, {x - 1, y}, {x - 6, y + 5}));
      painter.drawPolygon(Triangle({x - 1, y - 5}, {x + 4, y}, {x - 1, y + 5}));
      bar(x + 4, 2);
      break;
    case btPrev:
      bar(x - 6, 2);
      painter.drawPolygon(Triangle({x + 1, y - 5}, {x - 4, y}, {x + 1, y + 5}));
      painter.drawPolygon(Triangle({x + 6, y - 5}, {x + 1, y}, {x + 6, y + 5}));
      break;
    case btStep:
      // Here a gap of 2 parts bar and triangle: -5 to -3, then -1 to 5. Back mirrors it.
      bar(x - 5, 2);
      painter.drawPolygon(Triangle({x - 1, y - 5}, {x + 5, y}, {x - 1, y + 5}));
      break;
    case btBack:
      painter.drawPolygon(Triangle({x + 1, y - 5}, {x - 5, y}, {x + 1, y + 5}));
      bar(x + 3, 2);
      break;
    case btRecord:
      painter.drawEllipse(c, 4.5, 4.5);
      break;
    case btEject:
      painter.drawPolygon(Triangle({x - 5, y + 1}, {x, y - 5}, {x + 5, y + 1}));
      painter.drawRect(QRectF(x - 5, y + 3, 10, 2));
      break;
  }
}

void PlayerButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QStyleOptionButton face;
  face.initFrom(this);
  // initFrom knows nothing of the press, so the raised or sunken look is added here.
  face.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, &painter, this);
  if (focusMark_) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Three pixels in on each side: a 29 by 30 button gets a 23 by 24 frame.
    focus.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
  // Switched on after the face and frame, so it smooths only the glyph.
  painter.setRenderHint(QPainter::Antialiasing);
  // Taken in floating point to keep the half pixel: a width of 29 has its centre at 14.5. A
  // pressed button's glyph then moves one pixel down and right.
  QPointF centre = QRectF(rect()).center();
  if (isDown()) centre += QPointF(1, 1);
  // The pictures grow with a button scaled for the screen's resolution.
  const double scale =
      std::max(1.0, std::min(width() / double(kButtonWidth), height() / double(kButtonHeight)));
  // The smaller ratio decides, so the glyph fits both ways, and it never drops below 1: a 58 by 45
  // button gives min(2, 1.5) = 1.5. Translating before scaling keeps the position in widget
  // pixels, and save and restore let the greyed glyph be drawn twice without the transforms adding
  // up.
  const auto draw = [&](const QColor& colour, QPointF at) {
    painter.save();
    painter.translate(at);
    painter.scale(scale, scale);
    DrawGlyph(painter, colour, QPointF(0, 0));
    painter.restore();
  };
  if (isEnabled()) {
    draw(GlyphColour(), centre);
  } else {
    // Greyed the classic way: a light relief under a grey shape.
    draw(palette().color(QPalette::Disabled, QPalette::Light), centre + QPointF(1, 1));
    // Must come second: it covers the relief except for the rim left showing at the lower right.
    draw(palette().color(QPalette::Disabled, QPalette::ButtonText), centre);
  }
}

}  // namespace forms
