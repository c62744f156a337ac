// Bar array files (".BRY"): reading never trusts the count, the lookups stay
// inside the array, and what was read writes back to a file that reads the same.
#include <cstdlib>

#include "content/BarArray.h"
#include "fuzz/FuzzReplay.h"
#include "shared/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetMessageSink([](WindowHandle, const std::string&, const std::string&, unsigned) { return IDOK; });
    return true;
  }();
  (void)quiet;
  bool developer = size > 0 && (data[0] & 1);
  if (!ReadBarArrayBytes(data, size, developer)) return 0;
  if (BarArray.size() > kMaxBars || BarCount > static_cast<int>(BarArray.size())) std::abort();
  for (int64_t p : {int64_t{-1}, int64_t{0}, int64_t{44100}, int64_t{1} << 40}) {
    int bar = BarAtPosition(p);
    if (bar < 1 || bar > BarCount) std::abort();
    if (NearestBar(p) < 1) std::abort();
  }
  (void)ShownPageEndPosition(0, 1000);
  std::vector<uint8_t> bytes = BarArrayFileBytes();
  std::vector<TBarRecord> first = BarArray;
  if (!ReadBarArrayBytes(bytes.data(), bytes.size(), true) || BarArray.size() != first.size()) std::abort();
  return 0;
}
