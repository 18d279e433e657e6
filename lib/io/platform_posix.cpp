// The POSIX side of the platform layer (see platform.h).
// It stays one file past 400 lines: it holds every call of this system that the programs make,
// and platform_win.cpp holds the same for Windows (one file a system, not #ifdefs interleaved).
#include "platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform_internal.h"

// Files past 2 GiB: a WAVE file holds up to 4 GiB. 32-bit systems give 64-bit offsets only
// with _FILE_OFFSET_BITS=64, which the build sets for every target.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64 (64-bit file offsets)");

namespace platform {

std::string NameInUtf8(const std::string& path) { return path; }

bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }

void RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // An unlimited hard limit is no number the kernel takes (Linux: at most fs.nr_open, 2^20 by
  // default): the most a run of ours could use is asked for instead.
  constexpr rlim_t kEnough = rlim_t{1} << 20;
  limit.rlim_cur = std::min(limit.rlim_max, kEnough);
  setrlimit(RLIMIT_NOFILE, &limit);
}
bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

std::uint64_t PlainFileSize(RawFile file) {
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// Unbuffered: one write.
void WriteStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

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

RawFile DuplicateStandardInput() { return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); }
RawFile DuplicateStandardOutput() { return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0); }

std::size_t WidenPipe(RawFile file, std::size_t wanted) {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  // F_GETPIPE_SZ fails on anything but a pipe, which spares a stat of every file.
  const int held = fcntl(file, F_GETPIPE_SZ);
  if (held < 0) return 0;
  const auto now = static_cast<std::size_t>(held);
  // The system refuses a size past its limit (EPERM) rather than giving what it can: half of the
  // size asked each time, down to what the pipe holds already, finds the largest it allows.
  wanted = std::min<std::size_t>(wanted, std::numeric_limits<int>::max());
  for (std::size_t size = wanted; size > now; size /= 2) {
    const int got = fcntl(file, F_SETPIPE_SZ, static_cast<int>(size));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EPERM) break;
  }
  return now;
#else
  (void)file;
  (void)wanted;
  return 0;
