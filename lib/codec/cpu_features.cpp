#include "cpu_features.h"

#if CODEC_X86_64

#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace codec {

namespace {

bool AskSsse3() {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<bool>(__builtin_cpu_supports("ssse3"));  // int in gcc, bool in clang
#elif defined(_MSC_VER)
  int regs[4];
  __cpuid(regs, 1);
  return (regs[2] & (1 << 9)) != 0;
#else
  return false;
#endif
}

bool AskAvx2() {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<bool>(__builtin_cpu_supports("avx2"));
#elif defined(_MSC_VER)
  int regs[4];
  __cpuid(regs, 0);
  if (regs[0] < 7) return false;
  __cpuid(regs, 1);
  const bool osxsave = (regs[2] & (1 << 27)) != 0, avx = (regs[2] & (1 << 28)) != 0;
  if (!osxsave || !avx || (_xgetbv(0) & 0x6) != 0x6) return false;
  __cpuidex(regs, 7, 0);
  return (regs[1] & (1 << 5)) != 0;
#else
  return false;
#endif
}

}  // namespace

bool CpuHasSsse3() {
  static const bool has = AskSsse3();
  return has;
}

bool CpuHasAvx2() {
  static const bool has = AskAvx2();
  return has;
}

}  // namespace codec

#endif
