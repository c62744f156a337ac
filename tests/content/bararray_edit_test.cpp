// The bar-array editors' model: resize, insert and delete with their
// questions, section names, and the generator's page layout.
#include <gtest/gtest.h>

#include "content/BarArray.h"
#include "content/BarArrayEdit.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {

// The fixture pairs a reset bar array with a recorder that answers OK until SetAnswer changes it.
// The tests count the recorded boxes to tell an edit that was refused outright from one that was
// asked about and cancelled.
class BarArrayEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The questions are compared word for word below, so the string table has to be in its start
    // state first.
    ResetStringTableState();
    ResetBarArrayState();
  }
  void TearDown() override { ResetBarArrayState(); }
  // n bars 44100 samples apart, text "b<i>", page i / 4, rectangle from i.
  static void MakeBars(int n) {
    ResizeBarArray(n);
    for (int i = 0; i < n; ++i) {
      TBarRecord& b = BarArray[size_t(i)];
      b.SamplePosition = i * 44100;
      b.Text = "b" + std::to_string(i + 1);
      b.Page = int16_t(i / 4);
      b.Left = i, b.Top = 10 + i, b.Right = 20 + i, b.Bottom = 30 + i;
    }
    // BarCount is worked out from the sample positions, so it can only be taken once the loop has
    // set them.
    CountValidBars();
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (const TBarRecord& b : BarArray) v.push_back(b.Text);
    return v;
  }
  RecordingMessageSink boxes_{IDOK};
};

