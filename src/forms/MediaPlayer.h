// The media-player control: opens one track at a time through a media
// backend and shows a bar of player buttons (Play, Pause, Stop, ...) whose
// availability follows what the user did (AutoEnable). Positions and lengths
// are the device's milliseconds.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "forms/Events.h"
#include "forms/Property.h"
#include "forms/Types.h"
#include "media/Device.h"

namespace forms {

class DeviceWait;
class PlayerButton;

class TMediaPlayer : public QWidget {
  Q_OBJECT
  Q_PROPERTY(forms::TButtonSet VisibleButtons READ VisibleButtons WRITE SetVisibleButtons)
  Q_PROPERTY(forms::TButtonSet ColoredButtons READ ColoredButtons WRITE SetColoredButtons)
  Q_PROPERTY(bool AutoEnable READ AutoEnable WRITE SetAutoEnable)
  Q_PROPERTY(bool AutoRewind READ AutoRewind WRITE SetAutoRewind)
  Q_PROPERTY(bool AutoOpen READ AutoOpen WRITE SetAutoOpen)
  Q_PROPERTY(bool Shareable READ Shareable WRITE SetShareable)
  Q_PROPERTY(forms::TMPDeviceTypes DeviceType READ DeviceType WRITE SetDeviceType)

 public:
  explicit TMediaPlayer(QWidget* parent);
  ~TMediaPlayer() override;

  // The backend that opens files; the real one (PulseAudio) is made on first
  // Open unless one was set before.
  void SetBackend(std::shared_ptr<media::Backend> backend);

  QString GetFileName() const { return fileName_; }
  void SetFileName(QString name) { fileName_ = std::move(name); }
  Property<TMediaPlayer, QString, &TMediaPlayer::GetFileName, &TMediaPlayer::SetFileName> FileName{
      this};

  // Closes what is open, then opens FileName and waits until it is ready.
  // Fails with EMCIDeviceError (the device's text, or "Unknown error code").
  void Open();
  void Close();
  // "No MCI device open" when nothing is open; otherwise AutoRewind, then play.
  void Play();
  void Pause();
  void Stop();
  void Step();
  void Back();

  int GetPosition() const;   // never fails
  void SetPosition(int ms);  // "No MCI device open" when nothing is open
  int GetLength() const;     // "No MCI device open" when nothing is open
  Property<TMediaPlayer, int, &TMediaPlayer::GetPosition, &TMediaPlayer::SetPosition> Position{
      this};
  ReadOnlyProperty<TMediaPlayer, int, &TMediaPlayer::GetLength> Length{this};

  bool IsOpen() const;
  media::Mode Mode() const;
  // The buttons the control counts available now (AutoEnable).
  TButtonSet EnabledButtons() const { return enabled_; }

  TButtonSet VisibleButtons() const { return visible_; }
  void SetVisibleButtons(TButtonSet set);
  TButtonSet ColoredButtons() const { return colored_; }
  void SetColoredButtons(TButtonSet set);
  bool AutoEnable() const { return autoEnable_; }
  void SetAutoEnable(bool v);
  bool AutoRewind() const { return autoRewind_; }
  void SetAutoRewind(bool v) { autoRewind_ = v; }
  bool AutoOpen() const { return autoOpen_; }
  void SetAutoOpen(bool v) { autoOpen_ = v; }
  bool Shareable() const { return shareable_; }
  void SetShareable(bool v) { shareable_ = v; }
  TMPDeviceTypes DeviceType() const { return deviceType_; }
  void SetDeviceType(TMPDeviceTypes t) { deviceType_ = t; }

  // A user's press of a button (mouse or Space), as the bar handles it.
  void Press(TMPBtnType button);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The operation behind a button, then the availability it leads to.
  void Click(TMPBtnType button);
  media::Device& OpenDevice() const;
  Q_INVOKABLE void EndOfPlay(quint64 generation);
  TButtonSet AvailableAfterOpen() const;
  void SetAvailable(TButtonSet set);
  void BuildButtons();
  void PlaceButtons();
  void ShowButtonStates();
  void MoveFocusTo(int index);
  // Tells assistive technology which button has the focus.
  void AnnounceFocus();

  QString fileName_;
  // How the devices of backend_ wait for their files.
  std::shared_ptr<DeviceWait> wait_;
  std::shared_ptr<media::Backend> backend_;
  std::unique_ptr<media::Device> device_;
  TButtonSet visible_ = TButtonSet(btPlay) | btPause | btStop | btNext | btPrev | btStep | btBack |
                        btRecord | btEject;
  TButtonSet colored_ = visible_;
  TButtonSet enabled_;
  bool autoEnable_ = true;
  bool autoRewind_ = true;
  bool autoOpen_ = false;
  bool shareable_ = false;
  TMPDeviceTypes deviceType_ = dtAutoSelect;
  bool openFailed_ = false;
  quint64 generation_ = 0;
  std::int64_t lengthAtOpenMs_ = 0;
  std::vector<PlayerButton*> buttons_;  // the visible ones, left to right; children
  int focused_ = 0;                     // index into buttons_
};

}  // namespace forms
