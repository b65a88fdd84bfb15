/*
 * Opening a path records the request before anything can fail, then takes the scripted track or
 * the default one and either throws or hands out a device. Devices keep a raw pointer to the
 * backend, write their closing into its log and update `current`, so the backend must outlive
 * them.
 */
#include "support/FakeBackend.h"

#include <algorithm>

namespace testsupport {

std::unique_ptr<media::Device> FakeBackend::open(const std::string& path) {
  opened.push_back(path);
  log.push_back("open:" + path);
  FakeTrack track;
  if (auto it = tracks.find(path); it != tracks.end()) track = it->second;
  if (track.failOpenWithoutText) throw media::DeviceError("");
  if (!track.openError.empty()) throw media::DeviceError(track.openError);
  return std::make_unique<FakeDevice>(this, path, track);
}

FakeDevice::FakeDevice(FakeBackend* backend, std::string p, std::int64_t lengthMs)
    : path(std::move(p)), backend_(backend), length_(lengthMs) {
  backend_->current = this;
}

FakeDevice::FakeDevice(FakeBackend* backend, std::string p, const FakeTrack& track)
    : FakeDevice(backend, std::move(p), track.lengthMs) {
  canPlay_ = track.canPlay;
  hasVideo_ = track.hasVideo;
}

FakeDevice::~FakeDevice() {
  backend_->log.push_back("close:" + path);
  // A device opened later may hold `current` by now, and its entry must stay.
  if (backend_->current == this) backend_->current = nullptr;
}

void FakeDevice::play() noexcept {
  calls.push_back("play");
  mode_ = media::Mode::Playing;
}

void FakeDevice::pause() noexcept {
  calls.push_back("pause");
  if (mode_ == media::Mode::Playing) mode_ = media::Mode::Paused;
}

void FakeDevice::stop() noexcept {
  calls.push_back("stop");
  mode_ = media::Mode::Stopped;
}

void FakeDevice::seek(std::int64_t ms) noexcept {
  calls.push_back("seek:" + std::to_string(ms));
  position_ = std::clamp<std::int64_t>(ms, 0, length_);
  // Seeking stops playback. With a length of 10000, seek(12000) is recorded as "seek:12000" and
  // lands on 10000.
  mode_ = media::Mode::Stopped;
}

void FakeDevice::finish() {
  position_ = length_;
  mode_ = media::Mode::Stopped;
  if (endOfPlay_) endOfPlay_();
}

}  // namespace testsupport
