// Language modules on arbitrary bytes: the first byte picks the language (and
// so the code page); the rest is the module file. Whatever it holds, every
// text installed is valid UTF-8 and the program's own texts come back after.
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/CodePage.h"
#include "shared/Language.h"
#include "shared/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  if (size == 0) return 0;
  int index = 1 + data[0] % (kLanguageCount - 1);
  std::string folder = FuzzScratchFolder().string() + "/";
  FuzzWriteFile(LanguageModuleFileName(index), data + 1, size - 1);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const auto& [id, text] : ParseLanguageModule(DecodeCodePage(rest, LanguageCodePage(index))))
    FUZZ_CHECK(IsValidUtf8(text));
  if (LoadLanguageModule(folder, index)) {
    for (uint16_t id : {1, 42, 196, 4012})
      FUZZ_CHECK(IsValidUtf8(LoadStringById(id)));
  }
  ResetLanguageState();
  FUZZ_CHECK(LanguageIndex == 0);
  std::filesystem::remove(FuzzScratchFolder() / LanguageModuleFileName(index));
  return 0;
}
