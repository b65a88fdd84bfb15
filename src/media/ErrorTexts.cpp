/*
 * Builds each text as a new string: a fixed phrase, then the path or reason if there is one, and
 * for cannotOpen and cannotRead the system's words for an errno value in brackets.
 */
#include "media/ErrorTexts.h"

#include <cstring>

namespace media::texts {

namespace {

std::string withReason(const std::string& text, int error) {
  return text + " (" + std::strerror(error) + ")";
}

}  // namespace

std::string noFileName() { return "No file name given"; }
std::string doesNotExist(const std::string& path) { return "The file does not exist: " + path; }
std::string isFolder(const std::string& path) { return "This is a folder, not a file: " + path; }
std::string notRegularFile(const std::string& path) { return "Not a regular file: " + path; }
std::string noPermission(const std::string& path) {
  return "No permission to read the file: " + path;
}
std::string isEmpty(const std::string& path) { return "The file is empty: " + path; }
// failWith comes here with the codes that have no text of their own, such as EMFILE.
std::string cannotOpen(const std::string& path, int error) {
  return withReason("Cannot open the file: " + path, error);
}
// Mpg123Decoder::fail prefers this to the text it was given once the reader has recorded an error.
std::string cannotRead(const std::string& path, int error) {
  return withReason("Cannot read the file: " + path, error);
}
std::string tooSlow(const std::string& path) { return "Reading the file takes too long: " + path; }
std::string notMp3(const std::string& path) { return "Not an MP3 file: " + path; }
std::string notWav(const std::string& path) { return "Not a WAV file: " + path; }
std::string notAudio(const std::string& path) {
  return "Not an audio file that can be played: " + path;
}
std::string damaged(const std::string& path) { return "The file is damaged: " + path; }
std::string unsupported(const std::string& path) {
  return "This kind of audio is not supported: " + path;
}
std::string noSoundOutput(const std::string& reason) { return "No sound output: " + reason; }

}  // namespace media::texts
