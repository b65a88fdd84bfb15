// The position bar: a horizontal scroll bar whose every user gesture arrives
// as a series of notifications, each passed to OnScroll before the new
// position is stored.
#pragma once

#include <QScrollBar>

#include "forms/Events.h"
#include "forms/Property.h"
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

 private:
  bool ctl3D_ = true;
  bool parentCtl3D_ = false;
};

}  // namespace forms
