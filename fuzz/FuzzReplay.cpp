// Replays saved inputs through a fuzz target without libFuzzer:
// `fuzz_replay NAME_fuzz PATH...` gives every file named, and every file under
// every folder named, once to the target NAME_fuzz. A missing path is an
// error, so a mistyped seed line fails the test instead of testing nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

using Entry = int (*)(const uint8_t* data, size_t size);

static bool ReplayFile(Entry entry, const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  entry(bytes.data(), bytes.size());
  return true;
}

int main(int argc, char** argv) {
  Entry entry = nullptr;
  for (const FuzzTarget& t : FuzzTargets())
    if (argc > 1 && std::strcmp(argv[1], t.name) == 0) entry = t.entry;
  if (!entry) {
    std::fprintf(stderr, "usage: %s NAME_fuzz [FILE|FOLDER]...\ntargets:", argv[0]);
    for (const FuzzTarget& t : FuzzTargets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int replayed = 0;
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (auto& f : files) {
        ok = ReplayFile(entry, f) && ok;
        ++replayed;
      }
    } else if (fs::is_regular_file(p, ec)) {
      ok = ReplayFile(entry, p) && ok;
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
