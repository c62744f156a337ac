/*
 * Checks the bar array against fixture files and small arrays built in memory: reading and writing
 * its file format, collecting sections, and finding bars by position or page. The array, its
 * header, BarCount and the section tables are globals, so the fixture resets them around each
 * test. Much of it turns on the difference between stored and usable bars: BarCount stops at the
 * first bar whose position goes back, while the array keeps the later records too. Bar numbers
 * start at 1, but pages and array indexes start at 0.
 */
#include <gtest/gtest.h>

#include "content/BarArray.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/content/ContentFixtures.h"

namespace {

class BarArrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    ResetBarArrayState();
  }
  void TearDown() override { ResetBarArrayState(); }
  std::string Fixture(const std::string& name) { return StructFixtures() / name; }
  RecordingMessageSink boxes_;
};

// Bars from sample positions, page 0 each, empty texts.
void SetBars(std::vector<int32_t> samples, std::vector<int16_t> pages = {}) {
  // Resizing comes first because the loop writes by index, and counting comes last because it
  // reads the positions.
  ResizeBarArray(static_cast<int32_t>(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) {
    BarArray[i].SamplePosition = samples[i];
    BarArray[i].Page = i < pages.size() ? pages[i] : 0;
  }
  CountValidBars();
}

TEST_F(BarArrayTest, RoundTripKeepsEveryDefinedByte) {
  std::string in = Fixture("song.bry");
  ASSERT_TRUE(ReadBarArrayFile(in, /*developerMode=*/true));
  ASSERT_EQ(BarArray.size(), 12u);
  EXPECT_EQ(BarCount, 12);
  const TBarRecord& b3 = BarArray[2];
  EXPECT_EQ(b3.SamplePosition, 88200);
  EXPECT_EQ(b3.SecondValue, 7002);
  EXPECT_EQ(b3.Page, 0);
  EXPECT_EQ((std::array{b3.Left, b3.Top, b3.Right, b3.Bottom}), (std::array{12, 22, 112, 62}));
  EXPECT_EQ(b3.Text, "Verse*");  // developer mode keeps the star

  TempFolder out;
  ASSERT_TRUE(WriteBarArrayFile(out / "copy.bry"));
  std::vector<uint8_t> a = ReadAllBytes(in), b = ReadAllBytes(out / "copy.bry");
  ASSERT_EQ(a.size(), b.size());
  // The header whole (bytes 0..3 and 8..13 as read); in each record every
  // byte up to the end of the text (what follows a text is undefined).
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 16, b.begin()));
  for (size_t r = 0; r < 12; ++r) {
    // A record takes 50 bytes after the 16-byte header: 18 bytes of fields, the length byte at
    // offset 18, then room for 31 characters. "Verse*" has length 6, so 19 + 6 = 25 bytes of its
    // record are compared.
    size_t at = 16 + r * 50, used = 19 + a[at + 18];
    SCOPED_TRACE(r);
    EXPECT_TRUE(std::equal(a.begin() + at, a.begin() + at + used, b.begin() + at));
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(BarArrayTest, SectionsLoseTheirStarOutsideDeveloperMode) {
  ASSERT_TRUE(ReadBarArrayFile(Fixture("song.bry"), /*developerMode=*/false));
  ASSERT_EQ(SectionCount, 2);
  // Section entries are bar numbers, so bar 3 is BarArray[2] below.
  EXPECT_EQ(SectionBars[0], 3);
  EXPECT_EQ(SectionBars[1], 11);
  EXPECT_EQ(BarArray[2].Text, "Verse");
  EXPECT_EQ(BarArray[10].Text, "Chorus");
  EXPECT_EQ(BarArrayHeader.PageCount(), 3);  // the last usable bar's page (11 / 5 = 2) + 1
}

TEST_F(BarArrayTest, CountsAndDamagedFiles) {
  // The records and barCount columns differ on purpose: a file can load with bars that are not
  // usable. A failed read leaves no records, and only some failures show a box.
  struct Case {
    const char* file;
    bool ok;
    size_t records;
    int barCount;
    const char* message;  // part of the one box shown, "" for none
  } cases[] = {
      {"big.bry", true, 1310, 1310, "This file has more than 1310 bars in it!"},
      {"negative.bry", false, 0, 0, "negative"},
      {"zero.bry", false, 0, 0, ""},
      {"short.bry", true, 5, 2, "shorter"},
      {"backwards.bry", true, 4, 2, ""},     // 0, 1000, 900, 2000: the third goes back
      {"zero-second.bry", true, 3, 1, ""},   // 0, 0, 500: the second is 0
      {"missing.bry", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    boxes_.Clear();
    EXPECT_EQ(ReadBarArrayFile(Fixture(c.file), false), c.ok);
    EXPECT_EQ(BarArray.size(), c.records);
    EXPECT_EQ(BarCount, c.barCount);
    if (*c.message) {
      ASSERT_EQ(boxes_.boxes().size(), 1u);
      EXPECT_NE(boxes_.boxes()[0].text.find(c.message), std::string::npos) << boxes_.boxes()[0].text;
    } else {
      EXPECT_TRUE(boxes_.boxes().empty());
    }
  }
}

// A rectangle dragged past what the file's 16-bit fields hold is written at
// their limits, never wrapped round to the other side of the page.
TEST_F(BarArrayTest, RectanglesBeyondSixteenBitsAreWrittenAtTheLimits) {
  SetBars({0, 100});
  BarArray[1].Left = 40000;
  BarArray[1].Top = -40000;
  BarArray[1].Right = 70000;
  BarArray[1].Bottom = -70000;
  // The fields in memory are wider than the file's, so the limits only show after a trip through
  // the bytes.
  const std::vector<uint8_t> bytes = BarArrayFileBytes();
  ASSERT_TRUE(ReadBarArrayBytes(bytes.data(), bytes.size(), true));
  ASSERT_EQ(BarArray.size(), 2u);
  EXPECT_EQ((std::array{BarArray[1].Left, BarArray[1].Top, BarArray[1].Right, BarArray[1].Bottom}),
            (std::array{32767, -32768, 32767, -32768}));
}

TEST_F(BarArrayTest, TextLengthByteAbove31IsClamped) {
  ASSERT_TRUE(ReadBarArrayFile(Fixture("longtext.bry"), true));
  EXPECT_EQ(BarArray[0].Text, std::string(31, 'x'));
  std::vector<uint8_t> bytes = BarArrayFileBytes();
  // Byte 34 is the length byte of the first record. It is written back as the clamped 31, not as
  // the value that was read.
  EXPECT_EQ(bytes[16 + 18], 31);
}

TEST_F(BarArrayTest, OnlyUsableBarsStartSections) {
  SetBars({0, 100, 0, 300});
  BarArray[1].Text = "A*";
  BarArray[3].Text = "B*";  // after the unusable bar 3
  CollectSections(false);
  // Bar 3 falls back to 0, so counting stops at 2 even though bar 4, at 300, is later than bar 2.
  // Its star also stays, since only collected sections lose theirs.
  EXPECT_EQ(BarCount, 2);
  ASSERT_EQ(SectionCount, 1);
  EXPECT_EQ(SectionBars[0], 2);
  EXPECT_EQ(BarArray[3].Text, "B*");
}

TEST_F(BarArrayTest, BarAtPositionIsTheOneCurrentBarRule) {
  EXPECT_EQ(BarAtPosition(12345), 0);  // no bars: never loops, never bar -1
  SetBars({1000, 2000, 3000});
  struct {
    int64_t position;
    int bar;
  } cases[] = {{0, 1}, {999, 1}, {1000, 1}, {1999, 1}, {2000, 2}, {2999, 2}, {3000, 3}, {1 << 30, 3}};
  // The rule picks the last bar that starts at or before the position, and bar 1 for anything
  // earlier than the first start.
  for (auto c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(BarAtPosition(c.position), c.bar);
  }
}

TEST_F(BarArrayTest, PageAndNearestLookups) {
  // With no bars this lookup gives 1, where BarAtPosition gives 0.
  EXPECT_EQ(NearestBar(500), 1);
  SetBars({0, 100, 200, 300, 400}, {0, 0, 1, 1, 2});
  // The second argument is returned when the page has no bar; -7 can't be mistaken for a bar
  // number.
  EXPECT_EQ(FirstBarOfShownPage(1, -7), 3);
  SetBars({0, 100, 200}, {0, 0, 2});
  EXPECT_EQ(FirstBarOfShownPage(1, -7), -7) << "no bar on that page: not a later page's bar";
  SetBars({0, 100, 200, 300, 400}, {0, 0, 1, 1, 2});
  EXPECT_EQ(LastBarOfShownPage(1, -7), 4);
  EXPECT_EQ(FirstBarOfShownPage(5, -7), -7);
  EXPECT_EQ(LastBarOfShownPage(2, -7), 5);
  // A page ends where the first bar after it starts, here bar 5 at 400. The last page has no such
  // bar and takes the fallback.
  EXPECT_EQ(ShownPageEndPosition(1, 99999), 400);
  EXPECT_EQ(ShownPageEndPosition(2, 99999), 99999);
  // 149 is 49 from bar 2 and 51 from bar 3.
  EXPECT_EQ(NearestBar(149), 2);
  EXPECT_EQ(NearestBar(150), 2);  // equal distances: the first
  EXPECT_EQ(NearestBar(151), 3);
  EXPECT_EQ(NearestBar(-50), 1);
}

TEST_F(BarArrayTest, ResizeKeepsTheFirstRecordsAndCaps) {
  SetBars({0, 100, 200});
  BarArray[1].Text = "keep";
  ASSERT_TRUE(ResizeBarArray(2));
  EXPECT_EQ(BarArray.size(), 2u);
  EXPECT_EQ(BarArray[1].Text, "keep");
  ASSERT_TRUE(ResizeBarArray(5000));
  EXPECT_EQ(BarArray.size(), 1310u);
  EXPECT_EQ(BarArrayHeader.Count(), 1310);
  // Growing again gives blank records: the old third bar, at 200, does not come back after the
  // shrink to 2.
  EXPECT_EQ(BarArray[2], TBarRecord{});
  // Resizing recounts by itself. The positions are 0, 100, 0 and so on, so the blank third bar
  // ends the usable run.
  EXPECT_EQ(BarCount, 2);
  ASSERT_TRUE(ResizeBarArray(0));
  EXPECT_EQ(BarCount, 0);
  EXPECT_FALSE(WriteBarArrayFile(StructFixtures() / "never.bry"));  // nothing to write
}

}  // namespace
