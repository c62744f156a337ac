// Code-page decoding on arbitrary bytes: the first byte picks the code page;
// the result is always valid UTF-8, and valid UTF-8 comes back unchanged.
#include <string_view>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/CodePage.h"
#include "shared/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kPages[] = {"CP932", "CP1251", "CP1252"};
  const char* page = kPages[data[0] % 3];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text = ContentTextToUtf8(bytes, page);
  FUZZ_CHECK(IsValidUtf8(text));
  if (IsValidUtf8(bytes)) FUZZ_CHECK(text == bytes);
  std::string decoded = DecodeCodePage(bytes, page);
  FUZZ_CHECK(IsValidUtf8(decoded));
  // Every byte gives at least one character: nothing is lost silently.
  FUZZ_CHECK(bytes.empty() == decoded.empty());
  return 0;
}
