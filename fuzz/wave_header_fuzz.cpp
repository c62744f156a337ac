// The RIFF/WAVE header reader over arbitrary bytes: it must refuse or accept
// without reading outside the input, and an accepted header must describe
// data inside the file.
#include <cstdlib>

#include "audio/WaveFile.h"
#include "fuzz/FuzzReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWaveFileInfo info;
  std::string error;
  if (ParseWaveHeader(data, size, &info, &error)) {
    if (info.channels == 0 || info.rate <= 0 || info.bits == 0 || info.dataOffset < 0 ||
        info.dataOffset + info.dataSize > int64_t(size) || info.dataSize % info.BlockBytes() != 0)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
