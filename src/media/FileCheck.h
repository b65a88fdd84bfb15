// Opens a file that is to be decoded once it is known to be a readable,
// non-empty regular file; never blocks on a FIFO or a device node.
#pragma once

#include <string>

#include "media/FileDescriptor.h"

namespace media {

// Throws DeviceError with a text that names the path and what is wrong.
FileDescriptor openAudioFile(const std::string& path);

}  // namespace media
