// The favourites file over arbitrary bytes: at most 401 flags are taken and
// the rest stays as it was.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "content/SongLibrary.h"
#include "fuzz/FuzzReplay.h"
#include "shared/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingMessageSink quiet;
  static std::string path = [] {
    char name[] = "/tmp/kf-fav-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FavoriteFlags.fill(0xAA);
  if (!ReadFavoritesFile(path)) std::abort();
  for (size_t i = 0; i < FavoriteFlags.size(); ++i) {
    uint8_t expected = i < size ? data[i] : 0xAA;
    if (FavoriteFlags[i] != expected) std::abort();
  }
  quiet.Clear();
  return 0;
}
