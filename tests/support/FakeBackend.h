// A device whose position and length the test sets exactly: it never plays
// sound and moves only when told to.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/Device.h"

namespace testsupport {

struct FakeTrack {
  std::int64_t lengthMs = 10000;
  std::string openError;  // non-empty: open fails with this text
  bool failOpenWithoutText = false;
  bool hasVideo = false;
  bool canPlay = true;
};

class FakeDevice;

class FakeBackend : public media::Backend {
 public:
  // Tracks by path; a path not listed opens as a 10 s track.
  std::map<std::string, FakeTrack> tracks;
  std::vector<std::string> opened;  // every path open() was asked for, in order
  FakeDevice* current = nullptr;    // the device open now, if any
  std::vector<std::string> log;     // "open:PATH" and "close:PATH", in order

  std::unique_ptr<media::Device> open(const std::string& path) override;
};

class FakeDevice : public media::Device {
 public:
  FakeDevice(FakeBackend* backend, std::string path, std::int64_t lengthMs);
  FakeDevice(FakeBackend* backend, std::string path, const FakeTrack& track);
  ~FakeDevice() override;

  void play() noexcept override;
  void pause() noexcept override;
  void stop() noexcept override;
  void seek(std::int64_t positionMs) noexcept override;
  std::int64_t positionMs() const override { return position_; }
  std::int64_t lengthMs() const override { return length_; }
  media::Mode mode() const override { return mode_; }
  bool canPlay() const override { return canPlay_; }
  bool hasVideo() const override { return hasVideo_; }
  void setEndOfPlay(std::function<void()> callback) override { endOfPlay_ = std::move(callback); }

  // Test controls.
  void setPosition(std::int64_t ms) { position_ = ms; }
  void setLength(std::int64_t ms) { length_ = ms; }
  // Plays to the end: position := length, stopped, end-of-play notice sent.
  void finish();

  const std::string path;
  std::vector<std::string> calls;  // "play", "pause", "stop", "seek:N"

 private:
  FakeBackend* backend_;
  std::int64_t position_ = 0;
  std::int64_t length_;
  media::Mode mode_ = media::Mode::Stopped;
  bool canPlay_ = true;
  bool hasVideo_ = false;
  std::function<void()> endOfPlay_;
};

}  // namespace testsupport
