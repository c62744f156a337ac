// Extraction to disk over arbitrary archives: every member goes only into the
// named folder, under one plain name, with exactly its declared size; a
// refused member leaves nothing behind.
#include <filesystem>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "platform/archive/MemoryZipObj.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::path root = FuzzScratchFolder() / "extract";
  fs::path folder = root / "into";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(folder);
  MemoryZipObj zip;
  if (zip.LoadFromBuffer(data, size) == 0) return 0;
  std::vector<std::string> names = zip.EntryNames();
  for (size_t i = 0; i < names.size() && i < 64; ++i) {
    std::string written;
    size_t before = static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    if (zip.ExtractToDisk(names[i], folder.string(), &written)) {
      FUZZ_CHECK(fs::path(written).parent_path() == folder);
      FUZZ_CHECK(fs::path(written).filename().string() == SanitizedEntryName(fs::path(written).filename().string()));
      FUZZ_CHECK(static_cast<int64_t>(fs::file_size(written)) == zip.UnpackedSize(names[i]));
    } else {
      size_t after = static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
      FUZZ_CHECK(after == before);
    }
  }
  // Nothing outside the folder.
  for (const auto& e : fs::directory_iterator(root)) FUZZ_CHECK(e.path() == folder);
  return 0;
}
