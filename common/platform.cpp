#include "platform.h"

#include <limits>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

// For the unbuffered files.
#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#ifdef _WIN32
#include <sys/stat.h>
#else
#include <time.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::wstring wideMode = Widen(mode);
  return _wfopen(Widen(path).c_str(), wideMode.c_str());
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SeekForward(std::FILE* file, std::uint64_t count) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    return false;
  }
  if (count > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return _fseeki64(file, static_cast<__int64>(count), SEEK_CUR) == 0;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

#else

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool SeekForward(std::FILE* file, std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }

#endif

// Unbuffered files.

namespace {

// No single transfer of ours comes near this; it keeps every count within the system's limits.
constexpr std::size_t kMaxTransfer = 1 << 30;

}  // namespace

#ifdef _WIN32

RawFile OpenRawForReading(const std::string& path) {
  return _wopen(Widen(path).c_str(), _O_RDONLY | _O_BINARY);
}

RawFile CreateRaw(const std::string& path) {
  return _wopen(Widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}

std::int64_t ReadRaw(RawFile file, void* destination, std::size_t count) {
  return _read(file, destination, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

std::int64_t WriteRaw(RawFile file, const void* source, std::size_t count) {
  return _write(file, source, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

bool SeekRaw(RawFile file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return _lseeki64(file, static_cast<__int64>(offset), SEEK_SET) != -1;
}

bool SeekRawForward(RawFile file, std::uint64_t count) {
  // Seeking a pipe does not fail here; it only means nothing.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(file))) != FILE_TYPE_DISK) return false;
  if (count > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return _lseeki64(file, static_cast<__int64>(count), SEEK_CUR) != -1;
}

bool CloseRaw(RawFile file) { return _close(file) == 0; }

std::int64_t CoarseMonotonicMillis() { return static_cast<std::int64_t>(GetTickCount64()); }

#else

RawFile OpenRawForReading(const std::string& path) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

RawFile CreateRaw(const std::string& path) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

#endif

}  // namespace platform
