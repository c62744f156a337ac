/*
 * Checks the texts that make up the main window's caption, first the pieces and then the whole.
 * Time, length and key names are compared with tables of cases, and the key lookup by song also
 * with its global table missing. UpdateCaption then joins title, song, bar and length, and returns
 * nothing when the caption need not change. It decides this from a CaptionCache, which carries the
 * last bar and title from call to call, and from the text already shown, so the order of calls on
 * one cache matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/ContentDefinition.h"
#include "mainwindow/Caption.h"

namespace {

TEST(CaptionTest, TimeAndLengthTexts) {
  struct Case { int h, m, s; const char* time; const char* length; };
  // Hours are folded into the minutes, 1:40:09 giving 60 + 40 = 100 minutes, and minutes below ten
  // are padded to two characters.
  const Case cases[] = {
      {0, 3, 25, " 3:25", " 3:25"},
      {0, 0, 5, " 0:05", " 0:05"},
      {0, 12, 0, "12:00", "12:00"},
      {1, 40, 9, "100:09", "100:09"},
      {3, 0, 0, "180:00", "180:00"},
      {20, 0, 0, "1200:00", "1200:0"},  // the caption keeps 6 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(TickToTimeText(c.h, c.m, c.s), c.time);
    EXPECT_EQ(SongLengthText(c.h, c.m, c.s), c.length);
  }
}

TEST(CaptionTest, KeyNamesWithShifts) {
  struct Case { int code, shift; const char* name; };
  // Codes 1 to 33 name keys; 0 and 34 lie just outside and give an empty name. A minor key moves
  // by its relative major: code 27 stands at 0, and 0 + 3 = 3 is C minor, the name code 18 has
  // unshifted.
  const Case cases[] = {
      {27, 3, "Cm"},    // A minor up 3
      {1, -1, "B"},     // C down 1
      {1, 13, "Db"},    // +13 counts as +1
      {1, 24, "C"},     // +24 counts as +12
      {1, -13, "B"},    // -13 counts as -1
      {1, -24, "C"},    // -24 counts as -12
      {13, 0, "Db"},
      {17, 0, "Bb"},
      {18, 0, "Cm"},    // minor by its relative major's semitone 3
      {26, 0, "Abm"},
      {30, 0, "C#m"},
      {33, 2, "Bbm"},   // 11 + 2 wraps to 1
      {12, 1, "C"},
      {0, 0, ""},
      {34, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.shift);
    EXPECT_EQ(KeyNameForCode(c.code, c.shift), c.name);
  }
}

TEST(CaptionTest, KeyNameNeedsATableAndASong) {
  ResetContentDefinition();
  EXPECT_EQ(KeyNameText(1, 0), "");
  // Zero marks a song without a key, so only song 2 has a name here.
  SongKeyTable.assign(kSongTableSize, 0);
  SongKeyTable[2] = 27;
  EXPECT_EQ(KeyNameText(-1, 0), "");
  EXPECT_EQ(KeyNameText(2, 3), "Cm");
  EXPECT_EQ(KeyNameText(3, 0), "") << "a song without a key";
  ResetContentDefinition();
}

TEST(CaptionTest, CaptionWithAndWithoutTheBar) {
  CaptionInput in;
  in.programTitle = "Keyfolio Demo";
  in.currentSong = 4;
  in.songTitle = "Twinkle";
  in.bar = 12;
  in.lengthText = SongLengthText(0, 3, 25);
  CaptionCache cache;
  // The two spaces before 3:25 are the separator and the padding of the length text; without the
  // bar, only one remains.
  EXPECT_EQ(UpdateCaption(in, cache, ""), "Keyfolio Demo 'Twinkle' [Bar 12]  3:25");
  // Same bar and title: nothing to do.
  EXPECT_EQ(UpdateCaption(in, cache, ""), std::nullopt);
  in.bar = 13;
  // The offset changes just the bar shown to the user, 13 - 1 = 12, while the developer's ABar
  // keeps the unshifted 13.
  in.barNumberOffset = -1;
  in.developerMode = true;
  EXPECT_EQ(UpdateCaption(in, cache, ""), "Keyfolio Demo 'Twinkle' [Bar 12]  [ABar 13]  3:25");

  in.showCurrentBar = false;
  in.developerMode = false;
  // A new cache remembers no bar or title, so the calls above cannot suppress this text.
  CaptionCache fresh;
  EXPECT_EQ(UpdateCaption(in, fresh, ""), "Keyfolio Demo 'Twinkle' 3:25");
  CaptionCache again;
  EXPECT_EQ(UpdateCaption(in, again, "Keyfolio Demo 'Twinkle' 3:25"), std::nullopt) << "unchanged text";

  CaptionInput none;
  none.programTitle = "Keyfolio Demo";
  CaptionCache c2;
  // Without a song the caption is the program title and a space, and the second call returns it
  // again through the same cache.
  EXPECT_EQ(UpdateCaption(none, c2, ""), "Keyfolio Demo ");
  none.showCurrentBar = false;
  EXPECT_EQ(UpdateCaption(none, c2, ""), "Keyfolio Demo ");
}

TEST(CaptionTest, CacheComparesTheFirst45Bytes) {
  CaptionInput in;
  in.programTitle = "P";
  in.currentSong = 1;
  in.songTitle = std::string(45, 'a') + "tail one";
  CaptionCache cache;
  ASSERT_TRUE(UpdateCaption(in, cache, "").has_value());
  EXPECT_EQ(cache.title.size(), 45u);
  // The titles differ only after byte 45, beyond what the cache keeps, so the change goes
  // unnoticed.
  in.songTitle = std::string(45, 'a') + "tail two";
  EXPECT_EQ(UpdateCaption(in, cache, ""), std::nullopt);
}

}  // namespace
