#include "carriage.h"

#include <array>
#include <cstring>

#include "byte_order.h"
#include "cpu_features.h"

namespace carriage {

namespace {

using codec::LoadBigEndian64;
using codec::StoreBigEndian64;

// A group's 56 bits sit in the top of `v`. The 16 bits from the top of word k hold the word and
// two bits of the next one; shifting them out arithmetically copies bit 13 into bits 15 and 14.
void UnpackGroup64(std::uint64_t v, std::int16_t* samples) {
  for (std::size_t k = 0; k < kGroupSamples; ++k) {
    const auto top = static_cast<std::int16_t>(v >> (48 - kWordBits * k));
    samples[k] = static_cast<std::int16_t>(top >> 2);
  }
}

std::uint64_t PackGroup64(const std::int16_t* samples) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < kGroupSamples; ++k) {
    v |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(samples[k]) & 0x3FFFu)
         << (50 - kWordBits * k);
  }
  return v;
}

std::span<const Kernel> AllKernels() {
  static const auto kernels = [] {
    return std::array {
      Kernel{"scalar", UnpackGroupsScalar, PackGroupsScalar, true},
          Kernel{"scalar64", UnpackGroupsScalar64, PackGroupsScalar64, true},
#if CODEC_X86_64
          Kernel{"ssse3", UnpackGroupsSsse3, PackGroupsSsse3, codec::CpuHasSsse3()},
          Kernel{"avx2", UnpackGroupsAvx2, PackGroupsAvx2, codec::CpuHasAvx2()},
#endif
    };
  }();
  return kernels;
}

const Kernel*& Current() {
  static const Kernel* current = &BestKernel();
  return current;
}

}  // namespace

void UnpackGroupsScalar(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  for (std::size_t g = 0; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kGroupBytes; ++i) bits = bits << 8 | stream[i];
    samples[0] = WidenWord(static_cast<std::uint32_t>(bits >> 42));
    samples[1] = WidenWord(static_cast<std::uint32_t>(bits >> 28));
    samples[2] = WidenWord(static_cast<std::uint32_t>(bits >> 14));
    samples[3] = WidenWord(static_cast<std::uint32_t>(bits));
  }
}

void PackGroupsScalar(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  for (std::size_t g = 0; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kGroupSamples; ++i) {
      bits = bits << kWordBits | (static_cast<std::uint16_t>(samples[i]) & 0x3FFFu);
    }
    for (std::size_t i = 0; i < kGroupBytes; ++i) {
      stream[i] = static_cast<std::uint8_t>(bits >> (8 * (kGroupBytes - 1 - i)));
    }
  }
}

void UnpackGroupsScalar64(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  if (groups == 0) return;
  // Every load takes the first byte of the next group too, so the last group is loaded apart:
  // from one byte before it when there is one (a copy into a local would cost the load a stall).
  for (std::size_t g = 1; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    UnpackGroup64(LoadBigEndian64(stream), samples);
  }
  if (groups > 1) {
    UnpackGroup64(LoadBigEndian64(stream - 1) << 8, samples);
  } else {
    std::array<std::uint8_t, 8> last{};
    std::memcpy(last.data(), stream, kGroupBytes);
    UnpackGroup64(LoadBigEndian64(last.data()), samples);
  }
}

void PackGroupsScalar64(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  if (groups == 0) return;
  // Every store writes a byte into the next group, which that group's store replaces; the last
  // group is stored apart.
  for (std::size_t g = 1; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    StoreBigEndian64(stream, PackGroup64(samples));
  }
  std::array<std::uint8_t, 8> last{};
  StoreBigEndian64(last.data(), PackGroup64(samples));
  std::memcpy(stream, last.data(), kGroupBytes);
}

std::span<const Kernel> Kernels() { return AllKernels(); }

const Kernel& BestKernel() {
  static const Kernel& best = []() -> const Kernel& {
    const auto kernels = AllKernels();
    for (std::size_t i = kernels.size(); i-- > 0;) {
      if (kernels[i].supported) return kernels[i];
    }
    return kernels[0];
  }();
  return best;
}

const Kernel& CurrentKernel() { return *Current(); }

void UseKernel(const Kernel& kernel) { Current() = &kernel; }

void UnpackGroups(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  Current()->unpack(stream, groups, samples);
}

void PackGroups(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  Current()->pack(samples, groups, stream);
}

}  // namespace carriage
