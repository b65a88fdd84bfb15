/*
 * Keeps two images of a scroll bar, the bare groove and the thumb, so that a moved thumb can be
 * painted by copying pixels instead of asking the style to draw. Take renders the bar at two
 * positions, cuts the images out of them and compares the result with the style's own drawing at
 * three more. Ready retakes them when anything but the value has changed, and gives the thumb's
 * place or an empty rectangle. Paint and Put start from Ready and return false, with nothing
 * drawn, when the caller must draw another way.
 */
#include "forms/ScrollBarPicture.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace forms {

namespace {

// Source rectangles within an image count device pixels: at a ratio of 2, a logical 10,0 sized
// 20x16 becomes 20,0 sized 40x32.
QRect DeviceRect(const QRect& logical, int dpr) {
  return QRect(logical.topLeft() * dpr, logical.size() * dpr);
}

// The style's drawing, on nothing: a pixel it leaves see-through would show
// what was there before, which no copy can know.
QImage Render(const QStyleOptionSlider& option, int dpr, const ScrollBarPicture::Draw& draw) {
  QImage image(option.rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    draw(painter, option);
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 255) return QImage();
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Takes in kThumbEdgePx on both sides along the bar and the bar's full thickness across it, so
// whatever the style draws just outside the thumb moves with it.
QRect ScrollBarPicture::AreaAround(const QRect& thumb, const QRect& bar,
                                   Qt::Orientation orientation) {
  if (orientation == Qt::Horizontal)
    return QRect(thumb.left() - kThumbEdgePx, bar.top(), thumb.width() + 2 * kThumbEdgePx,
                 bar.height());
  return QRect(bar.left(), thumb.top() - kThumbEdgePx, bar.width(),
               thumb.height() + 2 * kThumbEdgePx);
}

// Away from the arrows and from the groove's own ends, which styles draw
// differently from the rest of it.
bool ScrollBarPicture::Clear(const QStyleOptionSlider& option, const QRect& area) const {
  // Only the direction of travel is tested against clear_: the area spans the whole thickness,
  // while clear_ is shrunk on all four sides.
  return option.rect.contains(area) &&
         (option.orientation == Qt::Horizontal
              ? area.left() >= clear_.left() && area.right() <= clear_.right()
              : area.top() >= clear_.top() && area.bottom() <= clear_.bottom());
}

QRect ScrollBarPicture::ThumbArea(const QStyleOptionSlider& option, const QWidget* widget) {
  const QRect thumb = widget->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, widget);
  return AreaAround(thumb, option.rect, option.orientation);
}

// Holds what the images depend on. The slider's value and position are left out on purpose, since
// a key that changed at each thumb step would force a new Take every time.
ScrollBarPicture::Key ScrollBarPicture::KeyOf(const QStyleOptionSlider& option,
                                              const QWidget* widget) {
  Key key;
  key.rect = option.rect;
  key.state = option.state;
  key.active = option.activeSubControls;
  key.palette = option.palette.cacheKey();
  key.minimum = option.minimum;
  key.maximum = option.maximum;
  key.pageStep = option.pageStep;
  key.orientation = option.orientation;
  key.direction = option.direction;
  key.upsideDown = option.upsideDown;
  key.dpr = widget->devicePixelRatioF();
  key.style = widget->style();
  return key;
}

bool ScrollBarPicture::Take(const QStyleOptionSlider& option, const QWidget* widget,
                            const Draw& draw) {
  key_ = KeyOf(option, widget);
  // The groove does not move with the thumb: one place for every value.
  clear_ = widget->style()
               ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, widget)
               .marginsRemoved(QMargins(kThumbEdgePx, kThumbEdgePx, kThumbEdgePx, kThumbEdgePx));
  // Set before any early return, so a failed attempt is remembered with its key and not repeated
  // until the key changes.
  taken_ = true;
  usable_ = false;
  groove_ = QImage();
  thumb_ = QImage();
  // Copying needs whole device pixels: a ratio of 1.5 rounds to 2, differs from it and is refused.
  const int dpr = static_cast<int>(std::lround(key_.dpr));
  if (dpr < 1 || key_.dpr != dpr || option.rect.topLeft() != QPoint(0, 0) ||
      option.maximum - option.minimum < 2)
    return false;
  const auto at = [&option](int value) {
    QStyleOptionSlider moved = option;
    moved.sliderPosition = value;
    moved.sliderValue = value;
    return moved;
  };
  // The thumb is taken at a quarter and the groove behind it from three
  // quarters; the check is at the thumb's first and last places clear of
  // the arrows, and between.
  const int span = option.maximum - option.minimum;
  // For a range of 0 to 100 these are 25 and 75, and the middle check is at 50.
  const QStyleOptionSlider first = at(option.minimum + span / 4);
  const QStyleOptionSlider last = at(option.maximum - span / 4);
  const QRect firstArea = ThumbArea(first, widget);
  const QRect lastArea = ThumbArea(last, widget);
  // The areas must not overlap, because the groove hidden by the thumb in one image is taken from
  // the other.
  if (!Clear(first, firstArea) || !Clear(last, lastArea) || firstArea.intersects(lastArea) ||
      firstArea.size() != lastArea.size())
    return false;
  const auto clearAt = [&](int value) {
    const QStyleOptionSlider moved = at(value);
    return Clear(moved, ThumbArea(moved, widget));
  };
  // From a clear value towards one that is not (or the end), the last clear one.
  const auto lastClear = [&](int inside, int outside) {
    // Halves the gap, which relies on clearness changing only once on the way. The outside value
    // itself is never tested: from 25 towards 0 with everything clear, the steps are 13, 7, 4, 2
    // and 1, and 1 is returned.
    while (std::abs(outside - inside) > 1) {
      const int middle = inside + (outside - inside) / 2;
      (clearAt(middle) ? inside : outside) = middle;
    }
    return inside;
  };
  const QStyleOptionSlider checks[] = {at(lastClear(first.sliderPosition, option.minimum)),
                                       at(lastClear(last.sliderPosition, option.maximum)),
                                       at(option.minimum + span / 2)};
  const QImage atFirst = Render(first, dpr, draw);
  const QImage atLast = Render(last, dpr, draw);
  if (atFirst.isNull() || atLast.isNull()) return false;

