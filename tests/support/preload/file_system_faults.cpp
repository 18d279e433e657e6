// The faults of file systems that no test machine has on demand, for a program that a test
// starts with this library in LD_PRELOAD. Each is asked for in the program's environment:
//   WAVWRAP_FAULT_NO_TMPFILE=1     a file without a name (O_TMPFILE) cannot be made, with
//                                  EOPNOTSUPP, as on FUSE mounts, FAT and exFAT, CIFS
//   WAVWRAP_FAULT_NO_HARD_LINKS=1  every link fails with EPERM, as on FAT and exFAT
//   WAVWRAP_FAULT_LINK=K           the K-th link (link, linkat) fails with EIO
//   WAVWRAP_FAULT_RENAME=K         the K-th rename (rename, renameat, renameat2, and renameat2
//                                  through syscall) fails with EIO
//   WAVWRAP_FAULT_CLOSE=K          the close of the K-th file opened for writing closes it but
//                                  fails with EIO, as NFS reports a write that failed
//   WAVWRAP_FAULT_READ_AFTER=N     the first file opened for reading gives N bytes, then each
//                                  read of it fails with EIO, as a sector that fails once: a
//                                  second opening of it reads on
// Counts start at 1, over the whole run. Without any of them every call goes straight through.

// The C library's own names and signatures, with its reserved names, varargs and `long`:
// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg,cert-dcl50-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,google-runtime-int)

// The C library's own names are defined here, not those its headers turn them into (open into
// open64 with 64-bit offsets), nor its checking wrappers around them.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct Faults {
  bool noTmpfile = false;
  bool noHardLinks = false;
  std::int64_t link = 0;
  std::int64_t rename = 0;
  std::int64_t close = 0;
  std::int64_t readAfter = -1;  // none
};

std::int64_t Setting(const char* name) {
  const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read once, at the start
  return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}

const Faults& Asked() {
  static const Faults faults{
      Setting("WAVWRAP_FAULT_NO_TMPFILE") != 0,
      Setting("WAVWRAP_FAULT_NO_HARD_LINKS") != 0,
      Setting("WAVWRAP_FAULT_LINK"),
      Setting("WAVWRAP_FAULT_RENAME"),
      Setting("WAVWRAP_FAULT_CLOSE"),
      std::getenv("WAVWRAP_FAULT_READ_AFTER") != nullptr  // NOLINT(concurrency-mt-unsafe)
          ? Setting("WAVWRAP_FAULT_READ_AFTER")
          : -1};
  return faults;
}

// The next definition of `name`: the C library's.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::atomic<std::int64_t> links{0};
std::atomic<std::int64_t> renames{0};
std::atomic<std::int64_t> writers{0};
// For each descriptor open for writing, which of those files it is (from 1); 0 for the others.
constexpr int kDescriptors = 4096;
std::array<std::atomic<std::int64_t>, kDescriptors> writerNumber{};
// For each descriptor open for reading only, which of those files it is (from 1); 0 for the
// others. And the bytes the first of them gave.
std::atomic<std::int64_t> readers{0};
std::array<std::atomic<std::int64_t>, kDescriptors> readerNumber{};
std::atomic<std::int64_t> bytesRead{0};

bool IsTmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode argument, which the call has only when it creates a file.
mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || IsTmpfile(flags) ? va_arg(arguments, mode_t) : 0;
}

int Opened(int fd, int flags) {
  if (fd >= 0 && fd < kDescriptors && (flags & O_ACCMODE) != O_RDONLY) writerNumber[fd] = ++writers;
  if (fd >= 0 && fd < kDescriptors) {
    readerNumber[fd] = (flags & O_ACCMODE) == O_RDONLY ? ++readers : 0;
  }
  return fd;
}

bool Refused(int flags) {
  if (!IsTmpfile(flags) || !Asked().noTmpfile) return false;
  errno = EOPNOTSUPP;
  return true;
}

bool LinkFails() {
  const std::int64_t number = ++links;
  if (Asked().noHardLinks) {
    errno = EPERM;
    return true;
  }
  if (number != Asked().link) return false;
  errno = EIO;
  return true;
}

bool RenameFails() {
  if (++renames != Asked().rename) return false;
  errno = EIO;
  return true;
}

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

int OpenAtNext(const char* name, int directory, const char* path, int flags, mode_t mode) {
  if (Refused(flags)) return -1;
  return Opened(Next<OpenAt>(name)(directory, path, flags, mode), flags);
}

int OpenNext(const char* name, const char* path, int flags, mode_t mode) {
  if (Refused(flags)) return -1;
  return Opened(Next<Open>(name)(path, flags, mode), flags);
}

}  // namespace

extern "C" {

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtNext("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtNext("openat64", directory, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenNext("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenNext("open64", path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Asked().readAfter < 0 || fd < 0 || fd >= kDescriptors || readerNumber[fd] != 1) {
    return next(fd, buffer, count);
  }
  const std::int64_t left = Asked().readAfter - bytesRead;
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = next(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)));
  if (n > 0) bytesRead += n;
  return n;
}

int close(int fd) {
  if (fd >= 0 && fd < kDescriptors) readerNumber[fd] = 0;
  const std::int64_t number = fd >= 0 && fd < kDescriptors ? writerNumber[fd].exchange(0) : 0;
  const int closed = Next<int (*)(int)>("close")(fd);
  if (closed == 0 && number > 0 && number == Asked().close) {
    errno = EIO;
    return -1;
  }
  return closed;
}

int link(const char* from, const char* to) {
  if (LinkFails()) return -1;
  return Next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  if (LinkFails()) return -1;
  return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDirectory, from,
                                                                          toDirectory, to, flags);
}

int rename(const char* from, const char* to) {
  if (RenameFails()) return -1;
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (RenameFails()) return -1;
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDirectory, from,
                                                                       toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned flags) {
  if (RenameFails()) return -1;
  return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      fromDirectory, from, toDirectory, to, flags);
}

// A program may make renameat2 through syscall(2), where its C library has no wrapper. Every
// other call passes on with the six arguments that any system call takes at most.
long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  std::array<long, 6> a{};
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
#ifdef SYS_renameat2
  if (number == SYS_renameat2 && RenameFails()) return -1;
#endif
  return Next<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"

// NOLINTEND(cppcoreguidelines-pro-type-vararg,cert-dcl50-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,google-runtime-int)
