/*
 * Checks the pool of numbered lyric texts: how slots are given out, freed and used again, where a
 * text is cut, and how a bracketed placement tag is read from a stored text. Callers hold a text
 * by its slot number, and slot 0 is the answer when the pool has no room. The pool and
 * LanguageIndex are globals, so the fixture resets the pool before and after a test and sets the
 * language back to 0 for the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/StringTable.h"
#include "song/LyricPool.h"

namespace {
class LyricPoolTest : public ::testing::Test {
protected:
  void SetUp() override { ResetLyricPool(); }
  void TearDown() override {
    ResetLyricPool();
    LanguageIndex = 0;
  }
  // Takes its own copy because AddLyric shortens the string it is given; that also lets literals
  // and temporaries be passed.
  static uint16_t Add(std::string text) { return AddLyric(text); }
};

TEST_F(LyricPoolTest, FullPoolGivesSlotZeroAndFreedSlotsAreReusedAfterwards) {
  for (int i = 1; i <= kLyricSlotCount; ++i) ASSERT_EQ(Add("t" + std::to_string(i)), i);
  EXPECT_EQ(Add("one too many"), 0);
  EXPECT_EQ(GetLyricText(0), "MaxLyricsExceeded");
  // Freed as 17, then 5, but given out as 5, then 17: the lower number wins, not the earlier
  // release.
  FreeLyric(17);
  FreeLyric(5);
  EXPECT_EQ(Add("again"), 5) << "the first freed slot, once the high-water mark is at the top";
  EXPECT_EQ(Add("and"), 17);
  EXPECT_EQ(GetLyricText(17), "and");
  EXPECT_EQ(LyricsInUse, kLyricSlotCount);
}

TEST_F(LyricPoolTest, EmptyPoolNumbersFromOneAgain) {
  uint16_t a = Add("a"), b = Add("b");
  EXPECT_EQ(Add("c"), 3);
  FreeLyric(a);
  EXPECT_EQ(Add("d"), 4) << "below the top, freed slots wait";
  FreeLyric(b);
  FreeLyric(3);
  FreeLyric(4);
  FreeLyric(4);  // twice: counted once
  EXPECT_EQ(LyricsInUse, 0);
  EXPECT_EQ(LyricHighWater, 0);
  // Numbering restarts only because the last release brought the high-water mark back to 0.
  EXPECT_EQ(Add("new song"), 1);
  EXPECT_EQ(GetLyricText(2), "") << "a freed slot has no text";
  FreeLyric(0);
  EXPECT_EQ(LyricsInUse, 1);
}

TEST_F(LyricPoolTest, LongTextsAreCutForTheCallerToo) {
  std::string text(200, 'x');
  uint16_t slot = AddLyric(text);
  EXPECT_EQ(text.size(), 128u);
  EXPECT_EQ(GetLyricText(slot).size(), 128u);
  std::string longer(1000, 'y');
  ReplaceLyricText(slot, longer);
  EXPECT_EQ(GetLyricText(slot), longer) << "replacing stores any length";
  // The new text is taken from the very slot being replaced.
  ReplaceLyricText(slot, GetLyricText(slot).substr(0, 3));
  EXPECT_EQ(GetLyricText(slot), "yyy");
}

TEST_F(LyricPoolTest, PlacementTags) {
  // The first field is the mode and the third the position. Without a tag they read as -1 and
  // -32000; mode 3 also gives -32000 and shows nothing.
  struct Case {
    const char* text;
    int mode, position;
    const char* shown;
  } cases[] = {
      {"[text=1=0=-12]Hello", 1, -12, "Hello"},
      {"[TEXT=3=0=5]Hi", 3, -32000, ""},
      {"Hello", -1, -32000, "Hello"},
      {"[TEXT=1=2=3=4]Hi", 1, 3, "Hi"},
      {"[TEXT=1=2=3]a=b", 1, 3, "a=b"},
      {"[TEXT=2=0=7]  x", 2, 7, "  x"},
      {"[TEXT=0=0=7] \t", 0, 7, ""},
      {"[TEXT==0=7]x", 0, 0, ""},
      {"[TEXT=z=0=4]x", 0, 4, "x"},
      {"[TEXT=1=0=9", 1, 9, ""},
      {"[TEXT=1=0=250]Hi", 1, 250, "Hi"},
      {"[TEXT=1=0=99999999999999]Hi", 1, 1000000, "Hi"},  // held at a million, never wrapped
      {"[TEXT", -1, -32000, "[TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint16_t slot = Add(c.text);
    EXPECT_EQ(GetTextTagMode(slot), c.mode);
    EXPECT_EQ(HasTextTag(slot), c.mode != -1);
    EXPECT_EQ(GetTextTagPosition(slot), c.position);
    EXPECT_EQ(GetLyricDisplayText(slot), c.shown);
  }
}

TEST_F(LyricPoolTest, DoubleByteTrailBytesAreNotDelimiters) {
  // 0x83 0x5D is one Shift-JIS character whose second byte is ']'.
  uint16_t slot = Add("[TEXT=1=0=5\x83]]Hi");
  EXPECT_EQ(GetLyricDisplayText(slot), "]Hi") << "single-byte text: the first ']' closes the tag";
  // The slot is not stored again: the language in force when the text is asked for decides where
  // the tag ends.
  LanguageIndex = 10;
  EXPECT_EQ(GetLyricDisplayText(slot), "Hi");
  EXPECT_EQ(GetTextTagPosition(slot), 0) << "5 and the character form one field, not a number";
}
}  // namespace

// Once the pool is full, the lowest freed slot is taken first wherever it
// lies (the free slots are kept as bits in words of 64), and a cleared pool
// remembers no freed slot.
TEST_F(LyricPoolTest, FreedSlotsOfAFullPoolComeBackLowestFirst) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ResetLyricPool();
    for (int i = 1; i <= kLyricSlotCount; ++i) ASSERT_EQ(Add("t"), i);
    EXPECT_EQ(Add("full"), 0) << "no freed slot is left over from the last round";
    // 63 and 64, like 4096 and 4097, are neighbours at a multiple of 64, where a search by words
    // could go wrong.
    for (uint16_t s : {20000, 64, 4097, 1, 63, 4096}) FreeLyric(s);
    for (uint16_t s : {1, 63, 64, 4096, 4097, 20000}) EXPECT_EQ(Add("again"), s);
    EXPECT_EQ(Add("full again"), 0);
    FreeLyric(300);  // left freed: the next round's reset must forget it
  }
}
