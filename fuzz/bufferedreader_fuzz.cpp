// The buffered reader's numbers on arbitrary bytes. The input is both the
// file and a program: its first two bytes give the read limit, every later
// byte one read (byte, inline byte, big-endian number, variable-length
// quantity, or a peeked run and a consume). Whatever the mix, the reader hands
// out exactly the file's bytes up to the limit (0 past the file's end or the
// limit, with an error), and its position never leaves the block.
#include <algorithm>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/BufferedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FuzzQuietMessages();
  std::string path = FuzzWriteFile("numbers.bin", data, size);
  int32_t limit = int32_t((data[0] | data[1] << 8) % (size + 100));
  size_t available = std::min<size_t>(size, size_t(limit));
  auto expected = [&](size_t p) -> uint8_t { return p < available ? data[p] : 0; };

  ResetBufferedFileState();
  BinaryFile file;
  FUZZ_CHECK(file.Open(path, BinaryFile::Mode::Read));
  BufStartReader(&file, limit);
  size_t p = 0;  // bytes the reader has handed out
  for (size_t i = 2; i < size && i < 4096; ++i) {
    uint8_t op = data[i] & 7, arg = data[i] >> 3;
    switch (op) {
      case 0:
      case 1: {
        uint8_t b = op == 0 ? BufReadByte() : BufReadByteInline();
        FUZZ_CHECK(b == expected(p));
        ++p;
        break;
      }
      case 2:
      case 3: {
        int n = 1 + arg % 4;
        uint32_t want = 0;
        for (int k = 0; k < n; ++k) want = want << 8 | expected(p + size_t(k));
        FUZZ_CHECK(BufReadBigEndian(n) == want);
        p += size_t(n);
        break;
      }
      case 4:
      case 5: {
        uint32_t want = 0;
        int k = 0;
        bool ended = false;
        for (; k < 4; ++k) {
          uint8_t b = expected(p + size_t(k));
          want = want << 7 | (b & 0x7Fu);
          if (!(b & 0x80)) {
            ended = true;
            break;
          }
        }
        uint8_t errorBefore = BufFile.IoError;
        FUZZ_CHECK(BufReadVarLen() == (ended ? want : 0));
        if (!ended) FUZZ_CHECK(BufFile.IoError != 0 || errorBefore != 0);
        p += size_t(ended ? k + 1 : 4);
        break;
      }
      default: {
        const uint8_t* run = nullptr;
        int n = BufPeekRun(run);
        FUZZ_CHECK(n >= 0 && n <= 49);
        FUZZ_CHECK(n == 0 || p + size_t(n) <= available);
        for (int k = 0; k < n; ++k) FUZZ_CHECK(run[k] == expected(p + size_t(k)));
        int take = n ? arg % (n + 1) : 0;
        BufConsume(take);
        p += size_t(take);
        break;
      }
    }
    FUZZ_CHECK(BufFile.readPosition >= 0 && BufFile.readPosition < 50);
    FUZZ_CHECK(BufFile.bytesRead >= 0 && BufFile.bytesRead <= limit + 1);
    if (p > size_t(limit) || p > size) FUZZ_CHECK(BufFile.IoError != 0);
  }
  ResetBufferedFileState();
  return 0;
}
