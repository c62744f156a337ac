// "DATALOC.TXT" over arbitrary bytes: a folder taken from it is one line,
// ends in "/", carries no line end and no drive letter, and a byte-order
// mark at the file's start changes nothing (one further on, a second one
// included, is a name's own).
#include "content/SongLibrary.h"
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"

namespace {
struct Location {
  bool read = false;
  std::string folder;
  int messages = 0;
};

Location ReadLocation(const uint8_t* data, size_t size) {
  std::filesystem::path folder = FuzzScratchFolder() / "program";
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder / "DATALOC.TXT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Location l;
  l.folder = "/unchanged/";
  int before = FuzzMessageCount();
  l.read = ReadDataLocation(folder.string() + "/", l.folder);
  l.messages = FuzzMessageCount() - before;
  return l;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  Location l = ReadLocation(data, size);
  if (l.read) {
    FUZZ_CHECK(!l.folder.empty() && l.folder.back() == '/');
    FUZZ_CHECK(l.folder.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(l.folder.find('\\') == std::string::npos);
    FUZZ_CHECK(l.messages == 0);
  } else {
    FUZZ_CHECK(l.folder == "/unchanged/");
  }
  auto mark = [&](size_t at) { return size >= at + 3 && data[at] == 0xEF && data[at + 1] == 0xBB && data[at + 2] == 0xBF; };
  // The file read without its mark, when what follows is no second mark.
  if (mark(0) && !mark(3)) {
    Location without = ReadLocation(data + 3, size - 3);
    FUZZ_CHECK(without.read == l.read && without.folder == l.folder && without.messages == l.messages);
  }
  return 0;
}
