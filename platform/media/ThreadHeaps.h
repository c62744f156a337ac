// The malloc heaps the process's threads share. Call it first in main(),
// before any thread starts: it bounds only heaps made after it.
//
// Every video load builds a new media pipeline with new streaming threads.
// The C library gives each new thread a heap of its own (up to eight per
// core), and the decoder frees its frames (about 11 MB a load for the demo
// video) into its thread's heap, which keeps the pages. Each load's decoder
// could land on a heap no decoder had used, so the freed frames of load after
// load stayed resident. With two heaps (the main thread's and one for all
// the others) a load reuses the pages the one before it freed.
#pragma once

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

inline constexpr int kThreadHeaps = 2;

inline void ShareThreadHeaps() {
#if defined(M_ARENA_MAX)
  mallopt(M_ARENA_MAX, kThreadHeaps);
#endif
}
