// "DATALOC.TXT" over arbitrary bytes: a folder taken from it is one line,
// ends in "/", carries no line end, no byte-order mark and no drive letter.
#include "content/SongLibrary.h"
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  std::filesystem::path folder = FuzzScratchFolder() / "program";
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder / "DATALOC.TXT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::string program = folder.string() + "/";
  std::string dataFolder = "/unchanged/";
  int before = FuzzMessageCount();
  if (ReadDataLocation(program, dataFolder)) {
    FUZZ_CHECK(!dataFolder.empty() && dataFolder.back() == '/');
    FUZZ_CHECK(dataFolder.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(dataFolder.find("\xEF\xBB\xBF") == std::string::npos);
    FUZZ_CHECK(dataFolder.find('\\') == std::string::npos);
    FUZZ_CHECK(FuzzMessageCount() == before);
  } else {
    FUZZ_CHECK(dataFolder == "/unchanged/");
  }
  return 0;
}
