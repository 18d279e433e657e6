// The names that Windows gives no file, told on every system (the Windows build refuses them as
// outputs; see cli_dtscd_test.cpp for the program under Wine).
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

struct Case {
  std::string path;
  std::string fault;  // "" where Windows takes the name
};

TEST(WindowsNameFault, TheCharactersDevicesAndEndsWindowsRefuses) {
  const Case kCases[] = {
      // Names a file may have, in folders and on drives, in both separators.
      {"a.dts", ""},
      {"Caf\xC3\xA9 \xE2\x80\x93 \xC3\x91"
       "and\xC3\xBA.dts",
       ""},
      {R"(C:\Music\CD1\01 - Intro.dts)", ""},
      {"C:a.dts", ""},  // a on the current folder of drive C:
      {"out/", ""},
      {R"(out\)", ""},
      {"./a.dts", ""},
      {"..", ""},
      {"dir./a.dts", ""},  // a folder's dot is dropped, which leads to the same folder
      {R"(\\server\share\a.dts)", ""},
      {R"(\\?\C:\Music\a.dts)", ""},
      {R"(\\?\UNC\server\share\a.dts)", ""},
      {R"(\\.\pipe\x)", ""},  // the device namespace: the system's own rules
      {"console.dts", ""},
      {"com10.dts", ""},
      {"lpt.dts", ""},
      {"nul_.dts", ""},
      {"comx.dts", ""},
      // Characters no name may hold, in any part of the path.
      {"a*b.dts", "it holds '*'"},
      {"a?b.dts", "it holds '?'"},
      {"a<b.dts", "it holds '<'"},
      {"a>b.dts", "it holds '>'"},
      {"a|b.dts", "it holds '|'"},
      {"a\"b.dts", "it holds '\"'"},
      {"ab:c.dts", "it holds ':'"},  // a stream of the file "ab" on NTFS
      {R"(C:\a:b\c.dts)", "it holds ':'"},
      {R"(\\?\C:\x?\a.dts)", "it holds '?'"},
      {"what?/a.dts", "it holds '?'"},
      {"tab\there.dts", "it holds a control character"},
      {"\x1F.dts", "it holds a control character"},
      // Devices, in any case, with any extension, in any folder.
      {"CON", "CON names a device"},
      {"con.dts", "CON names a device"},
      {"Nul .tar.gz", "NUL names a device"},
      {"prn.", "PRN names a device"},
      {"out/aux.dts", "AUX names a device"},
      {R"(\\?\C:\com1)", "COM1 names a device"},
      {"COM0.x.dts", "COM0 names a device"},
      {"lpt9.dts", "LPT9 names a device"},
      {"LPT\xC2\xB9.dts", "LPT\xC2\xB9 names a device"},
      {"com\xC2\xB3", "COM\xC2\xB3 names a device"},
      {"conin$", "CONIN$ names a device"},
      {"CONOUT$.txt", "CONOUT$ names a device"},
      {"nul/a.dts", "NUL names a device"},
      // A last part that Windows would shorten.
      {"a.dts.", "it ends in a dot"},
      {"a.dts ", "it ends in a space"},
      {"out/...", "it ends in a dot"},
      {R"(\\?\C:\a.)", "it ends in a dot"},
  };
  for (const Case& c : kCases) EXPECT_EQ(platform::WindowsNameFault(c.path), c.fault) << c.path;
}

}  // namespace
