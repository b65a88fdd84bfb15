// The attachment both outputs hand out. Each act goes through the output's
// ifAttached(), which takes the output's lock and acts only while this is
// the attachment of the source it plays now.
#pragma once

#include <cstdint>

#include "media/Attachment.h"
#include "media/FrameSource.h"

namespace media {

template <class Out>
class OutputLink final : public Attachment {
 public:
  OutputLink(Out& output, FrameSource& source) : output_(output), source_(source) {}
  ~OutputLink() override {
    output_.ifAttached(*this, [this] { output_.detach(playsOut()); });
  }

  void start() noexcept override {
    if (!output_.ifAttached(*this, [this] { output_.start(); })) source_.cutOff();
  }
  void hold() noexcept override {
    output_.ifAttached(*this, [this] { output_.hold(); });
  }
  void discard() noexcept override {
    output_.ifAttached(*this, [this] { output_.discard(); });
  }
  void refill() noexcept override {
    output_.ifAttached(*this, [this] { output_.refill(); });
  }
  std::int64_t heardFrames() const noexcept override { return output_.heardFrames(); }

 private:
  Out& output_;
  FrameSource& source_;
};

}  // namespace media
