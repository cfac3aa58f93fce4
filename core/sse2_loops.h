#pragma once
// SSE2 is part of every x86-64 CPU. A few integer loops (bin censuses, byte
// counts, squared counts) use its intrinsics directly, each beside a portable
// loop that gives the same result. Defining PLANESTAT_PORTABLE_LOOPS takes the
// portable loops everywhere: the sanitizer test build does, so the tests hold
// both forms to the literal paths.
#if defined(__SSE2__) && !defined(PLANESTAT_PORTABLE_LOOPS)
#define PLANESTAT_SSE2 1
#include <emmintrin.h>
#else
#define PLANESTAT_SSE2 0
#endif
