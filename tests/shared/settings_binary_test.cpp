/*
 * Pins the byte layout of the binary settings file and how its reader treats damaged, foreign and
 * short files. EncodeBinarySettings turns the global settings into a 1224-byte image,
 * WriteBinarySettings saves it, and ReadBinarySettings fills the same globals from the file. Many
 * tests therefore start from the defaults, change a few bytes of an encoded image, write it, read
 * it and look at the globals or encode them again. Because the settings are global, they must be
 * put back to the defaults before each new case, or values of the last one remain.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "settings_test_support.h"
#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/StringTable.h"

using namespace settings_test;

namespace {

// File offsets of the blocks.
constexpr size_t kTrack = 9, kDma = 127, kLevels = 271, kOpt = 279;

// The bytes are joined as unsigned values, because shifting a set bit into the sign of an int is
// not portable. The cast at the end restores negatives: FB FF FF FF becomes -5.
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
void PutLe(std::vector<uint8_t>& b, size_t at, int64_t v, int width) {
  // Works for negatives too, since the conversion to unsigned keeps the two's complement bits:
  // -100 in one byte is 0x9C, and -5 in four bytes is FB FF FF FF.
  for (int i = 0; i < width; ++i) b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}

class BinarySettings : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    SetBinarySettingsDefaults();
    paths.settingsFolder = folder.Folder();
    paths.prefix = "KF";
  }
  // The globals outlive the fixture, so they are also reset afterwards for tests that do not use
  // it.
  void TearDown() override { SetBinarySettingsDefaults(); }
  // The name is the prefix "KF" with a fixed ending; it must match what ReadBinarySettings builds
  // from paths, or the reader would find no file.
  std::string FilePath() const { return folder.File("KF_ZBP.CF2"); }
  void WriteFile(const std::vector<uint8_t>& bytes) { WriteAll(FilePath(), std::string(bytes.begin(), bytes.end())); }

  TempFolder folder;
  SettingsPaths paths;
  RecordingMessageSink boxes;
};

// The blocks follow an 8-byte magic and one byte for RandomPlayback, without padding: 9 + 118 +
// 144 + 8 + 945 = 1224. The running sums 9, 127, 271 and 279 are the offset constants above, so a
// block that changes its size moves everything behind it and breaks files already saved.
TEST_F(BinarySettings, BlockSizesArePinned) {
  BinaryBlockSizes s = EncodedBlockSizes();
  EXPECT_EQ(s.trackSettings, 118u);
  EXPECT_EQ(s.dmaTable, 144u);
  EXPECT_EQ(s.audioTrackLevels, 8u);
  EXPECT_EQ(s.options, 945u);
  EXPECT_EQ(EncodeBinarySettings().size(), 1224u);
}

// The start-up defaults, checked byte by byte at their documented offsets.
TEST_F(BinarySettings, DefaultsLandAtTheirOffsets) {
  std::vector<uint8_t> b = EncodeBinarySettings();
  // The magic is compared as 8 raw bytes; no closing NUL follows it, as the next byte is already
  // RandomPlayback.
  ASSERT_EQ(std::memcmp(b.data(), "VZCFG102", 8), 0);
  const struct {
    size_t offset;
    uint8_t value;
  } bytes[] = {
      // TrackSettings: channels (part 1 bass on 2, part 2 drums on 10), patches of parts 1-5,
      // volume, reverb, pan, all-parts volume, forced guitar channel.
      {kTrack + 0, 2}, {kTrack + 1, 10}, {kTrack + 2, 3}, {kTrack + 9, 10},
      {kTrack + 10, 32}, {kTrack + 13, 26}, {kTrack + 14, 11}, {kTrack + 15, 0},
      {kTrack + 20, 127}, {kTrack + 29, 127}, {kTrack + 40, 40}, {kTrack + 49, 40},
      {kTrack + 51, 127}, {kTrack + 52, 64}, {kTrack + 61, 64}, {kTrack + 87, 1}, {kTrack + 88, 0},
      // AudioTrackLevels.
      {kLevels + 0, 80}, {kLevels + 3, 80}, {kLevels + 4, 64}, {kLevels + 7, 64},
      // Options.
      {kOpt + 8, 1}, {kOpt + 9, 1}, {kOpt + 10, 1}, {kOpt + 11, 0}, {kOpt + 12, 3}, {kOpt + 16, 1},
      {kOpt + 28, 1}, {kOpt + 29, 1}, {kOpt + 30, 100}, {kOpt + 31, 0}, {kOpt + 33, 5}, {kOpt + 34, 100},
      {kOpt + 36, 100}, {kOpt + 371, 100}, {kOpt + 383, 100}, {kOpt + 396, 1}, {kOpt + 400, 1},
      {kOpt + 401, 0}, {kOpt + 921, 24}, {kOpt + 922, 24}, {kOpt + 923, 0}, {kOpt + 924, 8},
      {kOpt + 941, 1}, {kOpt + 943, 1}, {kOpt + 944, 0},
  };
  // Where a field is wider than a byte, only its low byte is looked at, which is enough for small
  // defaults: the 100 at kOpt + 371 starts a four-byte number.
  for (const auto& e : bytes) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(b[e.offset], e.value);
  }
  for (size_t i = kDma; i < kLevels; ++i) EXPECT_EQ(b[i], 0) << i;
  // A table that was never read counts as missing, not as one full of valid zeros.
  EXPECT_TRUE(DmaTableMissing);
}

// tests/tools/make_binary_settings_fixture.py placed every value with struct
// at its documented offset; the reader must find each one.
TEST_F(BinarySettings, FixtureFromTheIndependentWriterIsReadFieldByField) {
  const std::string fixture = ReadAll(std::string(KF_TESTDATA) + "/settings/fixture_ZBP.CF2");
  ASSERT_EQ(fixture.size(), 1224u);
  WriteAll(FilePath(), fixture);
  ReadBinarySettings(paths, 400);
  EXPECT_TRUE(boxes.boxes().empty());
  // The file holds the whole table, so the mark set by the defaults must be cleared.
  EXPECT_FALSE(DmaTableMissing);

  EXPECT_EQ(RandomPlayback, 1);
  const TTrackSettings& t = TrackSettings;
  const uint8_t channels[] = {2, 10, 3, 4, 5, 6, 7, 8, 9, 11};
  // Parts count from 1, while the local array counts from 0, hence channels[p - 1]. The values
  // differ from part to part and from field to field, so that a shifted offset or two swapped
  // fields would show.
  for (int p = 1; p <= 10; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(t.PartChannel[p], channels[p - 1]);
    EXPECT_EQ(t.PartPatch[p], 10 * p);
    EXPECT_EQ(t.PartVolume[p], 100 + p);
    EXPECT_EQ(t.PartChorus[p], p);
    EXPECT_EQ(t.PartReverb[p], 40 + p);
    EXPECT_EQ(t.PartPan[p], 60 + p);
    EXPECT_EQ(t.PartVelocity[p], -10 * p);
    EXPECT_EQ(t.PartTranspose[p], p - 5);
    EXPECT_EQ(t.PartMute[p], p % 2);
    EXPECT_EQ(t.PartBankMSB[p], p);
    EXPECT_EQ(t.PartBankLSB[p], 127 - p);
  }
  EXPECT_EQ(t.SortBySecondTitle, 1);
  EXPECT_EQ(t.AllPartsVolume, 100);
  // A negative value in a four-byte field proves that the sign survives.
  EXPECT_EQ(t.FineTuning, -1234);
  EXPECT_EQ(t.ForcedGuitarChannel, 0);

  // The table has 18 entries of 8 bytes, size first and then offset. Checking entries 1, 17 and 18
  // covers both ends.
  EXPECT_EQ(DmaTable[1].Size, 1024);
  EXPECT_EQ(DmaTable[1].Offset, -512);
  EXPECT_EQ(DmaTable[17].Size, 17 * 1024);
  EXPECT_EQ(DmaTable[18].Size, 2048);
  EXPECT_EQ(DmaTable[18].Offset, 1234);
  // Element 0 is unused and not in the file: the 8 bytes are four volumes followed by four pans,
  // read into elements 1 to 4.
  EXPECT_EQ(AudioTrackLevels.Volume, (std::array<uint8_t, 5>{0, 100, 90, 80, 70}));
  EXPECT_EQ(AudioTrackLevels.Pan, (std::array<uint8_t, 5>{0, 0, 63, 64, 127}));

  const TOptions& o = Options;
  EXPECT_EQ(o.UseIndexFingerPosition, 0);
  EXPECT_EQ(o.ShowAeolianPosition, 1);
  EXPECT_EQ(o.NoteNamesMode, 2);
  EXPECT_EQ(o.AutoSetPosition, 1);
  EXPECT_EQ(o.ShowSongMemos, 0);
  EXPECT_EQ(o.PrintFontPercent, 150);
  EXPECT_EQ(o.PictureJpgQuality, 75);
  EXPECT_EQ(o.PictureJpgSmoothing, 20);
  EXPECT_EQ(o.ScreenFontPercent, 120);
  EXPECT_EQ(o.TrebleStaffPrinted[1], 1);
  EXPECT_EQ(o.TrebleStaffPrinted[2], 0);
  EXPECT_EQ(o.BassStaffPrinted[48], 1);
  EXPECT_EQ(o.TablaturePrinted[2], 1);
  EXPECT_EQ(o.FontChoice1, 1);
  EXPECT_EQ(o.Font1.Height, -16);
  EXPECT_EQ(o.Font1.Weight, 700);
  EXPECT_EQ(o.Font1.Italic, 1);
  EXPECT_EQ(o.Font1.PitchAndFamily, 34);
  EXPECT_EQ(o.Font1.Face(), "Liberation Serif");
  EXPECT_EQ(o.FontChoice2, 2);
  EXPECT_EQ(o.Font2.Face(), "Noto Music");
  EXPECT_EQ(o.FontChoice3, 3);
  EXPECT_EQ(o.Font3.Height, -20);
  EXPECT_EQ(o.FontSizePercent, (std::array<int32_t, 4>{110, 120, 130, 140}));
  EXPECT_EQ(o.WaveThreadCallback, 1);
  EXPECT_EQ(o.HintMode, 2);
  EXPECT_EQ(o.ReopenLastSession, 1);
  EXPECT_EQ(o.LastSong, 37);
  EXPECT_EQ(PageNameText(o.LastChapterPage), "CHAPTERS.HTM");
  EXPECT_EQ(PageNameText(o.LastContentsPage), "Contents2.htm");
  EXPECT_EQ(o.KeyboardLowestKey, (std::array<uint8_t, 2>{36, 24}));
  EXPECT_EQ(o.KeyboardOctaves, (std::array<uint8_t, 2>{5, 8}));
  EXPECT_EQ(o.KeyboardHeight, 180);
  EXPECT_EQ(o.KeyboardLeft, -5);
  EXPECT_EQ(o.KeyboardTop, 700);
  EXPECT_EQ(o.KeyMarkNamesMode, 1);
  EXPECT_EQ(o.ShowToolbarCaptions, 0);
  EXPECT_EQ(o.ExpandNotationBitmaps, 1);

  // Every value was in range, so writing gives back the writer's bytes.
  std::vector<uint8_t> again = EncodeBinarySettings();
  // The full comparison also catches fields that the checks above do not name, as long as the
  // reader or the writer alters them.
  EXPECT_EQ(std::string(again.begin(), again.end()), fixture);
}

// The state of the golden file: the defaults with a change in every block.
void SetGoldenState() {
  // Starting from the defaults makes the state complete, so the bytes do not depend on what ran
  // before. The golden file was made from exactly these values; a change here needs a new golden
  // file.
  SetBinarySettingsDefaults();
  RandomPlayback = 1;
  TrackSettings.PartPatch[6] = 73;
  TrackSettings.PartTranspose[3] = -12;
  TrackSettings.FineTuning = 8191;
  DmaTable[3] = {4096, -8192};
  AudioTrackLevels.Pan[2] = 63;
  Options.FontSizePercent[2] = 250;
  Options.LastSong = 12;
  SetPageNameText(Options.LastChapterPage, "Chapters.htm");
  Options.KeyboardLeft = 40;
  Options.Font2.SetFace("Liberation Sans");
}

TEST_F(BinarySettings, GoldenFileIsWrittenAndReadBackIdentically) {
  const std::string golden = ReadAll(std::string(KF_TESTDATA) + "/settings/golden_ZBP.CF2");
  ASSERT_EQ(golden.size(), 1224u);
  SetGoldenState();
  ASSERT_TRUE(WriteBinarySettings(paths));
  EXPECT_EQ(ReadAll(FilePath()), golden);

  // Without this reset the read could do nothing and the comparison would still pass.
  SetBinarySettingsDefaults();
  ReadBinarySettings(paths, 400);
  std::vector<uint8_t> again = EncodeBinarySettings();
  EXPECT_EQ(std::string(again.begin(), again.end()), golden);
  EXPECT_EQ(Options.Font2.Face(), "Liberation Sans");
  EXPECT_TRUE(boxes.boxes().empty());
}

// A damaged file: every value outside its range is pulled back into it.
TEST_F(BinarySettings, OutOfRangeValuesAreClamped) {
  // Each row puts raw into width bytes at offset, and read fetches the global it should land in.
  // The rows follow the layout: PartTranspose[2] is at 72 + 1, the offset of entry 18 in DmaTable
  // is at 17 * 8 + 4 = 140, and FontSizePercent[3] is at 371 + 3 * 4 = 383. The velocity byte 0x80
  // is -128 when signed and is pulled up to -127. A last song outside its range is not moved to
  // the nearest limit but becomes 0.
  const struct {
    const char* what;
    size_t offset;
    int width;
    int64_t raw;
    // The lambdas capture nothing and look at the globals when called, so they see the values
    // after the read.
    std::function<int64_t()> read;
    int64_t expected;
  } cases[] = {
      {"channel", kTrack + 0, 1, 200, [] { return TrackSettings.PartChannel[1]; }, 16},
      {"patch", kTrack + 10, 1, 255, [] { return TrackSettings.PartPatch[1]; }, 127},
      {"volume", kTrack + 20, 1, 128, [] { return TrackSettings.PartVolume[1]; }, 127},
      {"velocity -128", kTrack + 62, 1, 0x80, [] { return TrackSettings.PartVelocity[1]; }, -127},
      {"transpose +100", kTrack + 72, 1, 100, [] { return TrackSettings.PartTranspose[1]; }, 24},
      {"transpose -100", kTrack + 73, 1, -100, [] { return TrackSettings.PartTranspose[2]; }, -24},
      {"fine tuning", kTrack + 82, 4, 100000, [] { return TrackSettings.FineTuning; }, 8191},
      {"mute", kTrack + 88, 1, 9, [] { return TrackSettings.PartMute[1]; }, 1},
      {"bank LSB", kTrack + 108, 1, 200, [] { return TrackSettings.PartBankLSB[1]; }, 127},
      {"dma size", kDma + 0, 4, 1000000000, [] { return DmaTable[1].Size; }, 50000},
      {"dma offset", kDma + 140, 4, -1000000000, [] { return DmaTable[18].Offset; }, -50000},
      {"audio volume", kLevels + 1, 1, 255, [] { return AudioTrackLevels.Volume[2]; }, 127},
      {"audio pan", kLevels + 7, 1, 200, [] { return AudioTrackLevels.Pan[4]; }, 127},
      {"note names", kOpt + 12, 1, 9, [] { return Options.NoteNamesMode; }, 3},
      {"print font 0%", kOpt + 30, 2, 0, [] { return Options.PrintFontPercent; }, 25},
      {"screen font 0%", kOpt + 36, 2, 0, [] { return Options.ScreenFontPercent; }, 10},
      {"screen font huge", kOpt + 36, 2, 65535, [] { return Options.ScreenFontPercent; }, 1000},
      {"font size 0%", kOpt + 375, 4, 0, [] { return Options.FontSizePercent[1]; }, 10},
      {"font size negative", kOpt + 383, 4, -5, [] { return Options.FontSizePercent[3]; }, 10},
      {"font choice", kOpt + 245, 1, 77, [] { return Options.FontChoice2; }, 3},
      {"jpg quality", kOpt + 34, 1, 250, [] { return Options.PictureJpgQuality; }, 100},
      {"hint mode", kOpt + 398, 1, 5, [] { return Options.HintMode; }, 2},
      {"last song above count", kOpt + 401, 4, 401, [] { return Options.LastSong; }, 0},
      {"last song negative", kOpt + 401, 4, -3, [] { return Options.LastSong; }, 0},
      {"view mode", kOpt + 917, 1, 7, [] { return Options.LastViewMode; }, 1},
      {"lowest key", kOpt + 921, 1, 200, [] { return Options.KeyboardLowestKey[0]; }, 108},
      {"octaves", kOpt + 924, 1, 99, [] { return Options.KeyboardOctaves[1]; }, 10},
      {"keyboard height", kOpt + 925, 4, -40, [] { return Options.KeyboardHeight; }, 0},
      {"keyboard left", kOpt + 930, 4, 2000000000, [] { return Options.KeyboardLeft; }, 32000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh image for each row keeps a single field damaged, so a wrong result points to that
    // field.
    SetBinarySettingsDefaults();
    std::vector<uint8_t> image = EncodeBinarySettings();
    PutLe(image, c.offset, c.raw, c.width);
    WriteFile(image);
    ReadBinarySettings(paths, 400);
    EXPECT_EQ(c.read(), c.expected);
  }
  EXPECT_TRUE(boxes.boxes().empty());

  // The last song is checked against the content's song count.
  SetBinarySettingsDefaults();
  std::vector<uint8_t> image = EncodeBinarySettings();
  PutLe(image, kOpt + 401, 40, 4);
  WriteFile(image);
  // The same file is read twice with a different count: song 40 of 39 is dropped to 0, song 40 of
  // 40 is kept.
  ReadBinarySettings(paths, 39);
  EXPECT_EQ(Options.LastSong, 0);
  ReadBinarySettings(paths, 40);
  EXPECT_EQ(Options.LastSong, 40);
}

// Every field of the options record that the table above does not cover,
// by its offset in the file layout: a damaged byte comes back inside the
// field's range (read back from the file image the blocks write again).
TEST_F(BinarySettings, EveryOptionsFieldIsHeldToItsRange) {
  // The offset counts from the start of the options block, so kOpt is added when the byte is
  // written. Both raw and expected are given as the number stored in the file, because the result
  // is taken from an encoded image and needs no access to the field itself.
  struct Field {
    const char* what;
    size_t offset;  // within the options block
    int width;
    int64_t raw, expected;
  };
  // The three font records start at 185, 246 and 307. Each takes 60 bytes and is preceded by its
  // one-byte font choice, which makes them 61 apart. Within a record the height is at 0, the width
  // at 4, the weight at 16 and the character set at 23. The face name fills bytes 28 to 59, so its
  // last byte must come back as 0 to close the string. Rows marked as kept use legal values, which
  // must pass through unchanged.
  std::vector<Field> fields = {
      {"picture file type", 32, 1, 200, 10},
      {"picture resolution", 33, 1, 9, 5},
      {"keyboard names mode (941)", 941, 1, 9, 3},
      {"keyboard names mode kept", 941, 1, 2, 2},
      {"font 1 height", 185, 4, 1'000'000, 1000},
      {"font 1 height negative", 185, 4, -1'000'000, -1000},
      {"font 2 weight", 246 + 16, 4, 5000, 1000},
      {"font 3 weight negative", 307 + 16, 4, -1, 0},
      {"font 1 width", 185 + 4, 4, -7, 0},
      {"font 2 escapement", 246 + 8, 4, 100'000, 3600},
      {"font 1 italic", 185 + 20, 1, 200, 1},
      {"font 3 character set unknown", 307 + 23, 1, 99, 1},
      {"font 3 character set Shift-JIS kept", 307 + 23, 1, 128, 128},
      {"font 2 face name ends inside", 246 + 59, 1, 'x', 0},
  };
  // Every flag: bytes 8-11, 15 (0..2, so 2 stays), 16, 18, 27, 28, 29, the
  // staves of 48 tracks, 183, 387, 389, 390, 396-400, 943, 944, and the
  // keyboard's 918-920, 929, 938-940 and 942.
  std::vector<size_t> flags = {8, 9, 10, 11, 16, 18, 27, 28, 29, 183, 387, 389, 390, 396, 397, 399, 400, 943, 944,
                               918, 919, 920, 929, 938, 939, 940, 942};
  // Three runs of 48 flags, one per track counted from 1: offsets 39 to 86, 87 to 134 and 135 to
  // 182.
  for (size_t t = 1; t <= 48; ++t) flags.insert(flags.end(), {38 + t, 86 + t, 134 + t});
  // 7 is no valid flag, and it must come back as 1, so a damaged flag that is not zero reads as
  // set.
  for (size_t f : flags) fields.push_back({"flag", f, 1, 7, 1});
  fields.push_back({"auto set position 0..2", 15, 1, 2, 2});
  for (const Field& c : fields) {
    SCOPED_TRACE(testing::Message() << c.what << " at " << c.offset);
    SetBinarySettingsDefaults();
    std::vector<uint8_t> image = EncodeBinarySettings();
    PutLe(image, kOpt + c.offset, c.raw, c.width);
    WriteFile(image);
    ReadBinarySettings(paths, 400);
    std::vector<uint8_t> back = EncodeBinarySettings();
    // The table holds fields of one and four bytes only; a two-byte field would need its own case
    // here.
    int64_t got = c.width == 4 ? Le32(back, kOpt + c.offset) : int64_t(back[kOpt + c.offset]);
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(BinarySettings, ForeignMissingAndShortFiles) {
  // Missing: nothing changes, nothing is shown.
  Options.HintMode = 2;
  ReadBinarySettings(paths, 400);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(Options.HintMode, 2);

  // Another magic (an older file): string 196 once, nothing taken.
  std::vector<uint8_t> old = EncodeBinarySettings();
  std::memcpy(old.data(), "VZCFG101", 8);
  // Byte 8 is RandomPlayback. It is set so that the 0 expected below proves nothing was taken from
  // behind the wrong magic.
  old[8] = 1;
  WriteFile(old);
  ReadBinarySettings(paths, 400);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(196));
  EXPECT_EQ(RandomPlayback, 0);

  // Too short even for the magic counts as foreign.
  boxes.Clear();
  // Three right characters are not enough: a partly matching magic is treated like a wrong one and
  // shows the same text.
  WriteFile({'V', 'Z', 'C'});
  ReadBinarySettings(paths, 400);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(196));

  // 500 bytes: the first four blocks and 221 bytes of Options; the rest keeps
  // its defaults (even the rest of the first font, cut in the middle).
  boxes.Clear();
  SetBinarySettingsDefaults();
  // Taken before the state changes, as the bytes behind the cut are compared with it later.
  const std::vector<uint8_t> defaults = EncodeBinarySettings();
  SetGoldenState();
  // The first font gets a weight and a name different from the defaults, because the cut falls
  // inside its record.
  Options.Font1.SetFace("Liberation Serif");
  Options.Font1.Weight = 700;
  std::vector<uint8_t> full = EncodeBinarySettings();
  WriteFile(std::vector<uint8_t>(full.begin(), full.begin() + 500));
  // Clears what SetGoldenState left behind, so the first 500 bytes can only match if they were
  // read from the file.
  SetBinarySettingsDefaults();
  ReadBinarySettings(paths, 400);
  std::vector<uint8_t> now = EncodeBinarySettings();
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + 500, full.begin()));
  EXPECT_TRUE(std::equal(now.begin() + 500, now.end(), defaults.begin() + 500));
  EXPECT_EQ(Options.Font1.Weight, 700);
  // The options start at 279, so 221 of their bytes are in the file. The name starts at 185 + 28 =
  // 213, which leaves 8 characters of "Liberation Serif".
  EXPECT_EQ(Options.Font1.Face(), "Liberati") << "the face name is cut where the file ends";
  EXPECT_FALSE(DmaTableMissing);
  ASSERT_EQ(boxes.boxes().size(), 1u) << "the short read is reported";
  EXPECT_EQ(boxes.boxes()[0].text, IOErrorText(kIoUnexpectedEof));

  // A file that ends inside the latency table says so.
  boxes.Clear();
  SetBinarySettingsDefaults();
  // The table starts at 127, so 200 bytes hold 73 of it: nine whole entries and one byte. Entry 3
  // lies at bytes 143 to 150 and is taken, although the table as a whole still counts as missing.
  WriteFile(std::vector<uint8_t>(full.begin(), full.begin() + 200));
  ReadBinarySettings(paths, 400);
  EXPECT_TRUE(DmaTableMissing);
  EXPECT_EQ(DmaTable[3].Size, 4096) << "the entries the file holds are taken";
}

}  // namespace

// The keyboard block's named fields sit at their bytes of the file.
TEST_F(BinarySettings, KeyboardFieldsLandAtTheirBytes) {
  SetBinarySettingsDefaults();
  Options.KeyboardRangeVariant = 1;
  Options.UseKeyPalette = 1;
  Options.MarkOutOfScaleKeys = 1;
  Options.ShowScaleMarksOnKeys = 1;
  Options.KeyMarkNamesMode = 3;
  Options.ColourByEventNumber = 1;
  std::vector<uint8_t> image = EncodeBinarySettings();
  // Bytes 919, 920 and 929 belong to neighbours that this test leaves at their default 0, so a
  // field written one place off would be seen.
  const size_t at[] = {918, 919, 920, 929, 938, 939, 940, 941, 942};
  const int want[] = {1, 0, 0, 0, 1, 1, 1, 3, 1};
  for (size_t i = 0; i < std::size(at); ++i) EXPECT_EQ(image[kOpt + at[i]], want[i]) << at[i];
  // Several fields above hold the same 1, so clearing this one alone ties it to byte 939.
  Options.MarkOutOfScaleKeys = 0;
  EXPECT_EQ(EncodeBinarySettings()[kOpt + 939], 0);
}
