// The words for a system error code, for every layer that reports a failure of its source.
#pragma once

#include <string>

// The C library's words for `error` (an errno value): "No such file or directory". Safe to call
// from several threads at once.
std::string ErrorText(int error);
