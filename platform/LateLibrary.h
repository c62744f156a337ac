#pragma once
// A shared library opened when it is first called rather than with the
// program: the first call, on whichever thread makes it, opens the library
// and fills the table of its functions; every later call only reads a
// pointer. Without the library the table stays empty (null functions) and
// the reason goes to stderr once.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

template <class Table>
class LateLibrary {
 public:
  using Fill = void (*)(void* library, Table& table);
  constexpr LateLibrary(const char* soname, Fill fill) : soname_(soname), fill_(fill) {}

  const Table& Load() {
    if (const Table* t = loaded_.load(std::memory_order_acquire)) return *t;
    std::call_once(once_, [this] {
      library_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      if (library_)
        fill_(library_, table_);
      else
        std::fprintf(stderr, "keyfolio: %s\n", dlerror());
      loaded_.store(&table_, std::memory_order_release);
    });
    return table_;
  }

  // The library's handle (null when it could not be opened), opening it first.
  void* Handle() {
    Load();
    return library_;
  }

 private:
  const char* soname_;
  Fill fill_;
  void* library_ = nullptr;
  Table table_{};
  std::atomic<const Table*> loaded_{nullptr};
  std::once_flag once_;
};
