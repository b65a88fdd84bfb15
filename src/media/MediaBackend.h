// Opens files into playback devices that all play through one output.
#pragma once

#include <chrono>
#include <memory>

#include "media/Decoders.h"
#include "media/Device.h"
#include "media/Output.h"

namespace media {

class MediaBackend final : public Backend {
 public:
  explicit MediaBackend(std::shared_ptr<Output> output, DecoderFactory openDecoder = {});

  std::unique_ptr<Device> open(const std::string& path) override;
  void setWaiter(std::shared_ptr<Waiter> waiter) override;

 private:
  // Long enough for a slow disk to wake up, short enough that a dead mount
  // does not freeze the window for good.
  static constexpr std::chrono::milliseconds kOpenWait{10000};

  std::shared_ptr<Output> output_;
  DecoderFactory openDecoder_;
  std::shared_ptr<Waiter> waiter_;
};

}  // namespace media
