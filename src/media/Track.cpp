#include "media/Track.h"

#include <algorithm>
#include <utility>

#include "media/Decoders.h"
#include "media/ErrorTexts.h"

namespace media {

Track::Track(std::string path, DecoderFactory openDecoder, std::shared_ptr<Waiter> waiter)
    : path_(std::move(path)), openDecoder_(std::move(openDecoder)), requests_(std::move(waiter)) {}

void Track::attachTo(Output& output) {
  auto attachment = output.attach(*this, format_);
  std::lock_guard lock(attachmentMutex_);
  attachment_ = std::move(attachment);
}

void Track::leaveOutput() noexcept {
  std::lock_guard lock(attachmentMutex_);
  if (!attachment_) return;
  if (atEnd() && mode() != Mode::Playing) attachment_->letPlayOut();
  attachment_.reset();
}

void Track::run() {
  open();
  if (requests_.opened()) loop();
  requests_.finished();
}

void Track::open() {
  std::exception_ptr error;
  try {
    std::unique_ptr<Decoder> decoder = openDecoder_(path_, requests_.openStop());
    format_ = decoder->format();
    if (format_.rateHz < 1 || format_.channels < 1 || format_.channels > 2)
      throw DeviceError(texts::unsupported(path_));
    ahead_.start(std::move(decoder));
  } catch (...) {
    ahead_.drop();
    error = std::current_exception();
  }
  requests_.answerOpen(error);
}

bool Track::waitUntilOpen(std::chrono::milliseconds timeout) {
  return requests_.waitUntilOpen(timeout);
}

bool Track::quit(std::chrono::milliseconds timeout) {
  requests_.askQuit();
  wakeDecoder();
  return requests_.waitUntilFinished(timeout);
}

void Track::loop() {
  for (;;) {
    const std::uint32_t seen = wake_.load();
    if (endReached_.exchange(false)) {
      sendEndOfPlay();
      continue;
    }
    if (cutOffPending_.exchange(false)) {
      endAfterCutOff();
      continue;
    }
    const DecoderRequests::Next next = requests_.next();
    if (next.quit) return;
    if (next.moveTo) {
      moveTo(*next.moveTo);
      requests_.moved(next.asked);
      // A play() that came before the move was made pulled nothing so far.
      refillIfStarved();
      requests_.wakeWaiter();
      continue;
    }
    if (ahead_.decodeChunk()) {
      refillIfStarved();
      continue;
    }
    wake_.wait(seen);
  }
}

// While a move is being made the output gets nothing; it is refilled once
// the move is done.
void Track::refillIfStarved() {
  if (requests_.moving() || !starved_.exchange(false)) return;
  std::lock_guard lock(attachmentMutex_);
  if (attachment_) attachment_->refill();
}

// The output pulls nothing meanwhile: seek() stopped the track first.
void Track::moveTo(std::int64_t frame) {
  const DecodeAhead::Moved moved = ahead_.moveTo(frame);
  baseFrames_.store(moved.frame);
  heldFrames_.store(moved.frame);
  if (moved.atEnd) atEnd_.store(*moved.atEnd);
}

// Without sound output the track cannot go on; it ends where it is, so that
// the player moves on and the next open tells the user why.
void Track::endAfterCutOff() {
  Mode expected = Mode::Playing;
  if (!mode_.compare_exchange_strong(expected, Mode::Stopped)) return;
  ahead_.endAtHanded();
  atEnd_.store(true);
  sendEndOfPlay();
}

void Track::sendEndOfPlay() {
  std::lock_guard lock(callbackMutex_);
  if (endOfPlay_) endOfPlay_();
}

void Track::setEndOfPlay(std::function<void()> callback) {
  std::lock_guard lock(callbackMutex_);
  endOfPlay_ = std::move(callback);
}

void Track::play() noexcept {
  if (mode_.exchange(Mode::Playing) == Mode::Playing) return;
  attachment_->start();
}

void Track::pause() noexcept {
  Mode expected = Mode::Playing;
  if (!mode_.compare_exchange_strong(expected, Mode::Paused)) return;
  attachment_->hold();
  holdWhereHeard();
}

void Track::stop() noexcept {
  const Mode was = mode_.exchange(Mode::Stopped);
  if (was == Mode::Stopped) return;
  attachment_->hold();
  if (was == Mode::Playing) holdWhereHeard();
}

// While a move is being made nothing of the target was heard yet: the
// decoder puts the sound there.
void Track::holdWhereHeard() {
  requests_.unlessMoving([this] { heldFrames_.store(heardFrames()); });
}

std::int64_t Track::positionFrames() const {
  if (requests_.moving()) return std::min(requests_.targetFrames(), ahead_.lengthFrames());
  if (mode() != Mode::Playing) return heldFrames_.load();
  return heardFrames();
}

bool Track::atEnd() const {
  if (requests_.moving()) return requests_.targetFrames() >= ahead_.lengthFrames();
  return atEnd_.load();
}

std::int64_t Track::heardFrames() const { return baseFrames_.load() + attachment_->heardFrames(); }

bool Track::seek(std::int64_t frame, std::chrono::milliseconds timeout) noexcept {
  mode_.store(Mode::Stopped);
  attachment_->discard();
  const std::uint64_t asked = requests_.askMove(frame);
  wakeDecoder();
  return requests_.waitForMove(asked, timeout);
}

std::size_t Track::pull(float* destination, std::size_t frames) noexcept {
  if (mode_.load() != Mode::Playing) return 0;
  if (requests_.moving()) {
    // Seen by the decoder once it has moved, which then refills the output;
    // a move done meanwhile leaves the ring to this pull.
    starved_.store(true);
    if (requests_.moving()) return 0;
  }
  const std::size_t got = ahead_.read(destination, frames);
  if (got < frames) {
    if (ahead_.drained()) {
      atEnd_.store(true);
      mode_.store(Mode::Stopped);
      endReached_.store(true);
      wakeDecoder();
      return got;
    }
    starved_.store(true);
  }
  if (ahead_.wantsMore()) wakeDecoder();
  return got;
}

void Track::cutOff() noexcept {
  cutOffPending_.store(true);
  wakeDecoder();
}

void Track::wakeDecoder() noexcept {
  wake_.fetch_add(1);
  wake_.notify_one();
}

}  // namespace media
