// The MIDI reader takes bytes through the inline fast paths of the buffered
// reader; they must hand out exactly what BufReadByte would, errors included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shared/BufferedFile.h"
#include "SongTestSupport.h"

namespace {
// What one read gives: the byte, then the error code and the running byte count as they stand
// after it.
struct Step {
  uint8_t byte;
  uint8_t error;
  int32_t bytesRead;
};

TEST(BufferedRun, FastPathsEqualBufReadByte) {
  TempFolder folder;
  // The fixed seed repeats the same sizes, limits and mix of paths on each run.
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    size_t size = random() % 300;
    Bytes data(size);
    for (auto& b : data) b = uint8_t(random());
    std::string path = folder.Write("f.bin", data);
    int32_t limit = int32_t(random() % 320);  // past the end of the file too
    // Five reads beyond the limit compare the behaviour after the end as well.
    size_t reads = size_t(limit) + 5;

    std::vector<Step> plain;
    {
      // Both passes start from the same reset state, or leftovers of one would show up as
      // differences.
      ResetBufferedFileState();
      BinaryFile f;
      ASSERT_TRUE(f.Open(path, BinaryFile::Mode::Read));
      BufStartReader(&f, limit);
      for (size_t i = 0; i < reads; ++i) {
        uint8_t b = BufReadByte();
        plain.push_back({b, IoError, BufFile.bytesRead});
      }
    }
    std::vector<Step> fast;
    {
      ResetBufferedFileState();
      BinaryFile f;
      ASSERT_TRUE(f.Open(path, BinaryFile::Mode::Read));
      BufStartReader(&f, limit);
      while (fast.size() < reads) {
        const uint8_t* run;
        int n = BufPeekRun(run);
        if (n > 0 && random() % 2) {
          int k = 1 + int(random() % uint32_t(n));
          k = std::min<int>(k, int(reads - fast.size()));
          int32_t before = BufFile.bytesRead;
          // Peeking does not move the count; BufConsume does. The expected counts are therefore
          // worked out by hand: with 10 bytes read before and k = 3 they are 11, 12 and 13.
          for (int i = 0; i < k; ++i) fast.push_back({run[i], IoError, before + i + 1});
          BufConsume(k);
        } else {
          uint8_t b = BufReadByteInline();
          fast.push_back({b, IoError, BufFile.bytesRead});
        }
      }
    }
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(plain[i].byte, fast[i].byte);
      EXPECT_EQ(plain[i].error, fast[i].error);
      EXPECT_EQ(plain[i].bytesRead, fast[i].bytesRead);
      // One wrong byte would usually upset those after it, so only the first difference is
      // reported.
      if (HasFailure()) return;
    }
  }
  ResetBufferedFileState();
}
}  // namespace
