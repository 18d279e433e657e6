/*
 * Runs RunWrap() through platform::Main(); the lambda lets its default size limit apply.
 */
#include "platform.h"
#include "wrap.h"

int main(int argc, char** argv) {
  return platform::Main(argc, argv,
                        [](int n, const char* const* args) { return RunWrap(n, args); });
}
