/*
 * Checks how a wave file is reduced to a strip of one-byte columns and how that strip is cached on
 * disk. One group of tests compares the built columns with peaks that sox measures over the same
 * frames, another pins the packing of two peaks into a byte. The cache tests go through
 * LoadOrBuildOverview, which leaves its result in the global OverviewColumns. They therefore fill
 * that global with a marker or zeros before a load, so that leftover bytes can't pass for a
 * result. The folder-writable hook is global too and is put back after each cache test.
 */
#include "audio/Overview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/AudioStrings.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/support/SoxFixtures.h"

namespace {
// The peak sample values sox's stat reports for frames [first, first + count).
void SoxPeaks(const SoxFolder& dir, const std::string& name, int64_t first, int64_t count, double& max, double& min) {
  // The "s" suffix makes trim count in samples per channel instead of seconds, so the range
  // matches a column's frames exactly.
  std::string out = dir.Output("sox '" + name + "' -n trim " + std::to_string(first) + "s " + std::to_string(count) + "s stat");
  auto value = [&](const char* key) {
    size_t at = out.find(key);
    EXPECT_NE(at, std::string::npos) << out;
    // The number is read after the first colon that follows the key. A missing key fails the test
    // through the EXPECT above and yields 0.0, so parsing never starts from npos.
    return at == std::string::npos ? 0.0 : std::strtod(out.c_str() + out.find(':', at) + 1, nullptr);
  };
  max = value("Maximum amplitude");
  min = value("Minimum amplitude");
}

struct ColumnCase {
  const char* sox;  // format options
  int bits;
  const char* name;
};
class OverviewFromSox : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(OverviewFromSox, ColumnsEqualThePerColumnPeaksOfSoxStat) {
  const ColumnCase c = GetParam();
  SoxFolder dir;
  // 620 x 700 frames and 37 more that no column reads; loudness rising and falling.
  const int64_t per = 700;
  // The 37 extra frames make the length no multiple of 620: 434037 / 620 is 700.06, so a column
  // must round down to 700 frames for the sox ranges below to line up.
  ASSERT_TRUE(dir.Sox(std::string("-r 44100 -n ") + c.sox + " f.wav synth " + std::to_string(620 * per + 37) +
                      "s sine 300 sine 440 synth sine amod 0.2 fade q 0.5 -0 0.5"));
  OverviewBytes cols{};
  std::string error;
  ASSERT_EQ(BuildOverviewColumns(dir.Path("f.wav"), cols, nullptr, &error), OverviewResult::Built) << error;
  // Wider formats are compared on the 16-bit scale: a 24-bit or 32-bit peak of 0.5 counts as
  // 16384, just as a 16-bit one does.
  const double scale = c.bits == 8 ? 128.0 : 32768.0;
  int nonZero = 0;
  // Each checked column costs a sox run, so the loop samples every 23rd one: 0, 23, 46 and so on
  // up to 598.
  for (int col = 0; col < kOverviewColumns; col += 23) {
    SCOPED_TRACE(col);
    double max, min;
    SoxPeaks(dir, "f.wav", col * per, per, max, min);
    // sox prints six decimals: take the sample value nearest to it.
    int32_t hi = int32_t(std::lround(max * scale)), lo = int32_t(std::lround(min * scale));
    uint8_t expected = c.bits == 8 ? OverviewColumnByte8(hi, lo) : OverviewColumnByte16(hi, lo);
    EXPECT_EQ(int(cols[size_t(col)]), int(expected)) << "sox max " << max << " min " << min;
    nonZero += cols[size_t(col)] != 0;
  }
  // Guards against an empty success: if sox and the builder both saw silence, all comparisons
  // above would still hold.
  EXPECT_GT(nonZero, 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, OverviewFromSox,
                         ::testing::Values(ColumnCase{"-b 16 -c 2", 16, "Stereo16"}, ColumnCase{"-b 8 -c 1", 8, "Mono8"},
                                           ColumnCase{"-b 24 -c 2", 24, "Stereo24"}, ColumnCase{"-b 32 -c 1", 32, "Mono32"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The high nibble holds the positive peak and the low nibble the size of the negative one. 16-bit
// peaks are shifted right by 11 and 8-bit peaks by 3: 30000 >> 11 = 14 gives 0xE0, and 64 >> 3 = 8
// gives 0x08. A full negative peak, 32768 >> 11 = 16, must be held at 15 or it would spill out of
// its nibble.
TEST(OverviewColumnBytes, NibblesOfPeaks) {
  EXPECT_EQ(OverviewColumnByte16(2047, -2047), 0x00);
  EXPECT_EQ(OverviewColumnByte16(2047, -2048), 0x01);
  EXPECT_EQ(OverviewColumnByte16(32767, -32768), 0xFF);
  EXPECT_EQ(OverviewColumnByte16(-100, -30000), 0x0E);  // all negative: no positive peak
  EXPECT_EQ(OverviewColumnByte16(30000, 100), 0xE0);
  EXPECT_EQ(OverviewColumnByte8(0, 0), 0x00);  // 8-bit silence (128s)
  EXPECT_EQ(OverviewColumnByte8(127, -128), 0xFF);
  EXPECT_EQ(OverviewColumnByte8(-5, -64), 0x08);
}

TEST(Overview, AFileUnderSixHundredTwentyFramesFillsItsFirstColumnsOnly) {
  SoxFolder dir;
  // With 100 frames each column covers a single frame. A loud square wave keeps every one of them
  // far from zero, where a sine would have frames near its crossings that pack to 0.
  ASSERT_TRUE(dir.Sox("-r 44100 -n -b 16 -c 1 short.wav synth 100s square 1000 gain -1"));
  OverviewBytes cols;
  // The filler shows that the unused columns are really written as 0 and not merely left alone.
  cols.fill(0xAA);
  std::string error;
  ASSERT_EQ(BuildOverviewColumns(dir.Path("short.wav"), cols, nullptr, &error), OverviewResult::Built);
  for (int c = 0; c < 100; ++c) EXPECT_NE(cols[size_t(c)], 0) << c;
  for (int c = 100; c < kOverviewColumns; ++c) ASSERT_EQ(cols[size_t(c)], 0) << c;
}

class OverviewCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Sox("-r 22050 -n -b 16 -c 2 SONG.WAV synth 2 sine 440 gain -6"));
    std::filesystem::create_directories(dir.Path("cache"));
    // The hook is a global that a test may replace, so its value is kept here for TearDown.
    saved = OverviewFolderIsWritable;
  }
  void TearDown() override { OverviewFolderIsWritable = saved; }
  SoxFolder dir;
  std::function<bool(const std::filesystem::path&)> saved;
};

TEST_F(OverviewCacheTest, CancelWritesNothingThenTheNextLoadBuildsAndTheOneAfterReads) {
  int calls = 0;
  // A progress callback that returns false stops the build; this one agrees 100 times and refuses
  // on call 101.
  auto cancelAt100 = [&](int) { return ++calls <= 100; };
  OverviewColumns.fill(0x33);
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), cancelAt100), OverviewResult::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("SONG.OVU")));
  EXPECT_EQ(OverviewColumns[0], 0x33);  // the previous song's columns stay until a build ends

  int percentAtEnd = 0;
  // The comma expression stores the percentage and then returns true, which lets the build go on.
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), [&](int p) { return percentAtEnd = p, true; }),
            OverviewResult::Built);
  EXPECT_EQ(percentAtEnd, 100);
  ASSERT_EQ(std::filesystem::file_size(dir.Path("SONG.OVU")), 620u);
  const OverviewBytes built = OverviewColumns;
  EXPECT_EQ(built[300], 0x88);  // -6 dB: peaks near 16423, >> 11 = 8
  // Cleared so that the equality below can hold only if the load filled the columns from the cache
  // file.
  OverviewColumns.fill(0);
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Loaded);
  EXPECT_EQ(OverviewColumns, built);

  // A cache file of the wrong size is not trusted: it is built again.
  dir.Write("SONG.OVU", std::vector<uint8_t>(619, 0xFF));
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Built);
  EXPECT_EQ(OverviewColumns, built);
}

