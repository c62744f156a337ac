// The binary settings file on arbitrary bytes: whatever it holds, every field
// ends inside its range (clamping what was read changes nothing more), and a
// file of the blocks reads back to the same bytes.
#include <vector>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/SettingsBinary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  SetBinarySettingsDefaults();
  SettingsPaths paths;
  paths.settingsFolder = FuzzScratchFolder().string() + "/";
  // Inputs starting with '!' get the magic in front, so mutations reach the fields.
  if (size > 0 && data[0] == '!') {
    std::vector<uint8_t> file(kBinarySettingsMagic, kBinarySettingsMagic + kMagicSize);
    file.insert(file.end(), data + 1, data + size);
    FuzzWriteFile(paths.BinaryFileName(), file.data(), file.size());
  } else {
    FuzzWriteFile(paths.BinaryFileName(), data, size);
  }
  // The song count comes from the content; take it from the input's length.
  int32_t songCount = int32_t(size % 300);
  ReadBinarySettings(paths, songCount);
  std::vector<uint8_t> read = EncodeBinarySettings();
  ClampBinarySettings(songCount);
  FUZZ_CHECK(EncodeBinarySettings() == read);
  FuzzWriteFile(paths.BinaryFileName(), read.data(), read.size());
  SetBinarySettingsDefaults();
  ReadBinarySettings(paths, songCount);
  FUZZ_CHECK(EncodeBinarySettings() == read);
  return 0;
}
