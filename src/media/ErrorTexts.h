// The texts of every failure a user can meet when opening a track: short,
// naming the file, without a closing full stop (the error box adds one).
#pragma once

#include <string>

namespace media::texts {

std::string noFileName();
std::string doesNotExist(const std::string& path);
std::string isFolder(const std::string& path);
std::string notRegularFile(const std::string& path);
std::string noPermission(const std::string& path);
std::string isEmpty(const std::string& path);
std::string cannotOpen(const std::string& path, int error);
std::string cannotRead(const std::string& path, int error);
std::string tooSlow(const std::string& path);
std::string notMp3(const std::string& path);
std::string notWav(const std::string& path);
std::string notAudio(const std::string& path);
std::string damaged(const std::string& path);
std::string unsupported(const std::string& path);
std::string noSoundOutput(const std::string& reason);

}  // namespace media::texts
