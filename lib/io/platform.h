// The few calls that differ between operating systems. Everything else in the project is
// standard C++; paths are plain byte strings here (UTF-8 on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// True when standard output is an interactive terminal, where the spinner must be flushed.
bool StdoutIsTerminal();
// True when standard error is an interactive terminal, where a line of progress may be shown.
bool StderrIsTerminal();

// Writes `text` (UTF-8: a whole message, or several) to standard error at once: its bytes, as
// printed, except to a Windows console, which is handed its characters (UTF-16, whatever the
// console's code page) after whatever standard output printed to the same console, so that both
// read as on a terminal elsewhere. Standard error stays unbuffered, so that whatever else writes
// to it goes out at once too; but only this hands a Windows console whole characters (see
// platform_win.cpp).
void WriteStandardError(std::string_view text);

// Unbuffered files, for File's large blocks: the system's descriptor without a stdio buffer in
// between, which would copy every byte once more. -1 stands for no file. Paths may be of any
// length the system allows.
using RawFile = int;

// Opens an existing file for reading. Returns -1 on failure.
RawFile OpenRawForReading(const std::string& path);
// Creates or empties a file for writing. Returns -1 on failure.
RawFile CreateRaw(const std::string& path);
// Creates a new file for writing. Returns -1 on failure, also when anything of that name exists
// already (a link to nothing included), so that nothing is ever emptied by mistake.
RawFile CreateRawNew(const std::string& path);
// The size of an open plain file; 0 for anything else (a pipe, a device) or when it cannot be
// told.
std::uint64_t PlainFileSize(RawFile file);
// One read of up to `count` bytes: the count read, 0 at the end of the file, -1 on an error.
std::int64_t ReadRaw(RawFile file, void* destination, std::size_t count);
// One write of up to `count` bytes: the count written (possibly fewer), -1 on an error.
std::int64_t WriteRaw(RawFile file, const void* source, std::size_t count);
// Moves to an absolute 64-bit offset. False on an error.
bool SeekRaw(RawFile file, std::uint64_t offset);
// Moves forward from the current position. False when the file cannot seek (a pipe, say).
bool SeekRawForward(RawFile file, std::uint64_t count);
// Cuts a file opened for writing to `length` bytes (which frees room, and so works on a full
// disk). The position afterwards is the system's choice: seek before the next write. False on
// an error.
bool TruncateRaw(RawFile file, std::uint64_t length);
// False when the system reports an error (for a file written to, data may then be lost).
bool CloseRaw(RawFile file);
// Standard input and output as files of their own (duplicates, in binary mode), which their
// owner closes without closing the program's own: "-" on a command line. -1 on failure.
RawFile DuplicateStandardInput();
RawFile DuplicateStandardOutput();
// Where `file` is a pipe, makes the pipe hold `wanted` bytes, or as many as the system allows
// below that (Linux: F_SETPIPE_SZ, up to /proc/sys/fs/pipe-max-size for all but root); never
// makes it smaller. A pipe of the system's default 64 KiB takes a 1 MiB write in sixteen turns
// of the two programs, each waking the other. Returns the bytes the pipe holds then, or 0 where
// `file` is no pipe or the system cannot say (other systems), leaving it as it was.
std::size_t WidenPipe(RawFile file, std::size_t wanted);

// True when both paths name one existing file (the same device and file, whatever links lead
// there). False when either does not exist or cannot be examined.
bool SameFile(const std::string& a, const std::string& b);

// What stands under a name.
enum class PathKind {
  kMissing,  // nothing at all
  kFile,     // a regular file, or a link to one
  kOther,    // a directory, a device, a FIFO, a link to nothing, or a name that cannot be examined
  kInvalid,  // a name the system does not take for a file (Windows: see WindowsNameFault())
  kBadName,  // a name the system refuses to look up (longer than it takes): LastError() says why
};
PathKind KindOfPath(const std::string& path);

// Why Windows would refuse `path` as the name of a file, or alter it, in the words a message
// gives after "is not a valid name on Windows": a character that no name may hold ("it holds
// '*'": < > : " | ? * and the control characters; ':' only in a drive, "C:"); a part that names a
// device whatever extension follows it ("CON names a device": CON, PRN, AUX, NUL, COM0 to COM9
// and LPT0 to LPT9, with the superscript digits 1 to 3 too, CONIN$, CONOUT$); or a last part
// ending in a dot or a space, which Windows drops, giving the file another name (a path that
// starts \\?\ keeps it, giving a file that few programs can open). Empty where Windows takes
// the name, and for a path that starts \\.\ (a device's own, where the system has rules of its
// own). Both / and \ separate the parts. Pure, and the same on every system, so that the tests
// see its rules anywhere; only the Windows side of KindOfPath() asks it.
std::string WindowsNameFault(std::string_view path);

