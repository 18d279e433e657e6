// Bytes per second of every carriage kernel this CPU runs, both ways, next to memcpy of the same
// bytes in the same run: the copy is the limit the programs are held to, so a kernel well above
// it is no longer what the programs wait for. Sizes: one batch of the programs (in L1), a
// reader's buffer (in L2), and more than the last-level cache.
//
//   build/bin/carriage_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "aligned_buffer.h"
#include "carriage.h"

namespace {

constexpr std::size_t kSizes[] = {1792, 7 * 32 * 1024, 7 * 8 * 1024 * 1024};

// Page-aligned, as the programs' buffers are: copies out of and into misaligned memory can be
// much slower on some CPUs, and would blur the comparison.
AlignedBuffer RandomStream(std::size_t bytes) {
  std::mt19937 generator(1);
  AlignedBuffer stream(bytes);
  for (std::size_t i = 0; i < bytes; ++i) stream.data()[i] = static_cast<std::uint8_t>(generator());
  return stream;
}

std::int16_t* Samples(AlignedBuffer& buffer) {
  return reinterpret_cast<std::int16_t*>(buffer.data());
}

std::string Name(const char* what, const char* kernel, std::size_t bytes) {
  std::string name = what;
  if (kernel != nullptr) name.append("/").append(kernel);
  name.append("/").append(std::to_string(bytes));
  return name;
}

// Bytes per second count stream bytes: what the kernel takes in when unpacking, and gives out
// when packing.
void Unpack(benchmark::State& state, carriage::UnpackGroupsFn unpack, std::size_t bytes) {
  const AlignedBuffer stream = RandomStream(bytes);
  const std::size_t groups = bytes / carriage::kGroupBytes;
  AlignedBuffer samples(groups * carriage::kGroupSamples * 2);
  for (auto _ : state) {
    unpack(stream.data(), groups, Samples(samples));
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Pack(benchmark::State& state, carriage::PackGroupsFn pack, std::size_t bytes) {
  const AlignedBuffer stream = RandomStream(bytes);
  const std::size_t groups = bytes / carriage::kGroupBytes;
  AlignedBuffer samples(groups * carriage::kGroupSamples * 2);
  carriage::UnpackGroupsScalar(stream.data(), groups, Samples(samples));
  AlignedBuffer out(bytes);
  for (auto _ : state) {
    pack(Samples(samples), groups, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Memcpy(benchmark::State& state, std::size_t bytes) {
  const AlignedBuffer from = RandomStream(bytes);
  AlignedBuffer to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const std::size_t bytes : kSizes) {
    benchmark::RegisterBenchmark(Name("memcpy", nullptr, bytes).c_str(), Memcpy, bytes);
    for (const carriage::Kernel& kernel : carriage::Kernels()) {
      if (!kernel.supported) continue;
      benchmark::RegisterBenchmark(Name("unpack", kernel.name, bytes).c_str(), Unpack,
                                   kernel.unpack, bytes);
      benchmark::RegisterBenchmark(Name("pack", kernel.name, bytes).c_str(), Pack, kernel.pack,
                                   bytes);
    }
  }
  for (const carriage::Kernel& kernel : carriage::Kernels()) {
    if (!kernel.supported) std::printf("(%s: not supported by this CPU)\n", kernel.name);
  }
  std::printf("UnpackGroups and PackGroups use: %s\n", carriage::BestKernel().name);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
