/*
 * The detached thread shares State with the object, so it can still store a result or see the stop
 * after the object is gone.
 */
#include "media/LengthCount.h"

#include <thread>

namespace media {

LengthCount::LengthCount(Count count) : state_(std::make_shared<State>()) {
  std::thread([state = state_, count = std::move(count)] {
    try {
      // A nullopt leaves frames at -1, which frames() reports as not counted.
      if (const auto frames = count(state->stop.get_token())) state->frames.store(*frames);
    } catch (...) {
      // The length stays what the open made of it.
    }
  }).detach();
}

LengthCount::~LengthCount() { state_->stop.request_stop(); }

std::optional<std::int64_t> LengthCount::frames() const {
  const std::int64_t frames = state_->frames.load();
  if (frames < 0) return std::nullopt;
  return frames;
}

}  // namespace media