// True when `path` is a directory (or a link to one).
bool IsDirectory(const std::string& path);

// Gives file `from` the name `to`, in one step, replacing what a file (or a link) of that name
// held: the name always leads to either the old or the new file. Both names must be in one
// directory. False on an error, with nothing renamed.
bool RenameReplacing(const std::string& from, const std::string& to);

// Removes the file `path`. False on an error.
bool RemoveFile(const std::string& path);

// A new file that is given its name only once it is whole, so that a run stopped at any moment
// leaves nothing behind under any name. On Linux it has no name at all until then (O_TMPFILE):
// whatever ends the program, SIGKILL included, the system takes it back. Where the file system
// cannot hold a file without a name (and on other systems) it stands under a short new name of
// its own, `prefix` and six letters and digits, never made from the output's name, so that a long
// output name still fits; a name that is taken, by a file left by a crash say, is passed over.
// Every such name the run holds, one for each of its files, is removed on SIGINT, SIGTERM,
// SIGHUP, SIGPIPE and SIGXFSZ before the signal ends the program as it would have without us
// (SIGKILL leaves them, to be passed over later); the handler's record of them is a fixed table
// (it may not allocate), so that at most kMaxHiddenNames are held at once. On Windows the file is
// marked to be deleted when its handle closes, which the system does at any end of the program,
// Ctrl+C and a closed console included.
struct HiddenFile {
  RawFile file = -1;       // open for writing; its owner closes it (File::Adopt takes it)
  RawFile directory = -1;  // the output's directory, held open (POSIX)
  std::string place;       // what stands before the output's name in its path ("dir/", "")
  std::string name;        // the file's own name there meanwhile, or "" when it has none
  std::string prefix;      // of its own names
  bool kept = false;       // KeepHidden() made it one that outlives its descriptor
};

// The hidden names a run may hold at once (POSIX): dtscd writes up to 100 files at once for a
// file (99 tracks and the hidden one before track 1), and with -j N, N files at once: enough for
// -j 80 of such files, beyond the cores of most machines. One more is refused with EMFILE, said
// as the failure of its file.
constexpr std::size_t kMaxHiddenNames = 8192;

// Raises the number of files the process may hold open to the most the system lets it (the soft
// limit to the hard one, POSIX), for runs that write many files at once: each output holds its
// file and its directory open until all of a file's outputs are named, so that -j 8 of albums of
// 99 tracks holds about 1600, past the 1024 that most systems allow by default. Nothing where it
// fails, and nothing on Windows, which sets no such limit.
void RaiseOpenFileLimit();

// Creates a hidden file in the directory of `path`. False on an error, with nothing created.
bool CreateHidden(const std::string& path, std::string_view prefix, HiddenFile& hidden);
// The same, always under a name of its own, tried from the one that `seed` spells on. (What
// CreateHidden falls back to, and does on Windows.)
bool CreateNamedHidden(const std::string& path, std::string_view prefix, std::uint64_t seed,
                       HiddenFile& hidden);
// Makes the hidden file one that outlives its descriptor, still hidden: a file without a name
// takes one of its own (removed on the signals as above); on Windows its mark for deletion is
// taken back. Its owner may then close it, and learn from the close whether every byte reached
// it (a file system may report a failed write only there: NFS does) before the file takes its
// name. False on an error, with the file as it was.
bool KeepHidden(HiddenFile& hidden);
// Gives the hidden file the name `path` (in the directory it was made for), in one step: with
// `replace`, replacing what a file (or link) of that name held; without it, only where nothing
// stands under that name, failing with EEXIST otherwise even when something appears meanwhile.
// A file without a name takes one of its own for the instant of a replacing rename (a link
// cannot replace), so only SIGKILL in that instant can leave a name behind. The file stays open,
// or closed once kept. False on an error, with the file still hidden.
bool NameHidden(HiddenFile& hidden, const std::string& path, bool replace);
// Ends the platform's part: removes the file's own name if it still has one (a file never named)
// and closes the directory. Call after its owner has closed the file.
void ReleaseHidden(HiddenFile& hidden);