#endif
}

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
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENAMETOOLONG) return PathKind::kBadName;
    return errno == ENOENT ? PathKind::kMissing : PathKind::kOther;
  }
  if (stat(path.c_str(), &info) != 0) return PathKind::kOther;
  return S_ISREG(info.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// Hidden files.

namespace {

// The signals that end a program which the user or its reader stopped, or that passed the
// limit on the size of a file (ulimit -f).
constexpr std::array<int, 5> kInterrupts = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// The own names of the hidden files the run holds, for the signal handler: each the directory's
// descriptor and the short name in it, so that removing it takes nothing but unlinkat, which a
// signal handler may call, and no path of any length. A fixed table, since a handler may not
// allocate; process-wide, as signals are. An entry is filled while the signals are held, and
// its flag set last and cleared first, as an atomic, so that a handler that runs on another
// thread (where they are not held) never reads half an entry.
struct HeldName {
  std::atomic<int> held{0};
  int directory = 0;  // read only while `held`
  std::array<char, 64> name{};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may read it");
std::array<HeldName, kMaxHiddenNames> heldNames;

// Steps held against the interrupting signals (InterruptsHeld) on every thread.
std::atomic<int> stepsHeld{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

extern "C" void RemoveHiddenAndEnd(int signal) {
  const int error = errno;
  // Taken by a thread that holds no step while another names its outputs: the names are all
  // given, or all taken back, before any goes.
  while (stepsHeld.load(std::memory_order_acquire) > 0) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  for (HeldName& entry : heldNames) {
    if (entry.held.load(std::memory_order_acquire) != 0) {
      unlinkat(entry.directory, entry.name.data(), 0);
    }
  }
  // Then the signal ends the program as it would have without us, with its own status: blocked
  // while this handler runs, it arrives once the handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
  errno = error;
}

// Installed with each hidden name, where a signal still has its default action, and then kept:
// a signal that finds no name held ends the program just as before. A signal that is ignored
// (nohup) stays ignored, and one that another part of the program handles is left to it.
void CatchInterrupts() {
  for (const int signal : kInterrupts) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveHiddenAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kInterrupts) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

// Records a hidden name for the handler; call with the signals held. False (EMFILE) when the
// table is full.
bool HoldName(int directory, const std::string& name) {
  for (HeldName& entry : heldNames) {
    if (entry.held.load(std::memory_order_relaxed) != 0) continue;
    const std::size_t length = std::min(name.size(), entry.name.size() - 1);
    std::memcpy(entry.name.data(), name.data(), length);
    entry.name[length] = '\0';
    entry.directory = directory;
    entry.held.store(1, std::memory_order_release);
    return true;
  }
  errno = EMFILE;
  return false;
}

// Takes a name out of the record, once it is gone or given; call with the signals held.
void DropName(int directory, const std::string& name) {
  for (HeldName& entry : heldNames) {
    if (entry.held.load(std::memory_order_relaxed) != 0 && entry.directory == directory &&
        name == entry.name.data()) {
      entry.held.store(0, std::memory_order_release);
      return;
    }
  }
}

// What stands before the name in `path`, its directory ("dir/", "/", or "" for the current
// one), and the name.
void SplitPath(const std::string& path, std::string& place, std::string& name) {
  const std::size_t cut = path.rfind('/') + 1;  // 0 without a slash
  place = path.substr(0, cut);
  name = path.substr(cut);
}

// The directory to make and name files in. O_PATH where there is one: creating a file there takes
// the right to write and search it, not to list it.
int OpenDirectory(const std::string& place) {
#ifdef O_PATH
  constexpr int kFlags = O_PATH | O_DIRECTORY;
#else
  constexpr int kFlags = O_RDONLY | O_DIRECTORY;
#endif
  return OpenRetrying(place.empty() ? "." : place, kFlags);
}

void CloseKeepingError(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// Gives a file without a name (O_TMPFILE) the name `name`; fails with EEXIST where one stands.
bool LinkUnnamed(const HiddenFile& hidden, const std::string& name) {
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", hidden.file);
  if (linkat(AT_FDCWD, self.data(), hidden.directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
#ifdef AT_EMPTY_PATH
  // Without /proc, the descriptor itself; the system allows that to privileged programs only.
  if (errno == ENOENT) {
    const int error = errno;
    if (linkat(hidden.file, "", hidden.directory, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    errno = error;
  }
#endif
  return false;
}

// Renames `from` to `to` in `directory`, failing with EEXIST where something stands under `to`.
bool RenameNoReplace(int directory, const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, directory, from.c_str(), directory, to.c_str(), kNoReplace) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;  // EEXIST among them
#endif
  // Where the file system cannot do that: a link, which refuses a taken name as well, then the
  // hidden name goes.
  if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) return false;
  unlinkat(directory, from.c_str(), 0);
  return true;
}

}  // namespace

// Held while a name is made or given and the handler's record changes with it, too, so that no
// signal falls between the two.
InterruptsHeld::InterruptsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof(old_), "room for the mask");
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupts) sigaddset(&set, signal);
  sigset_t old;
  sigemptyset(&old);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  std::memcpy(old_.data(), &old, sizeof(old));
  stepsHeld.fetch_add(1, std::memory_order_acq_rel);
}

InterruptsHeld::~InterruptsHeld() {
  const int error = errno;
  stepsHeld.fetch_sub(1, std::memory_order_acq_rel);
  sigset_t old;
  std::memcpy(&old, old_.data(), sizeof(old));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
}

bool CreateHidden(const std::string& path, std::string_view prefix, HiddenFile& hidden) {
#ifdef O_TMPFILE
  HiddenFile made;
  std::string name;
  SplitPath(path, made.place, name);
  made.directory = OpenDirectory(made.place);
  if (made.directory < 0) return false;
  int fd = -1;
  do {
    fd = openat(made.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    made.file = fd;
    made.prefix = prefix;
    hidden = std::move(made);
    return true;
  }
  CloseKeepingError(made.directory);
  // What a file system without such files, or a kernel without them, answers.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
  return CreateNamedHidden(path, prefix, internal::HiddenNameSeed(), hidden);
}

bool CreateNamedHidden(const std::string& path, std::string_view prefix, std::uint64_t seed,
                       HiddenFile& hidden) {
  HiddenFile made;
  std::string name;
  SplitPath(path, made.place, name);
  made.directory = OpenDirectory(made.place);
  if (made.directory < 0) return false;
  made.prefix = prefix;
  CatchInterrupts();
  for (int i = 0; i < internal::kHiddenNameTries; ++i) {
    std::string own = internal::HiddenName(prefix, seed + static_cast<std::uint64_t>(i));
    const InterruptsHeld held;
    int fd = -1;
    do {
      fd = openat(made.directory, own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (!HoldName(made.directory, own)) {
        const int error = errno;
        unlinkat(made.directory, own.c_str(), 0);
        close(fd);
        errno = error;
        break;
      }
      made.file = fd;
      made.name = std::move(own);
      hidden = std::move(made);
      return true;
    }
    if (errno != EEXIST) break;
  }
  CloseKeepingError(made.directory);
  return false;
}

bool KeepHidden(HiddenFile& hidden) {
  if (hidden.name.empty()) {
    CatchInterrupts();
    const std::uint64_t seed = internal::HiddenNameSeed();
    for (int i = 0; i < internal::kHiddenNameTries && hidden.name.empty(); ++i) {
      std::string own = internal::HiddenName(hidden.prefix, seed + static_cast<std::uint64_t>(i));
      const InterruptsHeld held;
      if (LinkUnnamed(hidden, own)) {
        if (!HoldName(hidden.directory, own)) {
          const int error = errno;
          unlinkat(hidden.directory, own.c_str(), 0);
          errno = error;
          return false;
        }
        hidden.name = std::move(own);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (hidden.name.empty()) return false;
  }
  hidden.kept = true;
  return true;
}

bool NameHidden(HiddenFile& hidden, const std::string& path, bool replace) {
  std::string place;
  std::string name;
  SplitPath(path, place, name);
  if (hidden.name.empty()) {
    if (!replace) return LinkUnnamed(hidden, name);
    // A link never replaces: the file gets a hidden name first, which then replaces the output's
    // name in one rename.
    if (!KeepHidden(hidden)) return false;
  }
  const InterruptsHeld held;
  const bool named =
      replace ? renameat(hidden.directory, hidden.name.c_str(), hidden.directory, name.c_str()) == 0
              : RenameNoReplace(hidden.directory, hidden.name, name);
  if (named) {
    DropName(hidden.directory, hidden.name);
    hidden.name.clear();
  }
  return named;
}

void ReleaseHidden(HiddenFile& hidden) {
  if (!hidden.name.empty()) {
    const InterruptsHeld held;
    unlinkat(hidden.directory, hidden.name.c_str(), 0);
    DropName(hidden.directory, hidden.name);
    hidden.name.clear();
  }
  if (hidden.directory >= 0) CloseKeepingError(hidden.directory);
  hidden.directory = -1;
  hidden.file = -1;
  hidden.kept = false;
}

namespace {

// What a file system without hard links answers a link: FAT and exFAT EPERM, others their own.
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

}  // namespace

bool SetAside(const HiddenFile& hidden, const std::string& path, OldFile& old) {
  std::string place;
  std::string name;
  SplitPath(path, place, name);
  old = {};
  const std::uint64_t seed = internal::HiddenNameSeed();
  for (int i = 0; i < internal::kHiddenNameTries; ++i) {
    std::string own = internal::HiddenName(hidden.prefix, seed + static_cast<std::uint64_t>(i));
    if (linkat(hidden.directory, name.c_str(), hidden.directory, own.c_str(), 0) == 0) {
      old.name = std::move(own);
      return true;
    }
    if (errno == ENOENT) return true;  // nothing stands there
    if (errno == EEXIST) continue;
    if (!NoHardLinks(errno)) return false;
    if (RenameNoReplace(hidden.directory, name, own)) {
      old.name = std::move(own);
      old.moved = true;
      return true;
    }
    if (errno == ENOENT) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool PutBack(const HiddenFile& hidden, const std::string& path, OldFile& old) {
  std::string place;
  std::string name;
  SplitPath(path, place, name);
  if (renameat(hidden.directory, old.name.c_str(), hidden.directory, name.c_str()) != 0) {
    return false;
  }
  old = {};
  return true;
}

void DropAside(const HiddenFile& hidden, OldFile& old) {
  if (!old.name.empty()) unlinkat(hidden.directory, old.name.c_str(), 0);
  old = {};
}

int Main(int argc, char** argv, ProgramBody body) { return body(argc, argv); }

}  // namespace platform