TEST_F(OverviewCacheTest, ReadOnlyContentCachesInItsOwnSubFolderOfTheCacheFolder) {
  // Makes the song's folder count as read-only without touching real permissions, which forces the
  // cache folder to be used.
  OverviewFolderIsWritable = [](const std::filesystem::path&) { return false; };
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Built);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("SONG.OVU")));
  const std::filesystem::path cached = OverviewFileInCache(dir.Path("SONG"), dir.Path("cache"));
  EXPECT_EQ(cached.parent_path().parent_path(), std::filesystem::path(dir.Path("cache")) / "overview");
  ASSERT_TRUE(std::filesystem::exists(cached));
  // Another content folder with a song of the same name gets its own file.
  std::filesystem::create_directories(dir.Path("other"));
  EXPECT_NE(OverviewFileInCache(dir.Path("other/SONG"), dir.Path("cache")), cached);
  const OverviewBytes built = OverviewColumns;
  OverviewColumns.fill(0);
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Loaded);
  EXPECT_EQ(OverviewColumns, built);
}

TEST_F(OverviewCacheTest, ARefusedWaveShowsItsMessageAndKeepsThePreviousColumns) {
  ASSERT_TRUE(dir.Sox("-r 22050 -n -e floating-point -b 32 -c 2 FLOAT.WAV synth 1 sine 440"));
  // A marker for the previous song's columns; a failed load must leave it in place.
  OverviewColumns.fill(0x21);
  RecordingMessageSink sink;
  EXPECT_EQ(LoadOrBuildOverview(dir.Path("FLOAT"), dir.Path("cache"), nullptr), OverviewResult::Failed);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, LoadStringById(kStrWaveNotPcm));
  EXPECT_EQ(OverviewColumns[10], 0x21);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("FLOAT.OVU")));
}
}  // namespace
