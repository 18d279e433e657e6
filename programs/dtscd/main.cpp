#include "dtscd.h"
#include "platform.h"

int main(int argc, char** argv) {
  return platform::Main(argc, argv,
                        [](int n, const char* const* args) { return RunDtscd(n, args); });
}
