// What the CPU offers, for the code of this folder that has SIMD paths: the carriage kernels and
// the scanner's sync search ask here, so that both build and choose them the same way.
#pragma once

// Whether the x86-64 paths (SSE2, SSSE3, AVX2) are built. -DCODEC_X86_64=0 builds the portable
// ones only, as on any other CPU.
#ifndef CODEC_X86_64
#if defined(__x86_64__) || defined(_M_X64)
#define CODEC_X86_64 1
#else
#define CODEC_X86_64 0
#endif
#endif

// Compiles one function for an instruction set beyond the baseline, so that the rest of the
// program stays baseline x86-64 and runs on any such CPU; such a function may only be called when
// the CPU has the set. GCC and Clang need the attribute; MSVC takes the intrinsics as they are.
#if defined(__GNUC__) || defined(__clang__)
#define CODEC_TARGET(isa) __attribute__((target(isa)))
#else
#define CODEC_TARGET(isa)
#endif

// Keeps a function out of its callers: a kernel's rare path, whose registers would crowd the
// common one's.
#if defined(__GNUC__) || defined(__clang__)
#define CODEC_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define CODEC_NOINLINE __declspec(noinline)
#else
#define CODEC_NOINLINE
#endif

namespace codec {

#if CODEC_X86_64
// Whether the CPU has the instructions and the operating system saves the registers they use;
// asked once, at the first call.
bool CpuHasSsse3();
bool CpuHasAvx2();
#endif

}  // namespace codec
