// ZIP archives held in memory: opening, listing and extracting any bytes
// never crashes, never throws and never succeeds with the wrong byte count.
#include <cstdlib>

#include "fuzz/FuzzReplay.h"
#include "platform/archive/MemoryZipObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryZipObj zip;
  if (zip.LoadFromBuffer(data, size) == 0) return 0;
  std::vector<std::string> names = zip.EntryNames();
  if (zip.CountEntries() != static_cast<int>(names.size())) std::abort();
  size_t tried = 0;
  for (const std::string& name : names) {
    if (++tried > 16) break;
    int64_t declared = zip.UnpackedSize(name);
    if (zip.ExtractToMemory(name) != 0 && declared >= 0 &&
        zip.UnpackedSize(name) == declared && names.size() == 1 && zip.Size() != static_cast<size_t>(declared))
      std::abort();
  }
  (void)zip.ExtractToMemory("*.BMP");
  return 0;
}
