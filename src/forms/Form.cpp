/*
 * Runs a top-level window whose controls live on a client widget inside a scroll area. Colors and
 * borders set before Loaded are only stored; Loaded applies them, and later changes act at once.
 * The designed size is that of the outer frame, which becomes known only after the window is
 * shown, so FitFrame corrects the client size then, once. Components stay in components_ in
 * creation order until they are destroyed, and the destructor detaches the program's handlers
 * before it deletes them.
 */
#include "forms/Form.h"

#include <QCloseEvent>
#include <QFile>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/Application.h"
#include "forms/ClassRegistry.h"
#include "forms/Exceptions.h"
#include "forms/LayoutReader.h"

namespace forms {

TForm::TForm(TComponent* owner)
    : QWidget(qobject_cast<QWidget*>(owner), Qt::Window),
      application_(qobject_cast<TApplication*>(owner)),
      scroller_(new QScrollArea(this)),
      client_(new QWidget),
      font_(new TFont(this)) {
  // The font goes on at once: the places that the reader sets later follow it.
  connect(font_, &TFont::Changed, this, [this] {
    // Starts from the font in use, so whatever the layout leaves unset is kept.
    setFont(font_->Applied(font()));
    if (loaded_) ApplyColors();
  });
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setFocusPolicy(Qt::NoFocus);
  // The client fills the viewport as long as its minimum size, which the reader sets from the
  // controls, fits; below that the scroll bars come.
  scroller_->setWidgetResizable(true);
  scroller_->viewport()->setBackgroundRole(QPalette::Window);
  client_->setBackgroundRole(QPalette::Window);
  client_->setAutoFillBackground(true);
  scroller_->setWidget(client_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroller_);
  // A layout that sets only one of Width and Height keeps this value for the other.
  designedFrame_ = size();
}

TForm::~TForm() {
  // No handler of the program may run once shutdown has begun.
  for (const auto& unbind : unbinders_) unbind();
  unbinders_.clear();
  // The window leaves the screen first, so that its controls are not seen to vanish one by one.
  hide();
  destroy();
  // Then the windowed controls, then the others, each from the last created.
  std::vector<QObject*> components;
  // Each deletion makes the destroyed handler of AddComponent erase from components_; with the
  // list moved out, it cannot disturb the loop below.
  components.swap(components_);
  // Windowless components go to the front because the loop runs backwards: for button A, timer B
  // and button C the list becomes B, A, C, and they are deleted as C, A, B.
  std::stable_partition(components.begin(), components.end(),
                        [](QObject* c) { return !c->isWidgetType(); });
  for (auto it = components.rbegin(); it != components.rend(); ++it) delete *it;
}

QString TForm::Caption() const { return windowTitle(); }
void TForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

int TForm::Left() const { return frameGeometry().x(); }
void TForm::SetLeft(int left) { move(left, Top()); }
int TForm::Top() const { return frameGeometry().y(); }
void TForm::SetTop(int top) { move(Left(), top); }
int TForm::Width() const { return frameGeometry().width(); }
int TForm::Height() const { return frameGeometry().height(); }

// Width and Height are those of the outer frame, as their getters are, while resize takes the
// client's. With a frame 8 wider than the client, 400 gives a client of 392. The wanted size is
// also kept, since the frame may not be known yet.
void TForm::SetWidth(int width) {
  designedFrame_.setWidth(width);
  resize(std::max(0, width - FrameExtra().width()), height());
}

void TForm::SetHeight(int height) {
  designedFrame_.setHeight(height);
  resize(width(), std::max(0, height - FrameExtra().height()));
}

namespace {

QColor ColorOf(TColor color, const QPalette& palette) {
  switch (color) {
    case clBtnFace:
      return palette.color(QPalette::Button);
    case clBtnText:
      return palette.color(QPalette::ButtonText);
    case clWindow:
      return palette.color(QPalette::Base);
    case clWindowText:
      return palette.color(QPalette::WindowText);
    case clHighlight:
      return palette.color(QPalette::Highlight);
    case clHighlightText:
      return palette.color(QPalette::HighlightedText);
    case clBlack:
      return Qt::black;
    case clWhite:
      return Qt::white;
  }
  // A value not listed above gives an invalid color.
  return {};
}

}  // namespace

void TForm::SetColor(TColor color) {
  color_ = color;
  if (loaded_) ApplyColors();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  if (loaded_) ApplyBorders();
}

TBorderIcons TForm::BorderIcons() const {
  return borderIcons_.value_or(TBorderIcons(biSystemMenu | biMinimize | biMaximize));
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  if (loaded_) ApplyBorders();
}

bool TForm::AutoScroll() const {
  // One policy answers for both bars, as SetAutoScroll sets them together.
  return scroller_->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void TForm::SetAutoScroll(bool on) {
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  scroller_->setHorizontalScrollBarPolicy(policy);
  scroller_->setVerticalScrollBarPolicy(policy);
}

void TForm::Loaded() {
  setFont(font_->Applied(font()));
  ApplyColors();
  ApplyBorders();
  // Set last: until here the setters only store, so that a window being read is not restyled at
  // each property.
  loaded_ = true;
}

void TForm::ApplyColors() {
  // Both colors are looked up in the palette as it was, so that a new text color cannot change
  // what clWindowText means for the background.
  const QPalette designed = palette();
  QPalette colors = designed;
  if (font_->HasColor()) colors.setColor(QPalette::WindowText, ColorOf(font_->Color(), designed));
  if (color_) colors.setColor(QPalette::Window, ColorOf(*color_, designed));
  setPalette(colors);
}

void TForm::ApplyBorders() {
  // CustomizeWindowHint turns off the toolkit's default title bar hints, so each button that is
  // wanted must be named below.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderStyle_ == bsNone) flags |= Qt::FramelessWindowHint;
  // Unset icons differ from an empty set: the former give the usual buttons, the latter none.
  if (!borderIcons_) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint;
  } else {
    if (borderIcons_->testFlag(biSystemMenu))
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderIcons_->testFlag(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    if (borderIcons_->testFlag(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    if (borderIcons_->testFlag(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  }
  setWindowFlags(flags);
}

QSize TForm::FrameExtra() const { return frameGeometry().size() - size(); }

void TForm::FitFrame() {
  // Works only once, so that a size the user gives the window later stands. A maximized, minimized
  // or full-screen window is left alone, as its size is not the designed one.
  if (frameFitted_ || !isVisible() || windowState() != Qt::WindowNoState) return;
  const QSize extra = FrameExtra();
  if (extra.width() <= 0 && extra.height() <= 0) return;  // no frame (yet)
  // Set before the resize, whose own Resize event leads back here. For a designed 400 by 300 and a
  // frame that adds 8 by 30, the client becomes 392 by 270.
  frameFitted_ = true;
  resize((designedFrame_ - extra).expandedTo(QSize(0, 0)));
}

bool TForm::event(QEvent* event) {
  // The toolkit's handling comes first; the result is its own and FitFrame does not change it.
  const bool result = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
      // The window manager tells the frame's size some time after mapping.
      for (int delayMs : {50, 200, 1000}) QTimer::singleShot(delayMs, this, [this] { FitFrame(); });
      [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
      FitFrame();
      break;
    default:
      break;
  }
  return result;
}

void TForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing the main form ends the program; closing another form only closes that form.
  if (application_ && application_->MainForm() == this) application_->Terminate();
}

QObject* TForm::FindComponent(const QString& name) const {
  const auto it = std::find_if(components_.begin(), components_.end(),
                               [&](QObject* c) { return c->objectName() == name; });
  return it == components_.end() ? nullptr : *it;
}

void TForm::AddComponent(QObject* component) {
  components_.push_back(component);
  connect(component, &QObject::destroyed, this, [this](QObject* gone) {
    // Only the pointer's value is compared: by the time destroyed is emitted the component's own
    // destructor has already run.
    components_.erase(std::remove(components_.begin(), components_.end(), gone), components_.end());
  });
}

void TForm::ReadLayout(const QString& resourcePath) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(
        QStringLiteral("%1: cannot read the layout %2: %3")
            .arg(QString::fromLatin1(metaObject()->className()), resourcePath, file.errorString()));
  ReadLayoutData(file.readAll());
}

void TForm::ReadLayoutData(const QByteArray& layout) {
  // A reader serves one layout, as it gathers the tab order and text heights while reading.
  LayoutReader(*this, ClassRegistry::Standard()).Read(layout);
}

}  // namespace forms
