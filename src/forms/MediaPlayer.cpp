#include "forms/MediaPlayer.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMetaObject>
#include <algorithm>
#include <limits>

#include "forms/Application.h"
#include "forms/DeviceWait.h"
#include "forms/Exceptions.h"
#include "forms/FileNames.h"
#include "forms/PlayerAccessible.h"
#include "forms/PlayerButton.h"
#include "media/Backends.h"

namespace forms {

namespace {

constexpr TMPBtnType kAllButtons[] = {btPlay, btPause, btStop,   btNext, btPrev,
                                      btStep, btBack,  btRecord, btEject};

TButtonSet EveryButton() {
  TButtonSet set;
  for (TMPBtnType b : kAllButtons) set |= b;
  return set;
}

int ClampToInt(std::int64_t ms) {
  return static_cast<int>(std::clamp<std::int64_t>(ms, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The sound server shows the program by the name it gave the application.
media::SoundClient SoundClient() {
  const TProgramIdentity& identity = ::Application->Identity();
  return {identity.name.toStdString(), identity.appId.toStdString()};
}

EMCIDeviceError NotOpen(bool alreadyReported = false) {
  return EMCIDeviceError(QStringLiteral("No MCI device open"), alreadyReported);
}

}  // namespace

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent), wait_(std::make_shared<DeviceWait>(this)) {
  PlayerAccessible::Install();
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Playback controls"));
  BuildButtons();
}

// Going with its window, the control lets nothing run while it closes.
TMediaPlayer::~TMediaPlayer() {
  wait_->Detach();
  Close();
}

void TMediaPlayer::SetBackend(std::shared_ptr<media::Backend> backend) {
  backend_ = std::move(backend);
  if (backend_) backend_->setWaiter(wait_);
}

media::Device& TMediaPlayer::OpenDevice() const {
  if (!device_) throw NotOpen();
  return *device_;
}

void TMediaPlayer::Open() {
  Close();
  std::unique_ptr<media::Device> device;
  try {
    if (!backend_) SetBackend(media::makeBackend(media::OutputKind::Pulse, SoundClient()));
    device = backend_->open(FileNames::ToBytes(fileName_).toStdString());
    if (!device) throw media::DeviceError("");
  } catch (const std::exception& error) {
    openFailed_ = true;
    QString text = FileNames::Readable(FileNames::FromBytes(error.what()));
    if (text.isEmpty()) text = QStringLiteral("Unknown error code");
    throw EMCIDeviceError(text);
  }
  openFailed_ = false;
  const quint64 generation = ++generation_;
  // The device may call from its own thread; the notice is handled on ours,
  // and only while that device is still the open one. It is called by name,
  // so that the toolkit alone makes and frees what crosses between them.
  device->setEndOfPlay([this, generation] {
    QMetaObject::invokeMethod(this, "EndOfPlay", Qt::QueuedConnection,
                              Q_ARG(quint64, generation));
  });
  lengthAtOpenMs_ = device->lengthMs();
  device_ = std::move(device);
  if (autoEnable_) SetAvailable(AvailableAfterOpen());
}

void TMediaPlayer::Close() {
  if (device_) {
    ++generation_;
    device_.reset();
  }
  if (autoEnable_) SetAvailable({});
}

void TMediaPlayer::Play() {
  media::Device& device = OpenDevice();
  if (autoRewind_ && device.positionMs() == device.lengthMs()) device.seek(0);
  device.play();
}

void TMediaPlayer::Pause() {
  media::Device& device = OpenDevice();
  if (device.mode() == media::Mode::Playing)
    device.pause();
  else if (device.mode() == media::Mode::Paused)
    device.play();
}

void TMediaPlayer::Stop() { OpenDevice().stop(); }

// Frames exist only on video devices; a step there is a tenth of the track.
void TMediaPlayer::Step() {
  media::Device& device = OpenDevice();
  if (!device.hasVideo()) return;
  if (device.positionMs() == device.lengthMs()) device.seek(0);
  device.seek(device.positionMs() + lengthAtOpenMs_ / 10);
}

void TMediaPlayer::Back() {
  media::Device& device = OpenDevice();
  if (!device.hasVideo()) return;
  device.seek(device.positionMs() - lengthAtOpenMs_ / 10);
}

int TMediaPlayer::GetPosition() const { return device_ ? ClampToInt(device_->positionMs()) : 0; }

void TMediaPlayer::SetPosition(int ms) { OpenDevice().seek(ms); }

// After a failed open the user has just read why; this consequence of it is
// marked so that the error display does not repeat it on every poll.
int TMediaPlayer::GetLength() const {
  if (!device_) throw NotOpen(openFailed_);
  return ClampToInt(device_->lengthMs());
}

bool TMediaPlayer::IsOpen() const { return device_ != nullptr; }

media::Mode TMediaPlayer::Mode() const { return device_ ? device_->mode() : media::Mode::Stopped; }

void TMediaPlayer::EndOfPlay(quint64 generation) {
  if (generation != generation_ || !device_) return;
  if (autoEnable_ && device_->mode() == media::Mode::Stopped)
    SetAvailable((enabled_ | btPlay) & ~TButtonSet(btPause | btStop));
}

TButtonSet TMediaPlayer::AvailableAfterOpen() const {
  TButtonSet set;
  if (!device_) return set;
  if (device_->canPlay()) set |= btPlay;
  if (device_->hasVideo()) set |= TButtonSet(btStep | btBack);
  return set;
}

void TMediaPlayer::SetAvailable(TButtonSet set) {
  enabled_ = set;
  ShowButtonStates();
}

void TMediaPlayer::SetAutoEnable(bool v) {
  autoEnable_ = v;
  SetAvailable(v ? AvailableAfterOpen() : EveryButton());
}

void TMediaPlayer::Press(TMPBtnType button) {
  ::Application->Dispatch([this, button] { Click(button); });
}

void TMediaPlayer::Click(TMPBtnType button) {
  const TButtonSet pauseStop = TButtonSet(btPause | btStop);
  TButtonSet next = enabled_;
  switch (button) {
    case btPlay:
      Play();
      next = (next | pauseStop) & ~TButtonSet(btPlay);
      break;
    case btPause:
      Pause();
      next |= btPlay;
      break;
    case btStop:
      Stop();
      next = (next | btPlay) & ~pauseStop;
      break;
    case btStep:
      Step();
      next = (next | btPlay) & ~pauseStop;
      break;
    case btBack:
      Back();
      next = (next | btPlay) & ~pauseStop;
      break;
    case btNext:
    case btPrev:
    case btRecord:
    case btEject:
      // Our devices have no tracks, no recording and nothing to eject.
      OpenDevice();
      return;
  }
  if (autoEnable_) SetAvailable(next);
}

void TMediaPlayer::SetVisibleButtons(TButtonSet set) {
  visible_ = set;
  BuildButtons();
}

void TMediaPlayer::SetColoredButtons(TButtonSet set) {
  colored_ = set;
  ShowButtonStates();
}

void TMediaPlayer::BuildButtons() {
  for (PlayerButton* button : buttons_) delete button;
  buttons_.clear();
  for (TMPBtnType kind : kAllButtons) {
    if (!visible_.testFlag(kind)) continue;
    auto* button = new PlayerButton(kind, this);
    const int index = static_cast<int>(buttons_.size());
    connect(button, &QAbstractButton::pressed, this, [this, index] {
      MoveFocusTo(index);
      setFocus(Qt::MouseFocusReason);
    });
    connect(button, &QAbstractButton::clicked, this, [this, kind] { Press(kind); });
    button->show();
    buttons_.push_back(button);
  }
  focused_ = std::clamp(focused_, 0, std::max(0, static_cast<int>(buttons_.size()) - 1));
  PlaceButtons();
  ShowButtonStates();
}

void TMediaPlayer::PlaceButtons() {
  if (buttons_.empty()) return;
  // The buttons share the control's width (five of 29 in the designed 141), so
  // that a control scaled for another resolution has its buttons scaled too.
  const int count = static_cast<int>(buttons_.size());
  const int pitch = std::max(1, (width() - 1) / count);
  for (int i = 0; i < count; ++i) buttons_[i]->setGeometry(i * pitch, 0, pitch + 1, height());
}

void TMediaPlayer::ShowButtonStates() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    PlayerButton* button = buttons_[i];
    button->setEnabled(enabled_.testFlag(button->Kind()));
    button->SetColored(colored_.testFlag(button->Kind()));
    button->SetFocusMark(hasFocus() && static_cast<int>(i) == focused_);
  }
}

void TMediaPlayer::MoveFocusTo(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  focused_ = index;
  ShowButtonStates();
  AnnounceFocus();
}

void TMediaPlayer::AnnounceFocus() {
  if (!hasFocus() || buttons_.empty() || !QAccessible::isActive()) return;
  QAccessibleEvent event(buttons_[focused_], QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void TMediaPlayer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      MoveFocusTo(focused_ - 1);
      break;
    case Qt::Key_Right:
      MoveFocusTo(focused_ + 1);
      break;
    case Qt::Key_Space:
      // Space presses the marked button even when it is greyed.
      if (!event->isAutoRepeat() && !buttons_.empty()) Press(buttons_[focused_]->Kind());
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TMediaPlayer::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  MoveFocusTo(focused_);
  // The toolkit announces the bar itself once this returns; the marked
  // button is announced after it, as where the focus is.
  QMetaObject::invokeMethod(this, &TMediaPlayer::AnnounceFocus, Qt::QueuedConnection);
}

void TMediaPlayer::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  ShowButtonStates();
}

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons();
}

}  // namespace forms
