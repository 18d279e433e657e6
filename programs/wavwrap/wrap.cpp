#include "wrap.h"

#include <array>
#include <cstdio>
#include <string>

#include "bit_stream_reader.h"
#include "carriage.h"
#include "console.h"
#include "platform.h"
#include "progress.h"
#include "unpack_words.h"

int RunWrap(int argc, const char* const* argv, std::uint64_t maxRiffSize) {
  if (argc != 2) {
    // Started without a name (an empty argv, which Linux turns into one empty string).
    const char* name = argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : "wavwrap";
    std::printf("Usage: %s <file.dts>\n", name);
    std::printf("\t <file.dts.wav> will be produced in the same directory.\n");
    return kExitUsage;
  }
  const std::string input = argv[1];

  BitStreamReader reader;
  WaveWriter writer(maxRiffSize);
  if (!reader.Open(input)) {
    std::printf("ERROR: unable to open %s\n", input.c_str());
    return kExitFailure;
  }

  const std::string output = input + ".wav";
  // A link named like the output (a symbolic or a hard one) may lead back to the input itself:
  // creating the output would then empty the stream before a byte of it was read.
  if (platform::SameFile(output, input)) {
    std::printf("ERROR: %s is the same file as %s\n", output.c_str(), input.c_str());
    return kExitFailure;
  }
  // The output is created (or emptied) only once the input has given its first bytes, or proved
  // empty: an input that cannot be read at all leaves a file of the output's name as it was.
  if (!reader.ReadAhead()) {
    std::printf("ERROR: unable to read %s\n", input.c_str());
    return kExitFailure;
  }
  if (!writer.Create(output, 2, 44100, 16)) {
    std::printf("ERROR: unable to create %s\n", output.c_str());
    return kExitFailure;
  }
  std::printf("Creating %s\n", output.c_str());
  PrintHeader(writer.Format());

  constexpr int kBatch = 1024;
  std::array<std::int16_t, kBatch> ownBatch;
  Spinner spinner;
  for (;;) {
    // The batch is unpacked straight into the WAVE file's buffer, which saves copying it there,
    // unless the writer has no room to give (then Write() reports why).
    std::int16_t* const room = writer.SampleSpace(kBatch);
    std::int16_t* const batch = room != nullptr ? room : ownBatch.data();
    const int n = UnpackWords(batch, kBatch, reader);
    if (n <= 0) break;
    const auto samples = static_cast<std::size_t>(n);
    carriage::SamplesToLittleEndian(batch, samples);
    const std::size_t written =
        room != nullptr ? writer.CommitSamples(samples) : writer.Write(batch, 2 * samples) / 2;
    if (writer.Failed()) break;
    spinner.ShowProgress();
    if (written < samples) break;  // at the size limit
  }

  // Whatever happened, the file keeps what was written, under its true sizes.
  const bool writeFailed = !writer.Close();
  spinner.EndProgress();

  if (writeFailed) {
    std::printf("ERROR: unable to write %s\n", output.c_str());
    return kExitFailure;
  }
  if (reader.Failed()) {
    std::printf("ERROR: unable to read %s\n", input.c_str());
    return kExitFailure;
  }
  if (writer.AtSizeLimit()) {
    std::printf("ERROR: %s is too large for a WAVE file\n", input.c_str());
    return kExitFailure;
  }
  return kExitOk;
}
