#include "forms/ScrollBar.h"

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "forms/Application.h"
#include "forms/Exceptions.h"
#include "forms/ScrollBarAccessible.h"

namespace forms {

namespace {

constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 50;
constexpr int kWheelStep = 120;

[[noreturn]] void OutOfRange() {
  throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
}

}  // namespace

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  ScrollBarAccessible::Install();
  setRange(0, 100);
  setValue(0);
  setSingleStep(smallChange_);
  setPageStep(0);
  // Tab reaches the bar, and a click gives it the keyboard, as a stand-alone bar does.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Position"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  repeat_.setSingleShot(false);
  connect(&repeat_, &QTimer::timeout, this, &TScrollBar::RepeatTick);
}

TScrollBarKind TScrollBar::Kind() const {
  return orientation() == Qt::Horizontal ? sbHorizontal : sbVertical;
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  AbortGesture();
  ++lookChanges_;
  setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

int TScrollBar::GetMin() const { return minimum(); }

void TScrollBar::SetMin(int v) {
  if (maximum() < v) OutOfRange();
  setMinimum(v);
}

int TScrollBar::GetMax() const { return maximum(); }

void TScrollBar::SetMax(int v) {
  if (v < minimum() || v < pageStep()) OutOfRange();
  setMaximum(v);
}

int TScrollBar::GetPosition() const { return value(); }

void TScrollBar::SetPosition(int v) { setValue(std::clamp(v, minimum(), maximum())); }

int TScrollBar::SmallChange() const { return smallChange_; }

void TScrollBar::SetSmallChange(int v) {
  smallChange_ = v;
  setSingleStep(std::max(v, 0));
}

int TScrollBar::LargeChange() const { return largeChange_; }

void TScrollBar::SetLargeChange(int v) { largeChange_ = v; }

int TScrollBar::PageSize() const { return pageStep(); }

void TScrollBar::SetPageSize(int v) {
  if (v < 0 || v > maximum()) OutOfRange();
  setPageStep(v);
}

void TScrollBar::Scroll(TScrollCode code, int thumbPosition) { Notify(code, thumbPosition); }

void TScrollBar::ScrollTo(int thumbPosition) {
  if (gesture_ != Gesture::None || inHandler_) return;
  if (Notify(scPosition, thumbPosition)) Notify(scEndScroll, 0);
}

bool TScrollBar::Notify(TScrollCode code, int thumbPosition) {
  qint64 target = value();
  switch (code) {
    case scLineUp:
      target -= smallChange_;
      break;
    case scLineDown:
      target += smallChange_;
      break;
    case scPageUp:
      target -= largeChange_;
      break;
    case scPageDown:
      target += largeChange_;
      break;
    case scPosition:
    case scTrack:
      target = thumbPosition;
      break;
    case scTop:
      target = minimum();
      break;
    case scBottom:
      target = maximum();
      break;
    case scEndScroll:
      break;
  }
  int scrollPos = static_cast<int>(std::clamp<qint64>(target, minimum(), maximum()));
  if (OnScroll) {
    QPointer<TScrollBar> alive(this);
    TScrollCode scrollCode = code;
    inHandler_ = true;
    const bool done =
        Application->Dispatch([&] { OnScroll(this, scrollCode, scrollPos); }, {.cleanUp = [&] {
                                  if (!alive) return;
                                  inHandler_ = false;
                                  // The box's loop must not see this gesture repeat.
                                  AbortGesture();
                                }});
    if (!done || !alive) return false;
    inHandler_ = false;
  }
  SetPosition(scrollPos);
  return true;
}

QStyleOptionSlider TScrollBar::StyleOption() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  return option;
}

QStyle::SubControl TScrollBar::HitTest(const QPoint& point) const {
  QStyleOptionSlider option = StyleOption();
  return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, this);
}

QRect TScrollBar::ControlRect(QStyle::SubControl control) const {
  QStyleOptionSlider option = StyleOption();
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
}

int TScrollBar::Along(const QPoint& point) const {
  return orientation() == Qt::Horizontal ? point.x() : point.y();
}

