/*
 * Runs stat, open and fstat in turn and turns the first failure into a DeviceError; both looks go
 * through checkKind, and system errors through failWith.
 */
#include "media/FileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "media/Device.h"
#include "media/ErrorTexts.h"

namespace media {

namespace {

[[noreturn]] void failWith(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    // ENOTDIR: a parent in the path is no folder, so nothing can exist below it.
    case ENOTDIR:
      throw DeviceError(texts::doesNotExist(path));
    case EACCES:
    case EPERM:
      throw DeviceError(texts::noPermission(path));
    case EISDIR:
      throw DeviceError(texts::isFolder(path));
    default:
      throw DeviceError(texts::cannotOpen(path, error));
  }
}

void checkKind(const std::string& path, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) throw DeviceError(texts::isFolder(path));
  if (!S_ISREG(info.st_mode)) throw DeviceError(texts::notRegularFile(path));
}

}  // namespace

FileDescriptor openAudioFile(const std::string& path) {
  if (path.empty()) throw DeviceError(texts::noFileName());
  // Looking before opening keeps us from opening device nodes at all; the
  // second look on the descriptor catches a file swapped in between.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) failWith(path, errno);
  checkKind(path, info);
  // O_NONBLOCK keeps a FIFO swapped in after the stat from holding up the open until a writer
  // comes.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) failWith(path, errno);
  // From here on a throw closes the descriptor through fd's destructor.
  if (::fstat(fd.get(), &info) != 0) failWith(path, errno);
  checkKind(path, info);
  if (info.st_size == 0) throw DeviceError(texts::isEmpty(path));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

}  // namespace media
