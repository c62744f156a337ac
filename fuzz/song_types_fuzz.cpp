// The song-type index ("TYPES.BIN") over arbitrary bytes: a refused file
// leaves every record cleared, an accepted one a table of every song.
#include <cstdlib>
#include <string_view>

#include "content/SongLibrary.h"
#include "fuzz/FuzzReplay.h"
#include "shared/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingMessageSink quiet;
  SongCount = size > 0 ? 1 + data[0] % kMaxSongs : 1;
  bool read = ReadSongTypesBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  quiet.Clear();
  if (SongTypeTable.size() != size_t(kSongTableSize)) std::abort();
  if (!read)
    for (const TSongTypeRecord& r : SongTypeTable)
      if (!(r == TSongTypeRecord{})) std::abort();
  return 0;
}