int TScrollBar::ValueAtPointer(const QPoint& point) const {
  QStyleOptionSlider option = StyleOption();
  const QRect groove = ControlRect(QStyle::SC_ScrollBarGroove);
  const QRect thumb = ControlRect(QStyle::SC_ScrollBarSlider);
  const bool horizontal = orientation() == Qt::Horizontal;
  const int thumbLength = horizontal ? thumb.width() : thumb.height();
  const int start = horizontal ? groove.x() : groove.y();
  const int span = (horizontal ? groove.width() : groove.height()) - thumbLength;
  bool upsideDown = option.upsideDown;
  if (horizontal && layoutDirection() == Qt::RightToLeft) upsideDown = !upsideDown;
  return QStyle::sliderValueFromPosition(minimum(), maximum(),
                                         Along(point) - thumbGrabOffset_ - start, span, upsideDown);
}

void TScrollBar::StartGesture(Gesture gesture, QStyle::SubControl control) {
  gesture_ = gesture;
  pressed_ = control;
  update(ControlRect(control));
}

void TScrollBar::AbortGesture() {
  repeat_.stop();
  if (pressed_ != QStyle::SC_None) {
    const QRect area = ControlRect(pressed_);
    pressed_ = QStyle::SC_None;
    update(area);
  }
  gesture_ = Gesture::None;
  heldKey_ = 0;
}

// A gesture ends silently when a modal window now owns the input (the error
// box), or when the bar can no longer be used.
bool TScrollBar::GestureInterrupted() const {
  if (!isVisible() || !isEnabled()) return true;
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != window();
}

void TScrollBar::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || (event->buttons() & ~Qt::LeftButton) ||
      gesture_ != Gesture::None || inHandler_)
    return;
  pointer_ = event->position().toPoint();
  const QStyle::SubControl hit = HitTest(pointer_);
  bool repeats = true;
  switch (hit) {
    case QStyle::SC_ScrollBarSubLine:
      repeatCode_ = scLineUp;
      break;
    case QStyle::SC_ScrollBarAddLine:
      repeatCode_ = scLineDown;
      break;
    case QStyle::SC_ScrollBarSubPage:
      repeatCode_ = scPageUp;
      break;
    case QStyle::SC_ScrollBarAddPage:
      repeatCode_ = scPageDown;
      break;
    case QStyle::SC_ScrollBarFirst:
      repeatCode_ = scTop;
      repeats = false;
      break;
    case QStyle::SC_ScrollBarLast:
      repeatCode_ = scBottom;
      repeats = false;
      break;
    case QStyle::SC_ScrollBarSlider:
      StartGesture(Gesture::Thumb, hit);
      thumbGrabOffset_ = Along(pointer_) - Along(ControlRect(QStyle::SC_ScrollBarSlider).topLeft());
      trackValue_ = value();
      return;
    default:
      return;
  }
  const bool page = hit == QStyle::SC_ScrollBarSubPage || hit == QStyle::SC_ScrollBarAddPage;
  StartGesture(page ? Gesture::Page : Gesture::Arrow, hit);
  if (!Notify(repeatCode_, 0) || gesture_ == Gesture::None) return;
  if (repeats) repeat_.start(kFirstRepeatMs);
}

void TScrollBar::RepeatTick() {
  // While the player waits on its device the press repeats nothing: no
  // handler runs then.
  if (inHandler_ || Application->WaitingOnDevice()) return;
  if (GestureInterrupted()) {
    AbortGesture();
    return;
  }
  repeat_.setInterval(kRepeatMs);
  // Held while the pointer is elsewhere, the press waits; a page press stops
  // once the thumb has reached the pointer.
  if (HitTest(pointer_) != pressed_) return;
  Notify(repeatCode_, 0);
}