// The file that stood under a name that a hidden file is to take, kept under a hidden name of
// its own beside it until the new file is in place, so that it can be given back.
struct OldFile {
  std::string name;    // its hidden name, or "" when nothing stood under the output's name
  bool moved = false;  // no hard links here: the output's name no longer leads to it
};
// Keeps what stands under `path` (the name that `hidden` is to take; a file, or a link) under a
// hidden name of its own as well, as a second hard link, so that the name still leads to it; where
// the file system has no hard links (FAT, exFAT), by moving it there, leaving the name to nothing
// until the new file takes it. True with `old.name` empty when nothing stands there. False on an
// error, with nothing changed. The hidden name is not removed on the signals: call it while they
// are held (InterruptsHeld), and give the name back or drop it before they are let go.
bool SetAside(const HiddenFile& hidden, const std::string& path, OldFile& old);
// Gives the old file back the name `path`, replacing whatever took it. False on an error, with
// the old file still under its hidden name.
bool PutBack(const HiddenFile& hidden, const std::string& path, OldFile& old);
// Removes the old file's hidden name: once the new file stands under the name, the old one goes.
void DropAside(const HiddenFile& hidden, OldFile& old);

// Holds back, for as long as it lives, the signals that stop a run (those that remove a hidden
// file's own name, above), so that a step of several calls, such as naming several outputs and
// taking them back on a failure, is never stopped halfway: a signal that arrives meanwhile takes
// effect once the step is done. Guards nest; each gives back the mask it found. On the calling
// thread the signals wait; one that another thread of the program takes meanwhile (a program
// that examines several files at a time has several) waits in the handler until every held step
// is done, so that a step is never stopped halfway on any thread. On Windows it holds nothing
// back (see platform_win.cpp for why).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  // The thread's signal mask as it was (a sigset_t), kept as bytes so that this header is the
  // same on every system.
  std::array<std::uint64_t, 16> old_{};
};

// The system's error code of the call that just failed (errno; on Windows the C runtime's errno,
// which its file calls set). Never 0: a failure that set none reads as an input/output error.
int LastError();
// The system's own words for an error code ("No such file or directory").
std::string ErrorText(int error);

// Milliseconds on a monotonic clock from an arbitrary start, only a few milliseconds fine but
// a third of the cost of the precise one: the spinner reads it after every batch.
std::int64_t CoarseMonotonicMillis();

}  // namespace platform

// Program entry and file names. Windows hands a program its command line in UTF-16, and the
// narrow argv its C runtime makes of it holds only what the ANSI code page can spell: a Greek or
// Japanese album title would arrive as question marks. So on Windows the arguments are taken
// from the UTF-16 command line and carried through the programs as UTF-8, and the file functions
// turn them back into UTF-16 (see WidenPath() for a name that is not UTF-8). On other systems
// paths stay plain bytes, untouched.
namespace platform {

using ProgramBody = int (*)(int argc, const char* const* argv);

// Runs a console program's body with its arguments and returns the body's exit status. On
// Windows the arguments are the UTF-16 command line in UTF-8; standard output carries exactly the
// bytes printed, as on every other system (no "\r" slipped in before "\n"); and a console is set
// to show UTF-8 while the body runs, then given back its own code page. Elsewhere `argc` and
// `argv` are passed on as they are.
int Main(int argc, char** argv, ProgramBody body);

// UTF-16 to UTF-8 and back, for Windows file names. Windows allows a name to hold a surrogate
// that is not part of a pair; such a surrogate is written as its own three-byte sequence (the
// "WTF-8" extension of UTF-8) and read back from it, so that every name survives the round trip.
// Bytes that are not UTF-8 are read as U+FFFD, one for each byte.
std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

// A path as the programs carry it, in UTF-16 as the Windows file functions take it: each part
// between separators (/ or \) that is UTF-8 (WTF-8) as above, and each that is not through
// `ansi`, which on Windows reads it in the ANSI code page, as the system's own calls for byte
// strings (CreateFileA) read it. Such a part is a name that a program of that code page wrote,
// the bytes of a FILE line of a sheet in a code page (older EAC), and stands after a folder that
// came in UTF-8: hence part by part. Pure, for the tests' sake.
std::u16string WidenPath(std::string_view path,
                         const std::function<std::u16string(std::string_view)>& ansi);

// The name that `path` opens, spelled in UTF-8 where names are characters (Windows: its parts that
// are not UTF-8 read in the ANSI code page, as the file functions read them, and made UTF-8);
// elsewhere, where a name is its bytes, `path` as it is. For a name found under a sheet's own
// bytes, so that messages and reports name it as the system shows it.
std::string NameInUtf8(const std::string& path);

}  // namespace platform
