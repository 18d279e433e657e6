// Every carriage kernel that this CPU runs against bit-at-a-time references: on its own, and
// behind UnpackWords and WordPacker, for every length up to a few hundred bytes, every bit
// position a reader can be left at, and every state the packer can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "carriage.h"
#include "pack_words.h"
#include "test_files.h"
#include "unpack_words.h"

namespace {

// The words of `stream` from bit `first` on, taken one bit at a time, widened into samples.
std::vector<std::uint16_t> ReferenceWords(const Bytes& stream, std::size_t first) {
  std::vector<std::uint16_t> samples;
  std::uint32_t word = 0;
  int bits = 0;
  for (std::size_t i = first; i < 8 * stream.size(); ++i) {
    word = word << 1 | ((stream[i / 8] >> (7 - i % 8)) & 1u);
    if (++bits == 14) {
      samples.push_back(static_cast<std::uint16_t>((word & 0x2000) != 0 ? word | 0xC000 : word));
      word = 0;
      bits = 0;
    }
  }
  return samples;
}

// A packer's carried state: the byte being filled and where its next bit goes (7 to 0).
struct Carried {
  std::uint8_t pending = 0;
  int position = 7;
};

// Bits 13 to 0 of every sample appended to `carried` one bit at a time; returns the whole bytes.
Bytes ReferencePack(const std::vector<std::int16_t>& samples, Carried& carried) {
  Bytes bytes;
  for (const std::int16_t sample : samples) {
    for (int b = 13; b >= 0; --b) {
      if (((static_cast<std::uint16_t>(sample) >> b) & 1) != 0) {
        carried.pending = static_cast<std::uint8_t>(carried.pending | 1 << carried.position);
      }
      if (--carried.position < 0) {
        bytes.push_back(carried.pending);
        carried = {};
      }
    }
  }
  return bytes;
}

// Samples with all 16 bits random, so that a kernel that let bits 15 and 14 through would show.
std::vector<std::int16_t> RandomSamples(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::int16_t> samples(count);
  for (auto& s : samples) s = static_cast<std::int16_t>(generator());
  return samples;
}

std::vector<std::uint16_t> AsUnsigned(const std::int16_t* samples, std::size_t count) {
  return std::vector<std::uint16_t>(samples, samples + count);
}

constexpr std::size_t kMaxGroups = 64;  // 448 bytes, 256 samples
constexpr std::size_t kGuard = 40;  // samples or bytes on either side that must stay as they are
constexpr std::uint8_t kFill = 0xA5;

// Runs each test once for every kernel of the build, with UnpackGroups and PackGroups switched
// over to it; a kernel that this CPU cannot run is skipped.
class CarriageKernel : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    kernel_ = &carriage::Kernels()[GetParam()];
    if (!kernel_->supported) {
      GTEST_SKIP() << "this CPU does not support the " << kernel_->name << " kernels";
    }
    previous_ = &carriage::CurrentKernel();
    carriage::UseKernel(*kernel_);
  }
  void TearDown() override {
    if (previous_ != nullptr) carriage::UseKernel(*previous_);
  }

  const carriage::Kernel* kernel_ = nullptr;
  const carriage::Kernel* previous_ = nullptr;
};

TEST_P(CarriageKernel, UnpacksEveryGroupCountLikeTheBitReference) {
  for (std::size_t groups = 0; groups <= kMaxGroups; ++groups) {
    // Exactly the stream's bytes on the heap, so that a sanitizer catches a read past them.
    const Bytes stream = RandomBytes(7 * groups, static_cast<std::uint32_t>(groups));
    const std::size_t count = 4 * groups;
    std::vector<std::int16_t> out(count + 2 * kGuard, static_cast<std::int16_t>(0x5A5A));
    kernel_->unpack(stream.data(), groups, out.data() + kGuard);

    EXPECT_EQ(AsUnsigned(out.data() + kGuard, count), ReferenceWords(stream, 0))
        << groups << " groups";
    const std::vector<std::uint16_t> untouched(kGuard, 0x5A5A);
    EXPECT_EQ(AsUnsigned(out.data(), kGuard), untouched) << groups << " groups";
    EXPECT_EQ(AsUnsigned(out.data() + kGuard + count, kGuard), untouched) << groups << " groups";
  }
}

TEST_P(CarriageKernel, PacksEveryGroupCountLikeTheBitReference) {
  for (std::size_t groups = 0; groups <= kMaxGroups; ++groups) {
    const std::vector<std::int16_t> samples =
        RandomSamples(4 * groups, static_cast<std::uint32_t>(1000 + groups));
    Bytes out(7 * groups + 2 * kGuard, kFill);
    kernel_->pack(samples.data(), groups, out.data() + kGuard);

    Carried fresh;
    EXPECT_EQ(Bytes(out.begin() + kGuard, out.end() - kGuard), ReferencePack(samples, fresh))
        << groups << " groups";
    EXPECT_EQ(Bytes(out.begin(), out.begin() + kGuard), Bytes(kGuard, kFill));
    EXPECT_EQ(Bytes(out.end() - kGuard, out.end()), Bytes(kGuard, kFill));
  }
}

