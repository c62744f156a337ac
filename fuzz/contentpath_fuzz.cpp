// The content-name resolver on arbitrary names, inside a small folder tree:
// a name either is refused or resolves to a path inside the folder, every
// part of it a plain name, and "exists" only for a path that does exist.
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/ContentPath.h"

namespace fs = std::filesystem;

namespace {
const fs::path& Tree() {
  static const fs::path root = [] {
    fs::path r = FuzzScratchFolder() / "content";
    fs::create_directories(r / "Songs" / "Blues");
    fs::create_directories(r / "songs2");
    for (const char* f : {"Songs/Blues/A.MID", "Songs/b.mid", "songs2/C.Mid", "x.txt"})
      std::ofstream(r / f) << "x";
    return r;
  }();
  return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  if (SplitContentName(name, parts) == ContentNameError::None) {
    FUZZ_CHECK(!parts.empty());
    for (const std::string& p : parts) {
      FUZZ_CHECK(!p.empty() && p != "." && p != "..");
      FUZZ_CHECK(p.find('/') == std::string::npos && p.find('\\') == std::string::npos);
      FUZZ_CHECK(p.find('\0') == std::string::npos);
    }
  }
  ContentNameError error = ContentNameError::None;
  auto r = ResolveContentName(Tree(), name, &error);
  FUZZ_CHECK(r.has_value() == (error == ContentNameError::None));
  if (!r) return 0;
  fs::path rel = r->path.lexically_relative(Tree());
  FUZZ_CHECK(!rel.empty());
  for (const fs::path& p : rel) FUZZ_CHECK(p != ".." && p != "." && !p.empty());
  std::error_code ec;
  if (r->exists) FUZZ_CHECK(fs::exists(fs::symlink_status(r->path, ec)));
  return 0;
}
