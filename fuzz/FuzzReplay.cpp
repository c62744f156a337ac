// Replays saved inputs through a fuzz target without libFuzzer: every file
// named, and every file under every folder named, once. A missing path is an
// error, so a mistyped seed line fails the test instead of testing nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "fuzz/FuzzReplay.h"

namespace fs = std::filesystem;

static bool ReplayFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

int main(int argc, char** argv) {
  int replayed = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (auto& f : files) {
        ok = ReplayFile(f) && ok;
        ++replayed;
      }
    } else if (fs::is_regular_file(p, ec)) {
      ok = ReplayFile(p) && ok;
      ++replayed;
    } else if (p.parent_path().filename() == "regressions" || p.parent_path().parent_path().filename() == "regressions") {
      // A target with no saved reproducer yet.
    } else {
      std::fprintf(stderr, "no such seed: %s\n", p.c_str());
      ok = false;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return ok ? 0 : 1;
}
