// Command strings from HTML links: any text parses to a record whose text
// fits, and a record's generated string parses back to the same record.
#include <cstdlib>
#include <string_view>

#include "content/PageButtons.h"
#include "fuzz/FuzzReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedCommand p = ParseCommandString(text);
  if (p.record.Text.size() > kMaxButtonTextLength) std::abort();
  // A text that reads as a number or is empty would become a data field; others must survive.
  TButtonRecord r = p.record;
  if (!r.Text.empty() && ParseCommandString("=0=" + r.Text).record.Text == r.Text) {
    if (ParseCommandString(GenerateCommandString(r)).record != r) std::abort();
  }
  return 0;
}
