// The build's processor choice, as constants every source can read.
//
// Three programs come from one source:
//   engine32         32-bit x86, bit scans and counts through small tables
//   engine64         x86-64, the same table forms
//   engine64-popcnt  x86-64, the processor's POPCNT, BSF and BSR instructions
//
// The build defines VORN_POPCNT for the third. Both forms of the bit
// operations are compiled in every build (the hardware form through a
// per-function target attribute where the build itself does not enable
// POPCNT), so the tests can compare them; only which one GetLSB, GetMSB,
// PopLSB and CountBits call differs.
#pragma once

#if defined(VORN_POPCNT)
constexpr bool CPU_HARDWARE_BITOPS = true;  // bit operations use POPCNT/BSF/BSR
#else
constexpr bool CPU_HARDWARE_BITOPS = false;  // bit operations use tLSB/tMSB/bitcnt
#endif

// The hardware forms need POPCNT enabled for their own code generation; in
// the table builds they are compiled for it function by function and only
// called after a run-time check (tests and benchmarks).
#if defined(__POPCNT__)
#define CPU_HW_TARGET
#else
#define CPU_HW_TARGET __attribute__((target("popcnt")))
#endif

// Vector instructions: every x86-64 processor has SSE2; the 32-bit program
// assumes none and takes the scalar forms, which give the same results.
#if defined(__SSE2__)
#define CPU_SSE2 1
#else
#define CPU_SSE2 0
#endif

// Names the program's build in its start-up and benchmark output.
#if defined(VORN_POPCNT)
#define CPU_BUILD_NAME "x86-64 popcnt"
#elif defined(__x86_64__)
#define CPU_BUILD_NAME "x86-64"
#else
#define CPU_BUILD_NAME "x86"
#endif