  thumb_ = atFirst.copy(DeviceRect(firstArea, dpr));
  thumb_.setDevicePixelRatio(dpr);
  groove_ = atFirst;
  {
    // Overwrites the thumb in the first image with the same spot of the last one, where the groove
    // lies bare.
    QPainter painter(&groove_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(firstArea, atLast, DeviceRect(firstArea, dpr));
  }
  // A style whose thumb or groove looks different from place to place fails this exact comparison,
  // and the images stay unused.
  for (const QStyleOptionSlider& check : checks) {
    const QImage drawn = Render(check, dpr, draw);
    if (drawn.isNull() || Compose(ThumbArea(check, widget)) != drawn) return false;
  }
  usable_ = true;
  return true;
}

// Builds the full bar as Paint would show it, for comparison in Take.
QImage ScrollBarPicture::Compose(const QRect& thumbArea) const {
  QImage picture = groove_.copy();
  picture.setDevicePixelRatio(groove_.devicePixelRatio());
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(thumbArea.topLeft(), thumb_);
  return picture;
}

// A caller that already knows the thumb's rectangle passes it and spares the query to the style;
// null means ask.
QRect ScrollBarPicture::Ready(const QStyleOptionSlider& option, const QWidget* widget,
                              const Draw& draw, const QRect* thumb) {
  if (!taken_ || !(KeyOf(option, widget) == key_)) Take(option, widget, draw);
  if (!usable_) return QRect();
  const QRect area =
      thumb ? AreaAround(*thumb, option.rect, option.orientation) : ThumbArea(option, widget);
  const int dpr = static_cast<int>(groove_.devicePixelRatio());
  // Even with usable images, a thumb close to the arrows or of another size than the one taken
  // yields an empty rectangle.
  if (!Clear(option, area) || area.size() * dpr != thumb_.size()) return QRect();
  return area;
}

bool ScrollBarPicture::Paint(QPainter& painter, const QRect& dirty,
                             const QStyleOptionSlider& option, const QWidget* widget,
                             const Draw& draw) {
  const QRect area = Ready(option, widget, draw);
  if (area.isEmpty()) return false;
  const int dpr = static_cast<int>(groove_.devicePixelRatio());
  const QRect part = dirty.intersected(option.rect);
  // The groove image has no thumb in it, so it goes down first and the thumb covers it.
  painter.drawImage(part, groove_, DeviceRect(part, dpr));
  if (area.intersects(part)) painter.drawImage(area.topLeft(), thumb_);
  return true;
}

// Writes straight into the target's memory without a painter; at is where the bar's top left
// corner lies in the target.
bool ScrollBarPicture::Put(QImage& target, const QPoint& at, const QRect& dirty,
                           const QStyleOptionSlider& option, const QWidget* widget,
                           const Draw& draw, const QRect& thumb) {
  // The picture is opaque: its pixels are the same in each of these.
  const QImage::Format format = target.format();
  // Logical coordinates serve as pixel indexes below, which is right only at a ratio of 1 for both
  // target and images.
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      target.devicePixelRatio() != 1)
    return false;
  const QRect area = Ready(option, widget, draw, &thumb);
  if (area.isEmpty() || groove_.devicePixelRatio() != 1) return false;
  const QRect part = dirty.intersected(option.rect);
  // Raw row copies are not clipped, so a part reaching outside the target is refused before
  // anything is written.
  if (!target.rect().contains(part.translated(at))) return false;
  const QRect thumbPart = part.intersected(area);
  for (int y = part.top(); y <= part.bottom(); ++y) {
    // Shifted by at.x(), so the bar's own x coordinates index the target row.
    auto* line = reinterpret_cast<QRgb*>(target.scanLine(y + at.y())) + at.x();
    const auto* groove = reinterpret_cast<const QRgb*>(groove_.constScanLine(y));
    std::copy(groove + part.left(), groove + part.right() + 1, line + part.left());
    // An empty overlap has its bottom above its top, so every row stops here with the groove
    // alone.
    if (y < thumbPart.top() || y > thumbPart.bottom()) continue;
    // The thumb image starts at the area's corner: with the area at x 40 and the part starting at
    // 50, the first 10 pixels of the row are skipped.
    const auto* from = reinterpret_cast<const QRgb*>(thumb_.constScanLine(y - area.top())) +
                       (thumbPart.left() - area.left());
    std::copy(from, from + thumbPart.width(), line + thumbPart.left());
  }
  return true;
}

}  // namespace forms
