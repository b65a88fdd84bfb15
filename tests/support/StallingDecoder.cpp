/*
 * Puts a decoder behind gates that a test opens and closes from its own thread. The factory and
 * its decoders share one Stalls object, so closing a gate acts on decoders already open as well as
 * on later ones. A held call waits at its gate first and reaches the real decoder only afterwards.
 */
#include "support/StallingDecoder.h"

#include <utility>

namespace testsupport {

void Gate::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  changed_.notify_all();
}

void Gate::pass(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!closed_) return;
  ++waiting_;
  // Wakes waitUntilWaiting(), which sleeps on the same condition variable until this count is high
  // enough.
  changed_.notify_all();
  // The predicate is checked again under the lock, so a gate closed again before a woken call gets
  // the mutex goes on holding that call.
  changed_.wait(lock, stop, [this] { return !closed_; });
  --waiting_;
  changed_.notify_all();
}

int Gate::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

bool Gate::waitUntilWaiting(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return waiting_ >= count; });
}

namespace {

class StallingDecoder final : public media::Decoder {
 public:
  StallingDecoder(std::unique_ptr<media::Decoder> inner, std::shared_ptr<Stalls> stalls,
                  std::stop_token stop)
      : inner_(std::move(inner)), stalls_(std::move(stalls)), stop_(std::move(stop)) {}

  media::AudioFormat format() const override { return inner_->format(); }
  std::int64_t lengthFrames() const override { return inner_->lengthFrames(); }
  bool lengthExact() const override { return inner_->lengthExact(); }
  std::size_t read(float* destination, std::size_t frames) override {
    stalls_->read.pass(heldUntil());
    return inner_->read(destination, frames);
  }
  bool seek(std::int64_t frame) override {
    stalls_->seek.pass(heldUntil());
    return inner_->seek(frame);
  }

 private:
  // A default stop token never reports a stop, so with stoppable false only opening the gate lets
  // the call go.
  std::stop_token heldUntil() const { return stalls_->stoppable ? stop_ : std::stop_token(); }

  std::unique_ptr<media::Decoder> inner_;
  std::shared_ptr<Stalls> stalls_;
  std::stop_token stop_;
};

}  // namespace

media::DecoderFactory stallingDecoders(std::shared_ptr<Stalls> stalls) {
  return
      [stalls](const std::string& path, std::stop_token stop) -> std::unique_ptr<media::Decoder> {
        stalls->open.pass(stalls->stoppable ? stop : std::stop_token());
        return std::make_unique<StallingDecoder>(media::openDecoder(path, stop), stalls, stop);
      };
}

}  // namespace testsupport
