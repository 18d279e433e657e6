// Where the folders of a path end, as this system reads a path: on Windows a \ separates them as
// / does; elsewhere only /, and a \ is one more byte of a name ('AC\DC.cue' is a file of its
// own, and 'out\' a directory of that name). A name a sheet gives is another matter: written on
// Windows, it is tried with / for each \ as well (see sheet_input.h).
#pragma once

#include <cstddef>
#include <string_view>

#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "/\\";
#else
inline constexpr std::string_view kFolderSeparators = "/";
#endif

// The last separator of `path`, or npos where it has none.
inline std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of(kFolderSeparators);
}

// Whether `path` ends in a separator ("out/"; on Windows "out\" too).
inline bool EndsInSeparator(std::string_view path) {
  return !path.empty() && kFolderSeparators.find(path.back()) != std::string_view::npos;
}
