// The POSIX side of the platform layer (see platform.h).
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Files past 2 GiB: a WAVE file holds up to 4 GiB. 32-bit systems give 64-bit offsets only
// with _FILE_OFFSET_BITS=64, which the build sets for every target.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64 (64-bit file offsets)");

namespace platform {

bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }

// Unbuffered files.

namespace {

// No single transfer of ours comes near this; it keeps every count within the system's limits.
constexpr std::size_t kMaxTransfer = 1 << 30;

// open(2) with `flags`, again for as long as a signal interrupts it; a file it creates gets the
// usual 0666 less the umask.
int OpenRetrying(const std::string& path, int flags) {
  int fd = -1;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

RawFile OpenRawForReading(const std::string& path) { return OpenRetrying(path, O_RDONLY); }

RawFile CreateRaw(const std::string& path) {
  return OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC);
}

RawFile CreateRawNew(const std::string& path) {
  return OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL);
}

std::int64_t ReadRaw(RawFile file, void* destination, std::size_t count) {
  ssize_t n = -1;
  do {
    n = read(file, destination, std::min(count, kMaxTransfer));
  } while (n < 0 && errno == EINTR);
  return n;
}

std::int64_t WriteRaw(RawFile file, const void* source, std::size_t count) {
  ssize_t n = -1;
  do {
    n = write(file, source, std::min(count, kMaxTransfer));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool SeekRaw(RawFile file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return lseek(file, static_cast<off_t>(offset), SEEK_SET) != -1;
}

bool SeekRawForward(RawFile file, std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return lseek(file, static_cast<off_t>(count), SEEK_CUR) != -1;
}

bool TruncateRaw(RawFile file, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  int status = -1;
  do {
    status = ftruncate(file, static_cast<off_t>(length));
  } while (status != 0 && errno == EINTR);
  return status == 0;
}

// Not retried on EINTR: on Linux the descriptor is closed even then.
bool CloseRaw(RawFile file) { return close(file) == 0; }

std::int64_t CoarseMonotonicMillis() {
#ifdef CLOCK_MONOTONIC_COARSE
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  timespec now{};
  clock_gettime(kClock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? PathKind::kMissing : PathKind::kOther;
  if (stat(path.c_str(), &info) != 0) return PathKind::kOther;
  return S_ISREG(info.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int Main(int argc, char** argv, ProgramBody body) { return body(argc, argv); }

}  // namespace platform
