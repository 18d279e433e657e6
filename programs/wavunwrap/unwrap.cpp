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

  File in;
  WaveReader reader;
  if (!in.Open(input, File::Mode::kRead) || !reader.Open(in)) {
    std::printf("ERROR: unable to %s %s\n", in.Failed() ? "read" : "open", input.c_str());
    return kExitFailure;
  }

  const std::string output = input + ".dts";
  // A link named like the output (a symbolic or a hard one) may lead back to the input itself:
  // creating the output would then empty the WAVE file before its data was read.
  if (platform::SameFile(output, input)) {
    std::printf("ERROR: %s is the same file as %s\n", output.c_str(), input.c_str());
    return kExitFailure;
  }
  File out;
  if (!out.Open(output, File::Mode::kCreate)) {
    std::printf("ERROR: unable to create %s\n", output.c_str());
    return kExitFailure;
  }
  std::printf("Creating %s\n", output.c_str());
  PrintHeader(reader.Format());

  WordPacker packer;  // a stream of its own, starting on a byte boundary
  Spinner spinner;
  constexpr std::size_t kBlockBytes = 2048;
  std::array<std::int16_t, kBlockBytes / 2> block;
  int status = kExitOk;
  for (;;) {
    // Blocks are taken where the file's buffer holds them whenever it can, which saves a copy.
    std::int16_t* samples = nullptr;
    const std::size_t n = reader.ReadSamples(kBlockBytes, block.data(), samples);
    if (n == 0) break;
    const std::size_t count = n / 2;
    carriage::SamplesFromLittleEndian(samples, count);
    PackWords(packer, samples, count, out);
    // A short block before a read error is a read error, reported below, whatever its length.
    if (reader.Failed()) break;
    if (n % 2 != 0) {
      // Only the odd last byte is lost: the whole samples before it were packed, and they reach
      // the file before the wait, so that an interrupt there takes nothing more.
      out.Flush();
      std::printf("Bad nbread !\n");
      std::fflush(stdout);
      std::getchar();
      status = kExitFailure;
      break;
    }
    spinner.ShowProgress();
    if (out.Failed()) break;
  }

  spinner.EndProgress();
  const bool written = out.Close();
  reader.Close();
  if (!written) {
    std::printf("ERROR: unable to write %s\n", output.c_str());
    return kExitFailure;
  }
  if (reader.Failed()) {
    std::printf("ERROR: unable to read %s\n", input.c_str());
    return kExitFailure;
  }
  return status;
}
