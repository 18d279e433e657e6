#include "error_text.h"

#include <array>
#include <cstring>

namespace {

// strerror() shares one buffer between threads (and dtscd examines files on several); the
// reentrant form is the GNU one, which returns the text, or the POSIX one, which fills the
// buffer: whichever the C library declares, one of these takes its result.
[[maybe_unused]] const char* TextOf(int /*result*/, const char* buffer) { return buffer; }
[[maybe_unused]] const char* TextOf(const char* result, const char* /*buffer*/) { return result; }

}  // namespace

std::string ErrorText(int error) {
  std::array<char, 256> buffer{};
#ifdef _WIN32
  strerror_s(buffer.data(), buffer.size(), error);
  return buffer.data();
#else
  return TextOf(strerror_r(error, buffer.data(), buffer.size()), buffer.data());
#endif
}