// One array is carried through the whole test, so each step relies on the one before: 4 bars, 5
// after the insert, then 4 and 3 after the deletes.
TEST_F(BarArrayEditTest, InsertDeleteAndResizeAskAndCancelKeepsEveryByte) {
  MakeBars(4);
  const std::vector<uint8_t> before = BarArrayFileBytes();
  boxes_.SetAnswer(IDCANCEL);
  EXPECT_FALSE(InsertBarAsked(2));
  EXPECT_FALSE(DeleteBarAsked(3));
  EXPECT_FALSE(ResizeBarArrayAsked(9));
  EXPECT_EQ(BarArrayFileBytes(), before) << "Cancel at every question";
  ASSERT_EQ(boxes_.boxes().size(), 3u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Insert 1 bar before Bar 2?");
  EXPECT_EQ(boxes_.boxes()[1].text, "Delete Bar 3?");
  EXPECT_EQ(boxes_.boxes()[2].text, "Resize Bar Array to 9 bars?");

  // Insert before the last bar: nothing asked, nothing changed.
  boxes_.Clear();
  boxes_.SetAnswer(IDOK);
  EXPECT_FALSE(InsertBarAsked(4));
  EXPECT_EQ(BarArrayFileBytes(), before);
  EXPECT_TRUE(boxes_.boxes().empty());

  // The new bar 3 is a copy of the old bar 3.
  ASSERT_TRUE(InsertBarAsked(3));
  // Bars are numbered from 1: inserting before bar 3 moves the old b3 to bar 4 and leaves its
  // copy, text included, at bar 3.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b1", "b2", "b3", "b3", "b4"}));
  EXPECT_EQ(BarArrayHeader.Count(), 5);
  ASSERT_TRUE(DeleteBarAsked(1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b2", "b3", "b3", "b4"}));
  EXPECT_EQ(BarArrayHeader.Count(), 4);
  // The positions are now 44100, 88200, 88200, 132300. A bar may share a non-zero start with the
  // one before it, and the first need not start at 0, so all four count.
  EXPECT_EQ(BarCount, 4) << "the copy starts where its original does";
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  // The last bar goes without a question, even with Cancel as the answer.
  boxes_.SetAnswer(IDCANCEL);
  ASSERT_TRUE(DeleteBarAsked(4));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b2", "b3", "b3"}));
  EXPECT_EQ(BarArrayHeader.Count(), 3);
  EXPECT_EQ(boxes_.boxes().size(), 2u);

  // Out of range and the same count change nothing and ask nothing.
  boxes_.Clear();
  // Three bars are left, so 4 is just one past the end.
  for (int bar : {0, 4, -1}) {
    EXPECT_FALSE(InsertBarAsked(bar));
    EXPECT_FALSE(DeleteBarAsked(bar));
  }
  EXPECT_FALSE(ResizeBarArrayAsked(3));
  // 1311 is one above the cap. The asking version refuses such a count, while ResizeBarArray(5000)
  // in the next test cuts it down to the cap.
  EXPECT_FALSE(ResizeBarArrayAsked(1311));
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(BarArrayEditTest, TheArrayNeverGrowsPast1310Bars) {
  MakeBars(kMaxBars);
  EXPECT_FALSE(InsertBarAsked(5));
  EXPECT_EQ(BarArray.size(), size_t(kMaxBars));
  EXPECT_TRUE(boxes_.boxes().empty());
  ResizeBarArray(5000);
  EXPECT_EQ(BarArrayHeader.Count(), kMaxBars);
}

TEST_F(BarArrayEditTest, SectionNamesAndNumberedBars) {
  EXPECT_EQ(SectionNameText("Verse"), "Verse*");
  EXPECT_EQ(SectionNameText("Verse*"), "Verse*");
  const std::string long31(31, 'x'), long40(40, 'y');
  // The mark counts towards the 31 characters a bar's text can hold, so a longer name gives up its
  // end: 30 characters plus the star.
  EXPECT_EQ(SectionNameText(long31), std::string(30, 'x') + "*") << "a full-length name keeps its mark";
  EXPECT_EQ(SectionNameText(long40), std::string(30, 'y') + "*");
  EXPECT_EQ(DefaultSectionBarText("Chorus*"), "Chorus Bar");

  MakeBars(6);
  SectionParams p;
  p.startBar = 2;
  p.numberOfBars = 3;
  p.startingNumber = 5;
  p.nameText = "Chorus";
  p.barText = "Chorus Bar";
  // The result is the bar after the run, 2 + 3 = 5. The section's first bar takes the name but
  // still uses up number 5, so the numbered bars begin at 6.
  EXPECT_EQ(ApplySection(p), 5);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b1", "Chorus*", "Chorus Bar 6", "Chorus Bar 7", "b5", "b6"}));
  // A run past the end stops at the last bar; without numbers the text alone.
  p.startBar = 5;
  p.appendNumber = false;
  p.barText = std::string(31, 'z');
  // Bars 5 to 7 were asked for and only 5 and 6 exist; the result is held at the last bar, 6.
  EXPECT_EQ(ApplySection(p), 6);
  EXPECT_EQ(BarArray[5].Text, std::string(31, 'z'));
  // Numbers keep the text within 31 characters.
  p.appendNumber = true;
  ApplySection(p);
  EXPECT_EQ(BarArray[5].Text.size(), 31u);
}

// One generator run with its expected pages. The rects list may be shorter than n, and then only
// the bars it covers are compared.
struct LayoutCase {
  const char* name;
  int n, linesFirst, bplFirst, firstLine, lpp, bpl;
  std::vector<int> pages;                        // page of each bar
  std::vector<std::array<int, 4>> rects;         // Left, Top, Right, Bottom of each bar (when given)
  int pageCount;
};

TEST_F(BarArrayEditTest, GeneratorLaysOutPages) {
  // The page is 640 x 400. In the first case page 0 holds one line of 2 bars and later pages hold
  // 2 x 2, so 10 bars split 2 + 4 + 4. In the second, bar 5 is alone on its line and gets the full
  // 640. In the third, a line of 3 gives 640 / 3 = 213 per bar, and the last one ends at 639
  // because the remainder is dropped.
  const LayoutCase cases[] = {
      {"N = 10", 10, 1, 2, 2, 2, 2, {0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
       {{0, 0, 320, 400}, {320, 0, 640, 400}, {0, 0, 320, 200}, {320, 0, 640, 200}, {0, 200, 320, 400},
        {320, 200, 640, 400}},
       3},
      {"N = 5, F = 2: bar 5 across the width", 5, 1, 2, 2, 2, 2, {0, 0, 1, 1, 1},
       {{0, 0, 320, 400}, {320, 0, 640, 400}, {0, 0, 320, 200}, {320, 0, 640, 200}, {0, 200, 640, 400}},
       2},
      {"first page of 2 lines, 1 then 3 bars", 8, 2, 3, 1, 1, 4, {0, 0, 0, 0, 1, 1, 1, 1},
       {{0, 0, 640, 200}, {0, 200, 213, 400}, {213, 200, 426, 400}, {426, 200, 639, 400}, {0, 0, 160, 400}},
       2},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratorParams p;
    p.numberOfBars = c.n;
    p.linesOnFirstPage = c.linesFirst;
    p.barsPerLineFirstPage = c.bplFirst;
    p.barsInFirstLine = c.firstLine;
    p.linesPerPage = c.lpp;
    p.barsPerLine = c.bpl;
    EXPECT_EQ(GenerateBarArray(p, 640, 400, 0), c.pageCount);
    EXPECT_EQ(BarArrayHeader.PageCount(), c.pageCount);
    ASSERT_EQ(BarArray.size(), size_t(c.n));
    std::vector<int> pages;
    for (const TBarRecord& b : BarArray) pages.push_back(b.Page);
    EXPECT_EQ(pages, c.pages);
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const TBarRecord& b = BarArray[i];
      EXPECT_EQ((std::array<int, 4>{b.Left, b.Top, b.Right, b.Bottom}), c.rects[i]) << "bar " << i + 1;
    }
  }
}

TEST_F(BarArrayEditTest, GeneratorSpreadsSamplesIn64BitsAndKeepsWhatItIsTold) {
  GeneratorParams p;
  p.numberOfBars = 4;
  GenerateBarArray(p, 640, 400, 441000);
  std::vector<int32_t> samples;
  for (const TBarRecord& b : BarArray) samples.push_back(b.SamplePosition);
  // The length is divided by one more than the bar count: 441000 / 5 = 88200 apart, which leaves a
  // full bar's length after the last start.
  EXPECT_EQ(samples, (std::vector<int32_t>{0, 88200, 176400, 264600}));
  EXPECT_EQ(BarCount, 4);

  // An hour of audio over 1310 bars: F_w x (b - 1) is far past 32 bits.
  p.numberOfBars = kMaxBars;
  const int64_t hour = 3600LL * 44100;
  GenerateBarArray(p, 640, 400, hour);
  // The product, 158,760,000 x 1309, needs 64 bits, but the quotient, 158,517,803, fits the 32-bit
  // field again.
  EXPECT_EQ(BarArray.back().SamplePosition, int32_t(hour * (kMaxBars - 1) / (kMaxBars + 1)));
  EXPECT_EQ(BarCount, kMaxBars);

  // Keep flags: the kept fields stay, the second value is always cleared.
  MakeBars(6);
  BarArray[2].SecondValue = 9;
  p = {};
  p.numberOfBars = 6;
  p.keepSamples = p.keepText = true;
  GenerateBarArray(p, 640, 400, 441000);
  // Without the keep flag bar 3 would land on 441000 x 2 / 7 = 126000, so 88200 shows that the old
  // position stayed.
  EXPECT_EQ(BarArray[2].SamplePosition, 2 * 44100);
  EXPECT_EQ(BarArray[2].Text, "b3");
  EXPECT_EQ(BarArray[2].SecondValue, 0);
  p.keepSamples = p.keepText = false;
  p.keepRects = true;
  MakeBars(6);
  GenerateBarArray(p, 640, 400, 0);
  // Bar 6 was built from i = 5, so its page is 5 / 4 = 1. Keeping the rectangles keeps the page as
  // well.
  EXPECT_EQ((std::array<int, 5>{BarArray[5].Page, BarArray[5].Left, BarArray[5].Top, BarArray[5].Right, BarArray[5].Bottom}),
            (std::array<int, 5>{1, 5, 15, 25, 35}));
  EXPECT_EQ(BarArray[5].Text, "");
}

TEST_F(BarArrayEditTest, RepeatGroupCopiesLayoutNotSamples) {
  MakeBars(14);
  // The values are, in order, the times to repeat, the bars in the group, the first source bar and
  // the first target bar. Here bars 1 to 4 go once to bars 9 to 12.
  RepeatGroup g{1, 4, 1, 9};
  ApplyRepeatGroup(g);
  for (int m = 0; m < 4; ++m) {
    const TBarRecord& from = BarArray[size_t(m)];
    const TBarRecord& to = BarArray[size_t(8 + m)];
    EXPECT_EQ(to.Text, from.Text);
    EXPECT_EQ(to.Page, from.Page);
    EXPECT_EQ((std::array{to.Left, to.Top, to.Right, to.Bottom}), (std::array{from.Left, from.Top, from.Right, from.Bottom}));
    EXPECT_EQ(to.SamplePosition, (8 + m) * 44100);
  }
  EXPECT_EQ(BarArray[12].Text, "b13");
  // Twice, clipped at the end; a group with a zero does nothing.
  ApplyRepeatGroup({2, 3, 1, 10});
  // Two copies of 3 bars from bar 10 would reach bar 15. The array ends at 14, so the sixth copied
  // bar is dropped.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b1", "b1", "b2",
                                               "b3", "b1", "b2"}));
  const std::vector<uint8_t> before = BarArrayFileBytes();
  ApplyRepeatGroup({0, 4, 1, 9});
  // This group has no zero: its source, bar 20, lies past the 14 bars, and that too leaves the
  // array alone.
  ApplyRepeatGroup({1, 4, 20, 1});
  EXPECT_EQ(BarArrayFileBytes(), before);
}

}  // namespace
