/*
 * Runs RunUnwrap through platform::Main, whose result is the exit status.
 */
#include "platform.h"
#include "unwrap.h"

int main(int argc, char** argv) {
  return platform::Main(argc, argv,
                        [](int n, const char* const* args) { return RunUnwrap(n, args); });
}
