// A track's decoded frames kept ahead of the output: the decoder thread
// decodes into a ring that the output's pull() reads, and knows the track's
// length as far as it has been decoded or counted.
//
// Threads. All but the reading side and lengthFrames() is the decoder
// thread's; read(), drained() and wantsMore() are for pull(), which takes
// them only while no move is being made (moveTo() clears the ring).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/Decoder.h"
#include "media/RingBuffer.h"

namespace media {

class DecodeAhead {
 public:
  // Where the sound goes on from after a move, and whether that is the end;
  // no answer on the end when the move could not be made.
  struct Moved {
    std::int64_t frame = 0;
    std::optional<bool> atEnd;
  };

  // Takes the open file's decoder, sizes the ring for its format and
  // decodes enough to start on; what the decoder throws goes through.
  void start(std::unique_ptr<Decoder> decoder);
  // Closes the file after a failed start.
  void drop() noexcept { decoder_.reset(); }
  // Decodes one more piece when the ring has room for it, or finds that all
  // was decoded; false when there was nothing to do.
  bool decodeChunk();
  // Moves the decoding to `frame`, the end when beyond it.
  Moved moveTo(std::int64_t frame);
  // The track ends at what the output has been handed.
  void endAtHanded();
  // All it decoded but what the ring still holds.
  std::int64_t handedFrames() const;

  std::int64_t lengthFrames() const { return lengthFrames_.load(); }

  std::size_t read(float* destination, std::size_t frames) noexcept {
    return ring_.read(destination, frames);
  }
  // All that was decoded has been handed over, which the length already is.
  bool drained() const noexcept { return decodedAll_.load() && ring_.readable() == 0; }
  // Half the ring has been taken: the decoder is to fill it again.
  bool wantsMore() const noexcept { return ring_.writable() >= ring_.capacity() / 2; }

 private:
  void fillToStart();
  void finishDecoding();
  void takeCountedLength();

  // What it keeps ahead of the output (the decoder wakes when half of it has
  // been taken), what a start or a move decodes before it returns, and the
  // most it decodes at once.
  static constexpr int kRingMs = 1000;
  static constexpr int kStartMs = 500;
  static constexpr std::size_t kChunkFrames = 4096;

  RingBuffer ring_;
  std::unique_ptr<Decoder> decoder_;
  std::size_t chunkFrames_ = kChunkFrames;
  std::vector<float> chunk_;
  std::int64_t decodedFrames_ = 0;
  bool lengthExact_ = true;
  // Written by the decoder thread, read by any.
  std::atomic<std::int64_t> lengthFrames_{0};
  std::atomic<bool> decodedAll_{false};
};

}  // namespace media
