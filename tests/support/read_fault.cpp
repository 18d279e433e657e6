// A read fault for test copies of the programs, linked in with -Wl,--wrap=read so that every
// read(2) of the program's own code comes here first: with WAVWRAP_READ_FAULT_AFTER=N in the
// environment, the files it opens give N bytes in all and then fail with EIO, as a disk that
// goes bad under a file does. Standard input, output and error are left alone (the wait for
// Enter reads standard input). Without the variable every read goes straight through.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <sys/types.h>

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's names
extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);

namespace {

// The limit, or -1 for none; read once, before the first read.
std::int64_t Limit() {
  const char* text = std::getenv("WAVWRAP_READ_FAULT_AFTER");  // NOLINT(concurrency-mt-unsafe)
  return text != nullptr ? std::strtoll(text, nullptr, 10) : -1;
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  static const std::int64_t limit = Limit();
  static std::int64_t given = 0;  // by every file together: the programs read one at a time
  if (fd <= 2 || limit < 0) return __real_read(fd, buffer, count);
  if (given >= limit) {
    errno = EIO;
    return -1;
  }
  const auto allowed = static_cast<size_t>(
      std::min<std::int64_t>(limit - given, std::numeric_limits<ssize_t>::max()));
  const ssize_t n = __real_read(fd, buffer, std::min(count, allowed));
  if (n > 0) given += n;
  return n;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
