// overviewfile SONG.WAV...
//
// Writes SONG.OVU beside each wave (the base name with ".OVU"), the 620
// column bytes exactly as the program builds them when it loads the song.
// Exit code 0 when every file was written, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/Overview.h"
#include "shared/BufferedFile.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: overviewfile SONG.WAV...\n");
    return 1;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path wave = argv[i];
    OverviewBytes columns{};
    std::string error;
    if (BuildOverviewColumns(wave, columns, {}, &error) != OverviewResult::Built) {
      std::fprintf(stderr, "overviewfile: %s: %s\n", wave.c_str(), error.empty() ? "cannot be read" : error.c_str());
      ++failed;
      continue;
    }
    // The name the loader looks for: the song's base name, upper-case extension.
    std::filesystem::path out = wave;
    out.replace_extension(".OVU");
    if (!WriteFileAtomically(out.string(), columns.data(), columns.size())) {
      std::fprintf(stderr, "overviewfile: %s cannot be written\n", out.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
