// Page button files (".ZBC"): reading never trusts the count or a text
// length, and the table writes back to bytes that read the same.
#include <cstdlib>

#include "content/PageButtons.h"
#include "fuzz/FuzzReplay.h"
#include "shared/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetMessageSink([](WindowHandle, const std::string&, const std::string&, unsigned) { return IDOK; });
    return true;
  }();
  (void)quiet;
  if (!ReadButtonBytes(data, size)) return 0;
  if (PageButtons.Count() > kMaxPageButtons) std::abort();
  std::vector<TButtonRecord> first = PageButtons.All();
  for (const TButtonRecord& b : first)
    if (b.Text.size() > kMaxButtonTextLength) std::abort();
  std::vector<uint8_t> bytes = ButtonFileBytes();
  if (!ReadButtonBytes(bytes.data(), bytes.size()) || PageButtons.All() != first) std::abort();
  return 0;
}