TEST_P(CarriageKernel, PackUndoesUnpack) {
  const Bytes stream = RandomBytes(7 * kMaxGroups, 77);
  std::vector<std::int16_t> samples(4 * kMaxGroups);
  kernel_->unpack(stream.data(), kMaxGroups, samples.data());
  Bytes packed(stream.size());
  kernel_->pack(samples.data(), kMaxGroups, packed.data());
  EXPECT_EQ(packed, stream);
}

// Every call of UnpackWords until the first that yields 0, joined.
std::vector<std::uint16_t> AllWords(BitStreamReader& reader, int count) {
  std::vector<std::uint16_t> all;
  std::vector<std::int16_t> batch(static_cast<std::size_t>(count));
  for (int n = UnpackWords(batch.data(), count, reader); n > 0;
       n = UnpackWords(batch.data(), count, reader)) {
    EXPECT_LE(n, count);
    const auto got = AsUnsigned(batch.data(), static_cast<std::size_t>(n));
    all.insert(all.end(), got.begin(), got.end());
  }
  EXPECT_EQ(UnpackWords(batch.data(), count, reader), 0);  // and it stays ended
  return all;
}

TEST_P(CarriageKernel, UnpackWordsFromEveryBitPositionLikeTheBitReference) {
  ScratchDir dir;
  const std::string path = dir / "stream";
  // 2048 bytes never refills within these streams; 16 and 7 refill every few groups, with
  // refills that cut a group and refills that do not.
  const int bufferSizes[] = {2048, 16, 7};
  // A full batch, and a count that leaves words over after whole groups.
  const int counts[] = {1024, 6};
  for (std::size_t length = 0; length <= 300; ++length) {
    const Bytes stream = RandomBytes(length, static_cast<std::uint32_t>(2000 + length));
    WriteFile(path, stream);
    for (int first = 0; first < 8; ++first) {
      const auto expected = ReferenceWords(stream, std::min<std::size_t>(first, 8 * length));
      for (const int bufferSize : bufferSizes) {
        for (const int count : counts) {
          BitStreamReader reader(bufferSize);
          ASSERT_TRUE(reader.Open(path));
          try {
            reader.ReadBits(first);
          } catch (const EOFBSException&) {
            // A stream shorter than the bits skipped: nothing is left to unpack.
          }
          EXPECT_EQ(AllWords(reader, count), expected)
              << length << " bytes from bit " << first << ", buffer " << bufferSize
              << ", batches of " << count;
        }
      }
    }
  }
}

TEST_P(CarriageKernel, WordPackerFromEveryCarriedStateLikeTheBitReference) {
  std::mt19937 generator(5);
  for (int position = 0; position < 8; ++position) {
    for (std::size_t count = 0; count <= 200; ++count) {
      // The bits above `position` are carried; those at and below it are still empty.
      const auto carriedBits = static_cast<std::uint8_t>(generator() & (0xFF00u >> (7 - position)));
      const std::vector<std::int16_t> samples =
          RandomSamples(count, static_cast<std::uint32_t>(100 * position + count));

      WordPacker packer;
      packer.pendingByte = carriedBits;
      packer.bitPosition = position;
      Bytes out(WordPacker::MaxBytes(count) + kGuard, kFill);
      const std::size_t stored = packer.Pack(samples.data(), samples.size(), out.data());

      Carried expected{carriedBits, position};
      const Bytes expectedBytes = ReferencePack(samples, expected);
      ASSERT_LE(stored, WordPacker::MaxBytes(count));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stored)),
                expectedBytes)
          << count << " samples from bit position " << position;
      EXPECT_EQ(packer.pendingByte, expected.pending) << count << " samples from " << position;
      EXPECT_EQ(packer.bitPosition, expected.position) << count << " samples from " << position;
      EXPECT_EQ(
          Bytes(out.begin() + static_cast<std::ptrdiff_t>(WordPacker::MaxBytes(count)), out.end()),
          Bytes(kGuard, kFill));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, CarriageKernel,
                         testing::Range<std::size_t>(0, carriage::Kernels().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(carriage::Kernels()[info.param].name);
                         });

// The portable kernels run on every CPU. Were either marked unsupported, its tests above would
// be skipped, and CTest counts a skip as a pass.
TEST(CarriageKernels, ThePortableKernelsAlwaysRun) {
  for (const std::string name : {"scalar", "scalar64"}) {
    const auto kernels = carriage::Kernels();
    const auto kernel = std::find_if(kernels.begin(), kernels.end(),
                                     [&](const carriage::Kernel& k) { return k.name == name; });
    ASSERT_NE(kernel, kernels.end()) << name;
    EXPECT_TRUE(kernel->supported) << name;
  }
}

TEST(CarriageKernels, TheBestIsSupportedAndInUseByDefault) {
  const carriage::Kernel& best = carriage::BestKernel();
  EXPECT_TRUE(best.supported);
  EXPECT_EQ(&carriage::CurrentKernel(), &best);
  for (const carriage::Kernel& k : carriage::Kernels()) {
    if (k.supported) {
      EXPECT_LE(&k, &best) << k.name << " is supported, and faster";
    }
  }
}

}  // namespace
