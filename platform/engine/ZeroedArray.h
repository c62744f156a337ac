// Arrays of plain records whose starting state is all zero bytes, taken
// zeroed from the system (calloc). A large block then arrives as untouched
// pages that cost nothing until they are first written, where `new T[n]()`
// writes through every page at once: each first touch of a page is a page
// fault, and at start-up those faults are most of the time spent.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

// A record calloc may hand out as it is: copied byte for byte, nothing to
// destroy (such a type's objects begin to exist in the zeroed block).
template <class T>
inline constexpr bool kZeroedArrayFits = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

struct ZeroedFree {
  void operator()(void* p) const { std::free(p); }
};

template <class T>
using ZeroedArray = std::unique_ptr<T[], ZeroedFree>;

// `n` zero-filled records, or an empty pointer when memory runs out.
template <class T>
ZeroedArray<T> MakeZeroedArray(size_t n) {
  static_assert(kZeroedArrayFits<T>);
  return ZeroedArray<T>(static_cast<T*>(std::calloc(n, sizeof(T))));
}

// One such record (a large one: a pool's chunk).
template <class T>
using ZeroedPtr = std::unique_ptr<T, ZeroedFree>;

template <class T>
ZeroedPtr<T> MakeZeroed() {
  static_assert(kZeroedArrayFits<T>);
  return ZeroedPtr<T>(static_cast<T*>(std::calloc(1, sizeof(T))));
}
