// Helpers of the fuzz targets: a private scratch folder for readers that take
// a path, a message sink that answers every box at once (readers must never
// wait on a window here), and a check that aborts so libFuzzer keeps the input.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/MessageBox.h"

// Aborts with the failed condition: libFuzzer saves the input as a crash.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// Installs, once, a sink that takes every message box as answered with OK and
// counts them (the count is there for targets that want to check it).
inline int& FuzzMessageCount() {
  static int count = 0;
  return count;
}
inline void FuzzQuietMessages() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetMessageSink([](WindowHandle, const std::string&, const std::string&, unsigned) {
    ++FuzzMessageCount();
    return IDOK;
  });
  SetAlertSink([](const std::string&, int) {});
}

// A folder of this process's own, in memory when /dev/shm exists; removed at exit.
inline const std::filesystem::path& FuzzScratchFolder() {
  static const std::filesystem::path* folder = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    auto* p = new std::filesystem::path(base / ("keyfolio-fuzz-" + std::to_string(getpid())));  // kept to the end
    std::filesystem::create_directories(*p, ec);
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(FuzzScratchFolder(), e);
    });
    return p;
  }();
  return *folder;
}

// Writes the input to `name` in the scratch folder; returns its path.
inline std::string FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::filesystem::path p = FuzzScratchFolder() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return p.string();
}
