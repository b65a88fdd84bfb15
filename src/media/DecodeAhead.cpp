#include "media/DecodeAhead.h"

#include <algorithm>

namespace media {

void DecodeAhead::start(std::unique_ptr<Decoder> decoder) {
  decoder_ = std::move(decoder);
  const AudioFormat format = decoder_->format();
  lengthFrames_.store(std::max<std::int64_t>(decoder_->lengthFrames(), 0));
  lengthExact_ = decoder_->lengthExact();
  ring_.allocate(static_cast<std::size_t>(format.rateHz) * kRingMs / 1000, format.channels);
  chunkFrames_ = std::clamp<std::size_t>(ring_.capacity() / 4, 1, kChunkFrames);
  chunk_.resize(chunkFrames_ * static_cast<std::size_t>(format.channels));
  fillToStart();
}

bool DecodeAhead::decodeChunk() {
  if (decodedAll_.load()) return false;
  takeCountedLength();
  // A length that is only what the file says does not stop the decoding.
  const std::int64_t remaining = lengthExact_ ? lengthFrames_.load() - decodedFrames_
                                              : static_cast<std::int64_t>(chunkFrames_);
  if (remaining <= 0) {
    finishDecoding();
    return true;
  }
  if (ring_.writable() < chunkFrames_) return false;
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(remaining, static_cast<std::int64_t>(chunkFrames_)));
  const std::size_t got = decoder_->read(chunk_.data(), wanted);
  if (got == 0) {
    finishDecoding();
    return true;
  }
  ring_.write(chunk_.data(), got);
  decodedFrames_ += static_cast<std::int64_t>(got);
  if (decodedFrames_ > lengthFrames_.load()) lengthFrames_.store(decodedFrames_);
  return true;
}

// Enough to start on at once; the decoder's loop fills the rest while it plays.
void DecodeAhead::fillToStart() {
  const std::size_t startFrames = ring_.capacity() * kStartMs / kRingMs;
  while (ring_.readable() < startFrames && decodeChunk()) {
  }
}

// The file gave less than its length promised (cut short, or undecodable
// from here on), or a length it only guessed: what was decoded is the
// length, so the end is reached.
void DecodeAhead::finishDecoding() {
  if (decodedFrames_ < lengthFrames_.load() || !lengthExact_) lengthFrames_.store(decodedFrames_);
  decodedAll_.store(true);
}

// A decoder that went on counting the length behind the open has counted it.
void DecodeAhead::takeCountedLength() {
  if (lengthExact_ || !decoder_->lengthExact()) return;
  lengthExact_ = true;
  lengthFrames_.store(std::max(decoder_->lengthFrames(), decodedFrames_));
}

DecodeAhead::Moved DecodeAhead::moveTo(std::int64_t frame) {
  if (!decodedAll_.load()) takeCountedLength();
  const std::int64_t length = lengthFrames_.load();
  if (frame >= length) {
    ring_.clear();
    decodedFrames_ = length;
    decodedAll_.store(true);
    return {length, true};
  }
  if (!decoder_->seek(frame)) {
    // A length only guessed may reach beyond the file, which ends before `frame`.
    if (!lengthExact_) {
      lengthFrames_.store(frame);
      return moveTo(frame);
    }
    // Stays where it was: the ring still holds what follows the frames
    // handed over, and the output has dropped what it held of those.
    const std::int64_t handed = handedFrames();
    if (!decoder_->seek(decodedFrames_)) finishDecoding();
    return {handed, std::nullopt};
  }
  ring_.clear();
  decodedFrames_ = frame;
  decodedAll_.store(false);
  fillToStart();
  return {frame, false};
}

void DecodeAhead::endAtHanded() { lengthFrames_.store(handedFrames()); }

std::int64_t DecodeAhead::handedFrames() const {
  return decodedFrames_ - static_cast<std::int64_t>(ring_.readable());
}

}  // namespace media
