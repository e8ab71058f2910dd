#pragma once

// Compiler specifics, spelled once. The converter is built with GCC or Clang
// (on Linux and with MinGW-w64); elsewhere these fall back to plain C++.

#if defined(__GNUC__)
// For small helpers of a hot loop whose locals must stay in registers: the
// inliner's cost model would otherwise keep some of them out of line.
#define TARNPAK_ALWAYS_INLINE inline __attribute__((always_inline))
// A printf-style function: argument `format_index` is the format, the
// variable arguments start at `first_argument` (0 for a va_list).
// MinGW's C++ library formats through its own ISO printf (%zu and all);
// the plain printf archetype there would check against the system's older one.
#if defined(__MINGW32__)
#define TARNPAK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define TARNPAK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
// Starts reading the cache line at `address` (for reading, kept in every
// cache level) ahead of its use; does nothing else.
#define TARNPAK_PREFETCH(address) __builtin_prefetch(address)
#else
#define TARNPAK_ALWAYS_INLINE inline
#define TARNPAK_PRINTF_FORMAT(format_index, first_argument)
#define TARNPAK_PREFETCH(address) ((void)(address))
#endif

// Code built for AVX2 inside a baseline build, called only after a run-time
// check of the processor.
#if defined(__GNUC__) && defined(__x86_64__)
#define TARNPAK_TARGET_AVX2 __attribute__((target("avx2")))
#endif
