#pragma once
// Counts the heap allocations of a benchmark program, for the benchmarks that
// promise none in a steady state. It replaces the global operator new, so a
// program includes it in exactly one file; read g_allocations before and
// after the work.
#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> g_allocations{0};

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC 12 sees the free of what the operator new above returned as a
// mismatched pair (-Wmismatched-new-delete) wherever it inlines the two; the
// pair is this file's own malloc and free, so the warning is muted here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