void TScrollBar::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (gesture_ == Gesture::None || gesture_ == Gesture::Key || inHandler_) return;
  if (!(event->buttons() & Qt::LeftButton) || GestureInterrupted()) {
    AbortGesture();
    return;
  }
  pointer_ = event->position().toPoint();
  if (gesture_ == Gesture::Thumb) {
    const int thumb = ValueAtPointer(pointer_);
    if (thumb == trackValue_) return;
    trackValue_ = thumb;
    Notify(scTrack, thumb);
    return;
  }
  update(ControlRect(pressed_));
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || gesture_ == Gesture::None || gesture_ == Gesture::Key ||
      inHandler_)
    return;
  const Gesture gesture = gesture_;
  // A release that the window system did not deliver was made up by whoever
  // took the mouse from the bar (the error display does, to end a drag): the
  // gesture ends without a word.
  const bool interrupted = GestureInterrupted() || !event->spontaneous();
  pointer_ = event->position().toPoint();
  const int thumb = gesture == Gesture::Thumb ? ValueAtPointer(pointer_) : 0;
  AbortGesture();
  if (interrupted) return;
  if (gesture == Gesture::Thumb && !Notify(scPosition, thumb)) return;
  Notify(scEndScroll, 0);
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();
    return;
  }
  TScrollCode code;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      code = scLineUp;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      code = scLineDown;
      break;
    case Qt::Key_PageUp:
      code = scPageUp;
      break;
    case Qt::Key_PageDown:
      code = scPageDown;
      break;
    case Qt::Key_Home:
      code = scTop;
      break;
    case Qt::Key_End:
      code = scBottom;
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
  if ((gesture_ != Gesture::None && gesture_ != Gesture::Key) || inHandler_) return;
  gesture_ = Gesture::Key;
  heldKey_ = event->key();
  Notify(code, 0);
}

void TScrollBar::keyReleaseEvent(QKeyEvent* event) {
  if (gesture_ != Gesture::Key || event->key() != heldKey_) {
    event->ignore();
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || inHandler_) return;
  gesture_ = Gesture::None;
  heldKey_ = 0;
  Notify(scEndScroll, 0);
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (gesture_ != Gesture::None || inHandler_) return;
  const QPoint angle = event->angleDelta();
  // Away from the user (or to the left) moves towards Min.
  wheelRemainder_ += std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : -angle.x();
  const int steps = wheelRemainder_ / kWheelStep;
  wheelRemainder_ -= steps * kWheelStep;
  if (steps == 0) return;
  const TScrollCode code = steps > 0 ? scLineUp : scLineDown;
  for (int i = 0; i < std::abs(steps); ++i)
    if (!Notify(code, 0)) return;
  Notify(scEndScroll, 0);
}

// Qt's menu would move the bar behind the handler's back.
void TScrollBar::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TScrollBar::focusOutEvent(QFocusEvent* event) {
  AbortGesture();
  QScrollBar::focusOutEvent(event);
}

void TScrollBar::hideEvent(QHideEvent* event) {
  AbortGesture();
  QScrollBar::hideEvent(event);
}

void TScrollBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) AbortGesture();
  QScrollBar::changeEvent(event);
}

TScrollBar::Look TScrollBar::CurrentLook() {
  const Shape shape{rect(),
                    minimum(),
                    maximum(),
                    pageStep(),
                    orientation(),
                    layoutDirection(),
                    invertedAppearance(),
                    style()};
  if (!geometryKnown_ || !(shape == geometryShape_)) {
    geometry_ = StyleOption();
    geometryShape_ = shape;
    geometryKnown_ = true;
  }
  geometry_.sliderPosition = sliderPosition();
  geometry_.sliderValue = value();
  const QRect thumb =
      style()->subControlRect(QStyle::CC_ScrollBar, &geometry_, QStyle::SC_ScrollBarSlider, this);
  return Look{thumb, value() == minimum(), value() == maximum()};
}

// Styles take the opaque painting from scroll bars, whose look may leave the
// window behind showing; this bar covers all of itself when it paints (see
// paintEvent), so the window behind it need not be painted with each step.
bool TScrollBar::event(QEvent* event) {
  if (event->type() != QEvent::Paint && event->type() != QEvent::Timer) ++lookChanges_;
  const bool done = QScrollBar::event(event);
  if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::FontChange)
    setAttribute(Qt::WA_OpaquePaintEvent);
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ScreenChangeInternal:
      geometryKnown_ = false;
      break;
    default:
      break;
  }
  return done;
}

void TScrollBar::DrawBar(QPainter& painter, const QStyleOptionSlider& option) const {
  style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect =
        style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)
            .adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void TScrollBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QStyleOptionSlider option = StyleOption();
  bool still = true;
  if (pressed_ != QStyle::SC_None) {
    still = false;
    option.activeSubControls = pressed_;
    if (pressed_ == QStyle::SC_ScrollBarSlider || HitTest(pointer_) == pressed_)
      option.state |= QStyle::State_Sunken;
  } else if (underMouse()) {
    still = false;
    option.activeSubControls = HitTest(mapFromGlobal(QCursor::pos()));
  }
  // Only the thumb's place differs from one step of the poll to the next; at
  // either end the arrows look different.
  const bool between = value() > minimum() && value() < maximum();
  const auto draw = [this](QPainter& p, const QStyleOptionSlider& o) { DrawBar(p, o); };
  if (!still || !between || !picture_.Paint(painter, event->rect(), option, this, draw)) {
    // What a style leaves unpainted shows the window's background.
    if (const QWidget* behind = parentWidget())
      painter.fillRect(event->rect(), behind->palette().brush(behind->backgroundRole()));
    else
      painter.fillRect(event->rect(), palette().brush(QPalette::Window));
    DrawBar(painter, option);
  }
  painted_ = CurrentLook();
  everPainted_ = true;
}

