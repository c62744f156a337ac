// The content definition reader over arbitrary bytes, in both passes and as
// Japanese content: the tables keep their sizes and the counts their ranges.
#include <cstdlib>
#include <string_view>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "fuzz/FuzzReplay.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingMessageSink quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LanguageIndex = size > 0 && data[0] % 2 ? 10 : 0;
  ResetContentDefinition();
  ResetTransportState();
  for (bool firstPass : {true, false}) {
    DefineReadOptions options;
    options.stopAfterPrefix = firstPass;
    if (!ReadDefineBytes(bytes, options)) std::abort();
  }
  quiet.Clear();
  if (SongCount < 1 || SongCount > kMaxSongs || ListCount < 1 || ListCount > kMaxLists) std::abort();
  if (SongTypeTable.size() != size_t(kSongTableSize) || SongFilePrefix.size() > 2) std::abort();
  if (PartCount > 10 || WebPageAddress.size() > kWebAddressLimit || ProgramTitle.size() > kProgramTitleLimit)
    std::abort();
  for (const auto& t : SongTitleTable)
    if (t.Title.size() > kSongTitleLimit || t.SecondName.size() > kSecondNameLimit) std::abort();
  return 0;
}
