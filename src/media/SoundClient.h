// How the sound server and its mixers show the program, as the program names
// itself; empty fields are left to the sound server's defaults.
#pragma once

#include <string>

namespace media {

struct SoundClient {
  std::string name;
  // Names the icon of the installed desktop entry, which mixers show.
  std::string appId;
};

}  // namespace media
