#include "unwrap.h"

#include <array>
#include <cstdio>
#include <string>

#include "carriage.h"
#include "console.h"
#include "file.h"
#include "pack_words.h"
#include "platform.h"
#include "progress.h"
#include "wave_reader.h"

int RunUnwrap(int argc, const char* const* argv) {
  if (argc != 2) {
    // Started without a name (an empty argv, which Linux turns into one empty string).
    const char* name = argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : "wavunwrap";
    std::printf("Usage: %s <file.wav>\n", name);
    std::printf("\t <file.wav.dts> will be produced in the same directory.\n");
    return kExitUsage;
  }
  const std::string input = argv[1];

  WaveReader reader;
  if (!reader.Open(input)) {
    std::printf("ERROR: unable to %s %s\n", reader.ReadFailed() ? "read" : "open", input.c_str());
    return kExitFailure;
  }

  const std::string output = input + ".dts";
  // A link named like the output (a symbolic or a hard one) may lead back to the input itself:
  // creating the output would then empty the WAVE file before its data was read.
  if (platform::SameFile(output, input)) {
    std::printf("ERROR: %s is the same file as %s\n", output.c_str(), input.c_str());
    reader.Close();
    return kExitFailure;
  }
  File out;
  if (!out.Open(output, File::Mode::kCreate)) {
    std::printf("ERROR: unable to create %s\n", output.c_str());
    reader.Close();
    return kExitFailure;
  }
  std::printf("Creating %s\n", output.c_str());
  PrintHeader(reader.Format());

  ResetPackWords();  // a stream of our own, whatever an earlier call in this process left
  constexpr int kBlockBytes = 2048;
  std::array<std::int16_t, kBlockBytes / 2> block;
  int status = kExitOk;
  // Blocks are taken where the file's buffer holds them whenever it can, which saves a copy.
  std::int16_t* samples = nullptr;
  int n = reader.ReadSamples(kBlockBytes, block.data(), samples);
  while (n > 0 && !out.Failed()) {
    const auto count = static_cast<std::size_t>(n / 2);
    carriage::SamplesFromLittleEndian(samples, count);
    PackWords(samples, count, out);
    if (n % 2 != 0) {
      // Only the odd last byte is lost; the whole samples before it were packed.
      std::printf("Bad nbread !\n");
      std::fflush(stdout);
      std::getchar();
      status = kExitFailure;
      break;
    }
    ShowProgress();
    n = reader.ReadSamples(kBlockBytes, block.data(), samples);
  }

  EndProgress();
  const bool written = out.Close();
  const bool readFailed = n < 0;
  reader.Close();
  if (!written) {
    std::printf("ERROR: unable to write %s\n", output.c_str());
    return kExitFailure;
  }
  if (readFailed) {
    std::printf("ERROR: unable to read %s\n", input.c_str());
    return kExitFailure;
  }
  return status;
}
