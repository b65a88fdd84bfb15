// Times what opening a long file costs on the device (open until ready with
// its exact length) against reading the file once, and against libmpg123's
// own scan with its own reader, in one process on a warm page cache.
//
//   open_bench REPEATS FILE...
//   open_bench --cold REPEATS FILE...
// prints one line per measurement: FILE <tab> what <tab> milliseconds <tab> result
//   read   one pass of read() with a 1 MiB buffer (result: bytes)
//   open   makeBackend(Null)->open(FILE) and lengthMs() (result: ms)
//   cpu    the CPU time of that open, all threads, in ms (result: ms)
//   scan   mpg123_open + mpg123_scan + mpg123_length, MP3 only (result: samples)
// With --cold each open starts with the file's pages dropped from the page
// cache (its own pages only: the rest of the machine keeps its cache), and
// only open and cpu are measured.
#include <fcntl.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/Backends.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long long ReadOnce(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<char> buffer(1 << 20);
  long long total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
  ::close(fd);
  return total;
}

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

long long ScanWithOwnReader(const std::string& path) {
  std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, nullptr));
  if (!handle) return -1;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) return -1;
  if (mpg123_scan(handle.get()) != MPG123_OK) return -1;
  return static_cast<long long>(mpg123_length(handle.get()));
}

double CpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool DropFromCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return done;
}

bool IsMp3(const std::string& path) {
  return path.size() > 4 && (path.compare(path.size() - 4, 4, ".mp3") == 0 ||
                             path.compare(path.size() - 4, 4, ".MP3") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool cold = argc > 1 && std::string(argv[1]) == "--cold";
  if (cold) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: open_bench [--cold] REPEATS FILE...\n");
    return 2;
  }
  const int repeats = std::atoi(argv[1]);
  mpg123_init();
  auto backend = media::makeBackend(media::OutputKind::Null);
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    if (ReadOnce(path) < 0) {
      std::fprintf(stderr, "open_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    for (int r = 0; r < repeats; ++r) {
      auto start = Clock::now();
      if (cold) {
        if (!DropFromCache(path))
          std::fprintf(stderr, "open_bench: cannot drop %s\n", path.c_str());
      } else {
        const long long bytes = ReadOnce(path);
        std::printf("%s\tread\t%.3f\t%lld\n", path.c_str(), MsSince(start), bytes);
      }

      try {
        const double cpuBefore = CpuMs();
        start = Clock::now();
        std::unique_ptr<media::Device> device = backend->open(path);
        const long long lengthMs = device->lengthMs();
        const double ms = MsSince(start);
        const double cpu = CpuMs() - cpuBefore;
        std::printf("%s\topen\t%.3f\t%lld\n", path.c_str(), ms, lengthMs);
        std::printf("%s\tcpu\t%.3f\t%.0f\n", path.c_str(), cpu, cpu);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "open_bench: %s: %s\n", path.c_str(), error.what());
        ++failures;
      }

      if (!cold && IsMp3(path)) {
        start = Clock::now();
        const long long samples = ScanWithOwnReader(path);
        std::printf("%s\tscan\t%.3f\t%lld\n", path.c_str(), MsSince(start), samples);
      }
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
