// The ".OVU" reader over arbitrary bytes: only exactly 620 bytes are taken,
// and they are taken as they are.
#include <cstdlib>
#include <cstring>

#include "audio/Overview.h"
#include "fuzz/FuzzReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OverviewBytes columns{};
  bool ok = ParseOverviewBytes(data, size, columns);
  if (ok != (size == columns.size())) std::abort();
  if (ok && std::memcmp(columns.data(), data, size) != 0) std::abort();
  return 0;
}
