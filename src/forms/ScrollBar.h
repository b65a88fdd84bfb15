// The position bar: a horizontal scroll bar whose every user gesture arrives
// as a series of notifications, each passed to OnScroll before the new
// position is stored.
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include "forms/Events.h"
#include "forms/Property.h"
#include "forms/ScrollBarPicture.h"
#include "forms/Types.h"

namespace forms {

class TScrollBar : public QScrollBar {
  Q_OBJECT
  Q_PROPERTY(forms::TScrollBarKind Kind READ Kind WRITE SetKind)
  Q_PROPERTY(int Min READ GetMin WRITE SetMin)
  Q_PROPERTY(int Max READ GetMax WRITE SetMax)
  Q_PROPERTY(int Position READ GetPosition WRITE SetPosition)
  Q_PROPERTY(int SmallChange READ SmallChange WRITE SetSmallChange)
  Q_PROPERTY(int LargeChange READ LargeChange WRITE SetLargeChange)
  Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
  Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
  Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)

 public:
  explicit TScrollBar(QWidget* parent);

  TScrollBarKind Kind() const;
  void SetKind(TScrollBarKind kind);
  int GetMin() const;
  // Fails with EInvalidOperation "Scrollbar property out of range" above Max.
  void SetMin(int v);
  int GetMax() const;
  // Fails with EInvalidOperation "Scrollbar property out of range" below Min
  // or PageSize; otherwise clamps Position into the new range.
  void SetMax(int v);
  int GetPosition() const;
  // Clamps into Min..Max; never fails, raises no notification.
  void SetPosition(int v);
  int SmallChange() const;
  void SetSmallChange(int v);
  int LargeChange() const;
  void SetLargeChange(int v);
  int PageSize() const;
  // Fails with EInvalidOperation "Scrollbar property out of range" below 0 or above Max.
  void SetPageSize(int v);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v) { ctl3D_ = v; }
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool v) { parentCtl3D_ = v; }

  Property<TScrollBar, int, &TScrollBar::GetMin, &TScrollBar::SetMin> Min{this};
  Property<TScrollBar, int, &TScrollBar::GetMax, &TScrollBar::SetMax> Max{this};
  Property<TScrollBar, int, &TScrollBar::GetPosition, &TScrollBar::SetPosition> Position{this};

  TScrollEvent OnScroll;

  // One notification as the user's mouse or keyboard makes it: computes the
  // new position, calls OnScroll, then stores the position unless it failed.
  void Scroll(TScrollCode code, int thumbPosition = 0);
  // A whole gesture that puts the thumb at thumbPosition at once (released
  // there, then the end of the scroll), as assistive technology asks for it.
  void ScrollTo(int thumbPosition);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void sliderChange(SliderChange change) override;

 private:
  enum class Gesture { None, Arrow, Page, Thumb, Key };
  // What decides the picture; the bar repaints only when it changes.
  struct Look {
    QRect thumb;
    bool atMin = false;
    bool atMax = false;
    bool operator==(const Look&) const = default;
  };

  // Returns false when the handler failed (then nothing was stored and any
  // gesture in progress has ended).
  bool Notify(TScrollCode code, int thumbPosition);
  void StartGesture(Gesture gesture, QStyle::SubControl control);
  void AbortGesture();
  bool GestureInterrupted() const;
  void RepeatTick();
  QStyleOptionSlider StyleOption() const;
  QStyle::SubControl HitTest(const QPoint& point) const;
  QRect ControlRect(QStyle::SubControl control) const;
  int Along(const QPoint& point) const;
  int ValueAtPointer(const QPoint& point) const;
  Look CurrentLook();
  void DrawBar(QPainter& painter, const QStyleOptionSlider& option) const;
  bool PaintNow(const QRect& area, const QRect& thumb);
  bool Overlapped() const;

  int smallChange_ = 100;
  int largeChange_ = 1000;
  bool ctl3D_ = true;
  bool parentCtl3D_ = false;

  Gesture gesture_ = Gesture::None;
  QStyle::SubControl pressed_ = QStyle::SC_None;
  TScrollCode repeatCode_ = scEndScroll;
  QPoint pointer_;
  int thumbGrabOffset_ = 0;
  int trackValue_ = 0;
  int heldKey_ = 0;
  bool inHandler_ = false;
  int wheelRemainder_ = 0;
  QTimer repeat_;
  Look painted_;
  // The style's option as it was when the thumb's place was last asked for:
  // from one tick of the poll to the next only the value differs.
  struct Shape {
    QRect rect;
    int minimum = 0;
    int maximum = 0;
    int pageStep = 0;
    Qt::Orientation orientation = Qt::Horizontal;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool inverted = false;
    const QStyle* style = nullptr;
    bool operator==(const Shape&) const = default;
  };
  QStyleOptionSlider geometry_;
  Shape geometryShape_;
  bool geometryKnown_ = false;
  // Whatever may change the bar's look but its value reaches it as an event
  // (or a change of its range): counted, so that the option a thumb step
  // paints with is made again only after one.
  quint64 lookChanges_ = 0;
  quint64 optionMadeAt_ = ~quint64{0};
  QStyleOptionSlider stepOption_;
  ScrollBarPicture picture_;
  bool everPainted_ = false;
};

}  // namespace forms
