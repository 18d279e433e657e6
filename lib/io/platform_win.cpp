// The Windows side of the platform layer (see platform.h).
// It stays one file past 400 lines: it holds every call of this system that the programs make,
// and platform_posix.cpp holds the same for POSIX systems (one file a system, not #ifdefs
// interleaved).
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX  // or MSVC's windows.h makes macros of min and max, and breaks numeric_limits
#endif
#include <windows.h>

#include <shellapi.h>  // after windows.h, on which it builds
#include <sys/stat.h>

#include "platform_internal.h"

namespace platform {

namespace {

// Bytes in the ANSI code page, as CreateFileA reads them.
std::u16string FromAnsi(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (units <= 0) return std::u16string(bytes.size(), u'\uFFFD');
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
  return std::u16string(wide.begin(), wide.end());
}

std::u16string Utf16Path(const std::string& path) { return WidenPath(path, FromAnsi); }

std::wstring Widen(const std::string& path) {
  const std::u16string wide = Utf16Path(path);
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

std::string NameInUtf8(const std::string& path) { return Utf8FromUtf16(Utf16Path(path)); }

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void RaiseOpenFileLimit() {}
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::uint64_t PlainFileSize(RawFile file) {
  struct _stat64 status {};
  if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFREG) == 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// UTF-16 units a console is handed at a time: older consoles take no more than some 32 KiB in
// one call.
constexpr std::size_t kConsoleUnits = 8192;

}  // namespace

// A console shows what it is written as characters of its output code page, each write on its
// own: UTF-8 reads as UTF-8 only in code page 65001 (which Main() sets), and only where each
// character reaches it in one write; the C runtime writes an unbuffered stream a byte at a time
// (MinGW's printf does, and Wine's fputs), and each byte of a split character then shows as a
// character of its own (under Wine, U+FFFD). WriteConsoleW takes characters, whole, whatever the
// code page.
void WriteStandardError(std::string_view text) {
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode) == 0) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  // What stands before it on the console goes first: anything written to standard error
  // otherwise, and standard output's buffer, where it is the same console.
  std::fflush(stderr);
  if (IsConsole(STD_OUTPUT_HANDLE)) std::fflush(stdout);
  const std::u16string wide = Utf16FromUtf8(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t count = std::min(wide.size() - done, kConsoleUnits);
    // A pair of surrogates goes in one call.
    if (done + count < wide.size() && wide[done + count - 1] >= 0xD800 &&
        wide[done + count - 1] <= 0xDBFF) {
      --count;
    }
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr) ==
            0 ||
        written == 0) {
      // A console that takes no characters may take bytes.
      if (done == 0) std::fwrite(text.data(), 1, text.size(), stderr);
      return;
    }
    done += written;
  }
}

// Unbuffered files.

namespace {

// No single transfer of ours comes near this; it keeps every count within the system's limits.
constexpr std::size_t kMaxTransfer = 1 << 30;

}  // namespace

RawFile OpenRawForReading(const std::string& path) {
  return _wopen(WithoutLengthLimit(Widen(path)).c_str(), _O_RDONLY | _O_BINARY);
}

RawFile DuplicateStandardInput() {
  const int file = _dup(_fileno(stdin));
  if (file != -1) _setmode(file, _O_BINARY);
  return file;
}
RawFile DuplicateStandardOutput() {
  std::fflush(stdout);
  const int file = _dup(_fileno(stdout));
  if (file != -1) _setmode(file, _O_BINARY);
  return file;
}

// An anonymous pipe's size is fixed when it is made, by whoever made it.
std::size_t WidenPipe(RawFile /*file*/, std::size_t /*wanted*/) { return 0; }

