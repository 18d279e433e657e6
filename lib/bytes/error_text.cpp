#include "error_text.h"

#include <cstring>

std::string ErrorText(int error) {
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe): the programs read on one thread
}
