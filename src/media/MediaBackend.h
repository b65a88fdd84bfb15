// Opens files into playback devices that all play through one output.
#pragma once

#include <chrono>
#include <memory>

#include "media/Device.h"
#include "media/Output.h"

namespace media {

class MediaBackend final : public Backend {
 public:
  explicit MediaBackend(std::shared_ptr<Output> output);

  std::unique_ptr<Device> open(const std::string& path) override;

 private:
  // Long enough for a slow disk to wake up, short enough that a dead mount
  // does not freeze the window for good.
  static constexpr std::chrono::milliseconds kOpenWait{10000};

  std::shared_ptr<Output> output_;
};

}  // namespace media
