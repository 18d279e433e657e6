#include "platform.h"

#include <limits>
#include <vector>

#ifdef _WIN32
#include <atomic>

#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX  // or MSVC's windows.h makes macros of min and max, and breaks numeric_limits
#endif
#include <windows.h>

#include <shellapi.h>  // after windows.h, on which it builds
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <ctime>
#endif

#include <algorithm>
#include <cerrno>

namespace platform {

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

// The ordinary form of a path is limited to MAX_PATH (260) characters, a limit that Windows lifts
// only for programs and systems set up for it. The "\\?\" form of the full path has no such
// limit, so a path that needs it gets it; every other path keeps its ordinary form and meaning.
std::wstring WithoutLengthLimit(const std::wstring& path) {
  const std::wstring_view verbatim = LR"(\\?\)", unc = LR"(\\)", device = LR"(\\.\)";
  if (path.starts_with(verbatim)) return path;
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.size() < MAX_PATH || full.starts_with(device)) return path;
  // "\\server\share\..." becomes "\\?\UNC\server\share\...".
  if (full.starts_with(unc)) return std::wstring(verbatim) + L"UNC" + full.substr(1);
  return std::wstring(verbatim) + full;
}

}  // namespace

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

#else

bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }

#endif

// Unbuffered files.

namespace {

// No single transfer of ours comes near this; it keeps every count within the system's limits.
constexpr std::size_t kMaxTransfer = 1 << 30;

}  // namespace

#ifdef _WIN32

RawFile OpenRawForReading(const std::string& path) {
  return _wopen(WithoutLengthLimit(Widen(path)).c_str(), _O_RDONLY | _O_BINARY);
}

RawFile CreateRaw(const std::string& path) {
  return _wopen(WithoutLengthLimit(Widen(path)).c_str(),
                _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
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

// Program entry and file names (see platform.h).
namespace platform {

namespace {

// What a UTF-8 byte starts: the length of its sequence, the code point bits it holds, and the
// least code point the sequence may stand for. Anything less is an overlong form, which would
// give one name a second spelling.
struct Lead {
  std::size_t length;
  std::uint32_t bits;
  std::uint32_t least;
};

Lead ReadLead(unsigned char byte) {
  if (byte < 0x80) return {1, byte, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, byte & 0x1Fu, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, byte & 0x0Fu, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, byte & 0x07u, 0x10000};
  return {1, byte, 0x110000};  // a continuation byte, or one that starts nothing: never valid
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    const bool pairs = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                       text[i + 1] <= 0xDFFF;
    if (pairs) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // a lone surrogate too
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string utf16;
  utf16.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [length, bits, least] = ReadLead(static_cast<unsigned char>(text[i]));
    std::uint32_t c = bits;
    bool valid = i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3Fu);
    }
    if (!valid || c < least || c > 0x10FFFF) {
      utf16 += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      utf16 += static_cast<char16_t>(c);
    }
    i += length;
  }
  return utf16;
}

#ifdef _WIN32

namespace {

// The console's own output code page while we show UTF-8 on it; 0 when we did not change it.
// Atomic because a Ctrl+C handler runs on a thread of its own.
std::atomic<UINT> consoleCodePage{0};

void RestoreConsole() {
  const UINT codePage = consoleCodePage.exchange(0);
  if (codePage != 0) SetConsoleOutputCP(codePage);
}

// Ctrl+C or a closed window: the console is shared with the shell that started us, so it gets
// its code page back before the default handler ends the process.
BOOL WINAPI OnConsoleBreak(DWORD) {
  RestoreConsole();
  return FALSE;
}

}  // namespace

int Main(int argc, char** argv, ProgramBody body) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) {
      const std::wstring_view argument = wide[i];
      arguments.push_back(Utf8FromUtf16(std::u16string(argument.begin(), argument.end())));
    }
    LocalFree(wide);
  } else {
    arguments.assign(argv, argv + argc);  // out of memory: the narrow ones are all there is
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);

  // In its default text mode the C runtime writes "\r\n" for every "\n". Binary mode keeps the
  // output byte for byte what the programs print on every system; a console moves to the start
  // of the next line on "\n" alone, and the spinner's "\r" passes either way.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);

  // Names are printed in UTF-8. A redirected standard output simply receives the bytes; a
  // console shows them as characters only in code page 65001, and only when each character
  // reaches it whole. A C runtime may write an unbuffered stream a byte at a time (Wine's does),
  // and every byte of a split sequence then shows as a replacement character of its own. A
  // buffer that holds the longest message (a command line has at most 32767 UTF-16 units, at
  // most 98301 bytes of UTF-8) hands the console whole characters at every flush: at each
  // spinner update, which flushes on a console, before the wait for Enter, and at the end.
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0) {
    std::setvbuf(stdout, nullptr, _IOFBF, 128 * 1024);
    const UINT own = GetConsoleOutputCP();
    if (own != CP_UTF8 && own != 0) {
      SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
      consoleCodePage = own;
      SetConsoleOutputCP(CP_UTF8);
    }
  }

  const int status = body(static_cast<int>(arguments.size()), pointers.data());
  std::fflush(stdout);
  RestoreConsole();
  return status;
}

#else

int Main(int argc, char** argv, ProgramBody body) { return body(argc, argv); }

#endif

}  // namespace platform