RawFile CreateRaw(const std::string& path) {
  return _wopen(WithoutLengthLimit(Widen(path)).c_str(),
                _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

RawFile CreateRawNew(const std::string& path) {
  return _wopen(WithoutLengthLimit(Widen(path)).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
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

bool TruncateRaw(RawFile file, std::uint64_t length) {
  // Through the handle: MinGW's _chsize_s comes down to _chsize, whose length is a 32-bit long.
  if (length > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
}

bool CloseRaw(RawFile file) { return _close(file) == 0; }

namespace {

// The volume and file index that identify an open file, whatever name or link led to it.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights are needed to read a file's identity, and FILE_FLAG_BACKUP_SEMANTICS lets
  // a directory be opened too; the share flags leave the file free for everyone else.
  const HANDLE handle = CreateFileW(WithoutLengthLimit(Widen(path)).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WithoutLengthLimit(Widen(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PathKind KindOfPath(const std::string& path) {
  // Asked before the system: "a*b" would only fail to be examined, and "con.dts" would be the
  // console, though neither is a name that a file could have.
  if (!WindowsNameFault(path).empty()) return PathKind::kInvalid;
  const DWORD attributes = GetFileAttributesW(WithoutLengthLimit(Widen(path)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_NAME) return PathKind::kInvalid;
    if (error == ERROR_FILENAME_EXCED_RANGE) {
      errno = ENAMETOOLONG;
      return PathKind::kBadName;
    }
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::kMissing
                                                                          : PathKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kOther;
  // A symbolic link counts as what it leads to, as on other systems.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!FileIdentity(path, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return PathKind::kOther;
    }
  }
  // Names such as NUL or COM1 lead to devices, whatever directory they stand in.
  const HANDLE handle = CreateFileW(WithoutLengthLimit(Widen(path)).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::kOther;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK ? PathKind::kFile : PathKind::kOther;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(WithoutLengthLimit(Widen(from)).c_str(), WithoutLengthLimit(Widen(to)).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WithoutLengthLimit(Widen(path)).c_str()) != 0;
}

// Hidden files: a file under a name of its own, marked for deletion from the moment it is made,
// so that the system removes it when its handle closes, however the program ends; only once it
// is whole is the mark taken back and the file renamed. (FILE_FLAG_DELETE_ON_CLOSE would do the
// same, but its mark cannot be taken back.)

namespace {

// errno for a Windows error, so that LastError() and ErrorText() tell it as they tell the errors
// of the C runtime's file calls.
void SetErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    default:
      errno = EIO;
      break;
  }
}

// What stands before the name in `path` (its directory, with the separator, or a drive's "C:"),
// and the name.
void SplitPath(const std::string& path, std::string& place, std::string& name) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  cut = cut == std::string::npos ? 0 : cut + 1;
  place = path.substr(0, cut);
  name = path.substr(cut);
}

// Marks the file for deletion when its last handle closes, or takes the mark back.
bool MarkForDeletion(HANDLE handle, bool doomed) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

bool CreateHidden(const std::string& path, std::string_view prefix, HiddenFile& hidden) {
  return CreateNamedHidden(path, prefix, internal::HiddenNameSeed(), hidden);
}

bool CreateNamedHidden(const std::string& path, std::string_view prefix, std::uint64_t seed,
                       HiddenFile& hidden) {
  HiddenFile made;
  std::string name;
  SplitPath(path, made.place, name);
  made.prefix = prefix;
  DWORD error = ERROR_FILE_EXISTS;
  for (int i = 0; i < internal::kHiddenNameTries; ++i) {
    std::string own = internal::HiddenName(prefix, seed + static_cast<std::uint64_t>(i));
    const std::wstring wide = WithoutLengthLimit(Widen(made.place + own));
    // DELETE access to mark it; others may read it, and rename it (MoveFileEx does, for us).
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      // A name that another run's file, marked for deletion, still holds refuses even to be
      // looked at; a directory that refuses us lets us see that the name is free.
      if (error == ERROR_ACCESS_DENIED &&
          GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES &&
          GetLastError() == ERROR_ACCESS_DENIED) {
        continue;
      }
      break;
    }
    if (!MarkForDeletion(handle, true)) {
      error = GetLastError();
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      break;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
      CloseHandle(handle);  // and the mark removes it
      errno = EMFILE;
      return false;
    }
    made.file = fd;
    made.name = std::move(own);
    hidden = std::move(made);
    return true;
  }
  SetErrnoFrom(error);
  return false;
}

// The mark taken back, the file outlives its handle: a program ended between this and the
// rename leaves it under its hidden name, as one ended inside NameHidden() always could.
bool KeepHidden(HiddenFile& hidden) {
  if (hidden.kept) return true;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(hidden.file));
  if (handle == INVALID_HANDLE_VALUE || !MarkForDeletion(handle, false)) {
    SetErrnoFrom(GetLastError());
    return false;
  }
  hidden.kept = true;
  return true;
}

bool NameHidden(HiddenFile& hidden, const std::string& path, bool replace) {
  const bool kept = hidden.kept;
  if (!KeepHidden(hidden)) return false;
  // Without MOVEFILE_REPLACE_EXISTING the rename refuses a taken name, in the same step.
  if (MoveFileExW(WithoutLengthLimit(Widen(hidden.place + hidden.name)).c_str(),
                  WithoutLengthLimit(Widen(path)).c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0) {
    hidden.name.clear();
    return true;
  }
  const DWORD error = GetLastError();
  // A file still open gets its mark back; a closed one is removed by ReleaseHidden().
  if (!kept) {
    MarkForDeletion(reinterpret_cast<HANDLE>(_get_osfhandle(hidden.file)), true);
    hidden.kept = false;
  }
  SetErrnoFrom(error);
  return false;
}

void ReleaseHidden(HiddenFile& hidden) {
  // The mark removed a file never named when its owner closed it; this is for one whose mark
  // was taken back, or could not be given back.
  if (!hidden.name.empty())
    DeleteFileW(WithoutLengthLimit(Widen(hidden.place + hidden.name)).c_str());
  hidden.name.clear();
  hidden.file = -1;
  hidden.kept = false;
}

bool SetAside(const HiddenFile& hidden, const std::string& path, OldFile& old) {
  old = {};
  const std::wstring wide = WithoutLengthLimit(Widen(path));
  const std::uint64_t seed = internal::HiddenNameSeed();
  for (int i = 0; i < internal::kHiddenNameTries; ++i) {
    std::string own = internal::HiddenName(hidden.prefix, seed + static_cast<std::uint64_t>(i));
    const std::wstring aside = WithoutLengthLimit(Widen(hidden.place + own));
    if (CreateHardLinkW(aside.c_str(), wide.c_str(), nullptr) != 0) {
      old.name = std::move(own);
      return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
    // FAT and exFAT have no hard links: the old file moves aside instead.
    if (MoveFileExW(wide.c_str(), aside.c_str(), 0) != 0) {
      old.name = std::move(own);
      old.moved = true;
      return true;
    }
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
    SetErrnoFrom(error);
    return false;
  }
  errno = EEXIST;
  return false;
}

bool PutBack(const HiddenFile& hidden, const std::string& path, OldFile& old) {
  if (MoveFileExW(WithoutLengthLimit(Widen(hidden.place + old.name)).c_str(),
                  WithoutLengthLimit(Widen(path)).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    SetErrnoFrom(GetLastError());
    return false;
  }
  old = {};
  return true;
}

void DropAside(const HiddenFile& hidden, OldFile& old) {
  if (!old.name.empty()) DeleteFileW(WithoutLengthLimit(Widen(hidden.place + old.name)).c_str());
  old = {};
}

// Windows has no signals to hold back: Ctrl+C, Ctrl+Break and a closed console reach a console
// program as calls of its handlers on a thread the system starts for them, while the program
// goes on, and the default handler ends the process at once. Holding them would take a handler
// that waits for the step to end, in a race with a system that ends a closed console's programs
// after a few seconds whatever they do; a program stopped so leaves only files still marked for
// deletion, which the system removes, and names already given.
InterruptsHeld::InterruptsHeld() = default;
InterruptsHeld::~InterruptsHeld() = default;

std::int64_t CoarseMonotonicMillis() { return static_cast<std::int64_t>(GetTickCount64()); }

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
  // The same for diagnostics (dtscd writes them to standard error; the other two never do).
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);

  // Names are printed in UTF-8. A redirected stream simply receives the bytes. A console shows
  // bytes as characters of its output code page, UTF-8 only in code page 65001, and only where
  // each character reaches it in one write. Standard output gets a buffer that holds the longest
  // message (a command line has at most 32767 UTF-16 units, at most 98301 bytes of UTF-8), and so
  // hands a console whole characters at every flush: at each spinner update, which flushes on a
  // console, before the wait for Enter, before a message to the same console, and at the end.
  // Standard error is written through WriteStandardError(), which hands a console characters in
  // place of bytes; the code page is set wherever either stream is a console all the same, for
  // anything else that reaches one as bytes.
  const bool outputConsole = IsConsole(STD_OUTPUT_HANDLE);
  if (outputConsole) std::setvbuf(stdout, nullptr, _IOFBF, 128 * 1024);
  if (outputConsole || IsConsole(STD_ERROR_HANDLE)) {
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

}  // namespace platform