// A sibling drawn over the bar (or over one of its parents) would be covered
// by a picture put straight into the window.
bool TScrollBar::Overlapped() const {
  for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (!parent) return true;
    const QObjectList& siblings = parent->children();
    const qsizetype at = siblings.indexOf(const_cast<QWidget*>(w));
    for (qsizetype i = at + 1; i < siblings.size(); ++i) {
      const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
      if (sibling && !sibling->isWindow() && sibling->isVisible() &&
          sibling->geometry().intersects(w->geometry()))
        return true;
    }
  }
  return false;
}

// A step of the thumb while nothing else about the bar changes is the
// picture's two parts put straight into the window's buffer and sent to the
// display at once: the toolkit's round of repainting (an event, the search
// of the window for what lies behind, a painter per control) costs the
// playing window several times what the step itself does. Only where the
// buffer is the window's own (X11, and the offscreen one of the tests) and
// its pixels are the picture's (not a scaled window); elsewhere, and whenever
// the picture cannot stand in, the bar repaints as any control does.
bool TScrollBar::PaintNow(const QRect& area, const QRect& thumb) {
  static const bool ownBuffer = QGuiApplication::platformName() == QLatin1String("xcb") ||
                                QGuiApplication::platformName() == QLatin1String("offscreen");
  if (!ownBuffer || pressed_ != QStyle::SC_None || underMouse() || !isVisible() ||
      !updatesEnabled())
    return false;
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  QBackingStore* store = top->backingStore();
  if (!handle || !store || !handle->isExposed() || store->size() != top->size() ||
      top->testAttribute(Qt::WA_DontShowOnScreen) ||
      top->testAttribute(Qt::WA_TranslucentBackground) || Overlapped())
    return false;
  const QRegion visible = visibleRegion() & area;
  if (visible.rectCount() != 1 || value() <= minimum() || value() >= maximum()) return false;
  const QPoint offset = mapTo(top, QPoint());
  const QRegion inWindow = visible.translated(offset);
  if (optionMadeAt_ != lookChanges_) {
    stepOption_ = StyleOption();
    optionMadeAt_ = lookChanges_;
  }
  stepOption_.sliderPosition = sliderPosition();
  stepOption_.sliderValue = value();
  const QStyleOptionSlider& option = stepOption_;
  const auto draw = [this](QPainter& p, const QStyleOptionSlider& o) { DrawBar(p, o); };
  store->beginPaint(inWindow);
  QPaintDevice* buffer = store->paintDevice();
  const bool painted = buffer->devType() == QInternal::Image &&
                       picture_.Put(*static_cast<QImage*>(buffer), offset, visible.boundingRect(),
                                    option, this, draw, thumb);
  store->endPaint();
  if (painted) store->flush(inWindow, handle);
  return painted;
}

// The poll sets the position ten times a second; most of those moves do not
// shift the thumb by a pixel, and repainting for them costs a busy window.
void TScrollBar::sliderChange(SliderChange change) {
  if (change != SliderValueChange) ++lookChanges_;
  if (change == SliderValueChange && everPainted_) {
    const Look now = CurrentLook();
    if (now == painted_) return;
    // The poll moves the thumb a pixel at a time: repaint where it was and is.
    if (now.atMin == painted_.atMin && now.atMax == painted_.atMax) {
      const QRect area =
          ScrollBarPicture::AreaAround(now.thumb, rect(), orientation())
              .united(ScrollBarPicture::AreaAround(painted_.thumb, rect(), orientation()));
      if (PaintNow(area, now.thumb)) {
        painted_ = now;
        return;
      }
      update(area);
      return;
    }
  }
  QScrollBar::sliderChange(change);
}

}  // namespace forms
