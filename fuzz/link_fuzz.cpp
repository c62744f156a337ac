// Type 6 links over arbitrary bytes: the classification of a file by its
// first bytes (only an ELF executable or a "#!" script is ever started), and
// the split of a link text into a program name and arguments (no quote left,
// no blank inside an unquoted word, nothing a shell would see).
#include <string>

#include "content/PageButtons.h"
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  LinkTargetKind kind = ClassifyLinkTarget(bytes.substr(0, kLinkHeadBytes));
  if (kind == LinkTargetKind::Script) FUZZ_CHECK(bytes.rfind("#!", 0) == 0);
  if (kind == LinkTargetKind::Program) FUZZ_CHECK(bytes.rfind("\x7F" "ELF", 0) == 0 && size >= 18);

  ProgramLine line = SplitProgramLine(bytes, {});
  bool quoted = bytes.find('"') != std::string::npos;
  FUZZ_CHECK(line.name.find('"') == std::string::npos);
  for (const std::string& a : line.arguments) {
    FUZZ_CHECK(a.find('"') == std::string::npos);
    if (!quoted) FUZZ_CHECK(!a.empty() && a.find_first_of(" \t") == std::string::npos);
  }
  if (!quoted) FUZZ_CHECK(line.name.find_first_of(" \t") == std::string::npos);
  // A name that exists is taken whole, arguments and all.
  ProgramLine whole = SplitProgramLine(bytes, [](const std::string&) { return true; });
  FUZZ_CHECK(whole.arguments.empty());
  return 0;
}
