// The bar as the style draws it, taken apart once into the groove without the
// thumb and the thumb itself: while only the thumb moves, a repaint copies the
// two instead of having the style draw the bar again. It stands in for the
// style only where putting the two together gives exactly what the style
// draws, which is checked when they are taken.
#pragma once

#include <QImage>
#include <QRect>
#include <QStyle>
#include <functional>

class QPainter;
class QStyleOptionSlider;
class QWidget;

namespace forms {

class ScrollBarPicture {
 public:
  using Draw = std::function<void(QPainter&, const QStyleOptionSlider&)>;

  // How far outside its rectangle the style may draw the thumb's edges.
  static constexpr int kThumbEdgePx = 3;

  // Paints the bar that option shows, within dirty, from the picture (taken
  // with draw first if the bar's look has changed in more than its thumb).
  // Returns false, having painted nothing, where the picture cannot stand in
  // for draw: then the caller draws.
  bool Paint(QPainter& painter, const QRect& dirty, const QStyleOptionSlider& option,
             const QWidget* widget, const Draw& draw);
  // The same, within dirty, written straight into target's pixels with the
  // bar's top left corner at at, the thumb where the style puts it for
  // option (thumb): no painter is begun. Returns false, having written
  // nothing, where Paint would, or where target's pixels are not of the
  // picture's kind.
  bool Put(QImage& target, const QPoint& at, const QRect& dirty, const QStyleOptionSlider& option,
           const QWidget* widget, const Draw& draw, const QRect& thumb);

  // The thumb's rectangle widened by its edges, across the whole bar.
  static QRect AreaAround(const QRect& thumb, const QRect& bar, Qt::Orientation orientation);
  static QRect ThumbArea(const QStyleOptionSlider& option, const QWidget* widget);

 private:
  // Everything of the look but the thumb's place.
  struct Key {
    QRect rect;
    QStyle::State state;
    QStyle::SubControls active;
    qint64 palette = 0;
    int minimum = 0;
    int maximum = 0;
    int pageStep = 0;
    Qt::Orientation orientation = Qt::Horizontal;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool upsideDown = false;
    qreal dpr = 1;
    const QStyle* style = nullptr;
    bool operator==(const Key&) const = default;
  };

  bool Clear(const QStyleOptionSlider& option, const QRect& area) const;
  static Key KeyOf(const QStyleOptionSlider& option, const QWidget* widget);
  bool Take(const QStyleOptionSlider& option, const QWidget* widget, const Draw& draw);
  // Takes the picture anew if the look changed; the thumb's area where the
  // picture stands in for the style, else an empty rectangle.
  QRect Ready(const QStyleOptionSlider& option, const QWidget* widget, const Draw& draw,
              const QRect* thumb = nullptr);
  QImage Compose(const QRect& thumbArea) const;

  Key key_;
  QRect clear_;
  bool taken_ = false;
  bool usable_ = false;
  QImage groove_;
  QImage thumb_;
};

}  // namespace forms
