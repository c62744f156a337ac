/*
 * Checks the number work behind three drawn keyboards without opening a window. A strip, a big and
 * a sizeable keyboard are each given a size or layout, then fed notes; the tests compare the key
 * each note lands on, its rectangle and its colour. Notes beyond the shown range move by octaves
 * on the strip and sizeable boards, while the big one refuses them. The models keep their range
 * and lit notes between calls, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include "instruments/KeyboardGeometry.h"
#include "shared/SettingsBinary.h"

// Folding keeps the pitch class: 127 drops six octaves to 55. On the low side 0 rises to 36,
// although 24 is already a shown key, so a note that would fold exactly onto the lowest key goes
// one octave further.
TEST(StripKeyboard, BuiltInSizeShowsThreeOctavesAndFoldsTheRest) {
  StripKeyboardModel m;
  EXPECT_EQ(m.Lowest(), 24);
  EXPECT_EQ(m.Highest(), 59);
  struct Case {
    int note, key;
    bool outOfRange;
  } cases[] = {{60, 48, true}, {20, 32, true}, {24, 24, false}, {59, 59, false}, {127, 55, true}, {0, 36, true}};
  for (const Case& c : cases) {
    auto p = m.SetKey(c.note, 100);
    ASSERT_TRUE(p) << c.note;
    EXPECT_EQ(p->key, c.key) << c.note;
    EXPECT_EQ(p->outOfRange, c.outOfRange) << c.note;
    // Marker rectangles count keys from the left end of the strip, hence the subtraction of the
    // lowest key.
    EXPECT_EQ(p->marker, StripMarkerRect(c.key - 24)) << c.note;
  }
  // The colour is asked for with the played note 60, although its marker stands on key 48.
  EXPECT_EQ(m.Colour(60), kKeyOnColour);
  m.SetKey(60, 0);
  EXPECT_EQ(m.Colour(60), 0u);
  EXPECT_FALSE(m.SetKey(-1, 100));
  EXPECT_FALSE(m.SetKey(128, 100));
}

// The range is state carried from call to call: two widenings take the lowest key from 24 to 12 to
// 0, and narrowing to 300 does not raise it again.
TEST(StripKeyboard, WidthLowersTheRangeOnceAndClamps) {
  StripKeyboardModel m;
  EXPECT_EQ(m.SetWidth(800), 800);
  EXPECT_EQ(m.Lowest(), 12);
  m.SetWidth(900);
  EXPECT_EQ(m.Lowest(), 0);
  m.SetWidth(300);
  EXPECT_EQ(m.Lowest(), 0);
  EXPECT_EQ(m.Highest(), StripKeyAtPoint(297, 0, 0));
  EXPECT_EQ(m.SetWidth(5000), 1078);
  EXPECT_EQ(m.SetWidth(3), 20);
  EXPECT_EQ(m.SetHeight(100), 38);
  // A strip narrower than an octave: a folded note may have no key to go to.
  for (int n = 0; n < 128; ++n) {
    // The width is still 20 here, so an empty result is accepted and only a returned key must lie
    // in the range.
    auto p = m.SetKey(n, 1);
    if (p) {
      EXPECT_TRUE(p->key >= m.Lowest() && p->key <= m.Highest()) << n;
    }
  }
}

TEST(StripKeyboard, KeyAtPointFindsTheKeyUnderEveryMarker) {
  // Black keys win above y 13; the white rows are below.
  for (int i = 0; i < 128; ++i) {
    KeyRect r = StripMarkerRect(i);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    EXPECT_EQ(StripKeyAtPoint(cx, cy, 0), i) << i;
  }
  // Points off either end give the nearest limit, the lowest key or 127, rather than no key.
  EXPECT_EQ(StripKeyAtPoint(-50, 0, 24), 24);
  EXPECT_EQ(StripKeyAtPoint(100000, 20, 24), 127);
}

TEST(BigKeyboard, MarkersAndRange) {
  EXPECT_EQ(BigMarkerRect(60), (KeyRect{411, 118, 435, 176}));
  EXPECT_EQ(BigMarkerRect(12), (KeyRect{2, 11, 10, 18}));
  EXPECT_EQ(BigMarkerRect(13), (KeyRect{10, 2, 13, 8}));
  EXPECT_EQ(BigMarkerRect(14), (KeyRect{13, 11, 21, 18}));
  EXPECT_EQ(BigMarkerRect(96), (KeyRect{871, 11, 879, 18}));
  BigKeyboardModel m;
  EXPECT_FALSE(m.SetKey(11, 100));
  EXPECT_FALSE(m.SetKey(120, 100));
  EXPECT_EQ(m.SetHeight(250), 192);
  EXPECT_EQ(m.SetWidth(2000), 1024);
  // Every marker lies inside its own key and inside the picture; a black
  // key's marker lies on no white key's marker.
  for (int n = kBigLowest; n <= kBigHighest; ++n) {
    KeyRect mk = BigMarkerRect(n), k = BigKeyRect(n);
    EXPECT_TRUE(mk.left >= k.left && mk.right <= k.right && mk.top >= k.top && mk.bottom <= k.bottom) << n;
    EXPECT_TRUE(mk.right <= kBigWidth && mk.bottom <= kBigHeight) << n;
    if (!IsWhiteKey(n))
      for (int w = kBigLowest; w <= kBigHighest; ++w) {
        if (!IsWhiteKey(w)) continue;
        KeyRect o = BigMarkerRect(w);
        // Right and bottom edges are exclusive, so markers that only touch do not overlap: 12 ends
        // at x 10, where 13 begins.
        bool overlap = mk.left < o.right && o.left < mk.right && mk.top < o.bottom && o.top < mk.bottom;
        EXPECT_FALSE(overlap) << n << " on " << w;
      }
  }
}

TEST(SizeableKeyboard, LayoutOfTheDefaults) {
  SizeableLayout l = LayoutSizeableKeyboard(1270, 100, 24, 8);
  // A margin of 40 on each side leaves 1190 pixels; 1190 / 8 = 148.75, cut to 148, and a white key
  // gets a seventh of that, 21.
  EXPECT_EQ(l.pixelsPerOctave, 148);
  EXPECT_EQ(l.key[24].Width(), 21);
  EXPECT_EQ(l.key[24].left, 40);
  EXPECT_EQ(l.keyboard, (KeyRect{40, 0, 1230, 100}));
  EXPECT_TRUE(l.Shown(24));
  EXPECT_TRUE(l.Shown(119));
  EXPECT_FALSE(l.Shown(120));
  EXPECT_FALSE(l.Shown(23));
  // Black keys straddle the white keys' edge and end at v(88).
  EXPECT_EQ(l.key[25].left, 40 + 21 - l.H(12));
  EXPECT_EQ(l.key[25].bottom, l.V(88));
  for (int n = 24; n < 120; ++n) {
    const KeyRect &k = l.key[size_t(n)], &d = l.dot[size_t(n)];
    EXPECT_FALSE(k.Empty()) << n;
    EXPECT_TRUE(d.left >= k.left && d.right <= k.right && d.top >= k.top && d.bottom <= k.bottom) << n;
  }
}

TEST(SizeableKeyboard, NarrowFramesDrawNothing) {
  // The margins take 80 pixels. A width of 87 leaves 7 for eight octaves, less than one pixel
  // each, so the layout has no keys and a note finds nowhere to go.
  for (int w : {-10, 0, 40, 79, 80, 87}) {
    SizeableLayout l = LayoutSizeableKeyboard(w, 100, 24, 8);
    EXPECT_EQ(l.keys, 0) << w;
    EXPECT_TRUE(l.keyboard.Empty()) << w;
    SizeableKeyboardModel m;
    m.SetLayout(l);
    EXPECT_FALSE(m.NoteEvent(0x90, 1, 100, 60)) << w;
  }
  // 88 pixels hold 8 octaves of one pixel each.
  EXPECT_EQ(LayoutSizeableKeyboard(88, 100, 24, 8).pixelsPerOctave, 1);
}

TEST(SizeableKeyboard, NoteEventsFoldIntoTheShownKeys) {
  SizeableKeyboardModel m;
  m.SetLayout(LayoutSizeableKeyboard(1270, 100, 24, 8));
  // The arguments run status, event number, velocity, note. With 24..119 shown, 120 drops to 108,
  // while 12 rises past 24 to 36, as on the strip.
  EXPECT_EQ(m.NoteEvent(0x90, 1, 100, 120), 108);
  EXPECT_EQ(m.NoteEvent(0x90, 1, 100, 12), 36);
  EXPECT_EQ(m.NoteEvent(0x90, 1, 100, 300), m.ShownKey(300 - 12 * 15));
  EXPECT_TRUE(m.Lit(108));
  // The release names the played note, not the key, and must fold the same way or key 108 would
  // stay lit.
  EXPECT_EQ(m.NoteEvent(0x80, 1, 0, 120), 108);
  EXPECT_FALSE(m.Lit(108));
  for (int status : {0x00, 0x7F, 0xA0, 0xB0, 0xFF}) EXPECT_FALSE(m.NoteEvent(status, 1, 100, 60)) << status;
  // One octave: every note lands on the board.
  m.SetLayout(LayoutSizeableKeyboard(400, 60, 48, 1));
  for (int n = -30; n < 160; ++n) {
    auto k = m.NoteEvent(0x90, 1, 1, n);
    ASSERT_TRUE(k) << n;
    EXPECT_TRUE(*k >= 48 && *k < 60) << n;
    EXPECT_EQ(((*k - n) % 12 + 12) % 12, 0) << n;
  }
}

TEST(SizeableKeyboard, ColoursByEventNumberAndScale) {
  SizeableKeyboardModel m;
  m.SetLayout(LayoutSizeableKeyboard(1270, 100, 24, 8));
  m.Opts().colourByEventNumber = true;
  m.NoteEvent(0x90, 3, 100, 60);
  EXPECT_EQ(m.Colour(60), kEventNumberColours[3]);
  m.NoteEvent(0x90, 20, 100, 62);  // 20 mod 10 = 0 takes entry 1
  EXPECT_EQ(m.Colour(62), kEventNumberColours[1]);
  // The scale test outranks the event colour: F# keeps entry 3, F does not.
  m.Opts().markOutOfScaleKeys = true;
  m.Opts().tonicPitchClass = 7;  // G major: F# in, F out
  m.NoteEvent(0x90, 3, 100, 66);
  EXPECT_EQ(m.Colour(66), kEventNumberColours[3]);
  m.NoteEvent(0x90, 3, 100, 65);
  EXPECT_EQ(m.Colour(65), kOutOfScaleColour);
  EXPECT_EQ(ScaleMarkOfNote(67, 7), 1);
  EXPECT_EQ(ScaleMarkOfNote(66, 7), 2);
  EXPECT_EQ(ScaleMarkOfNote(65, 7), 0);
}

TEST(SizeableKeyboard, RangeFromADamagedOptionsRecord) {
  // Every byte value a damaged file can hold gives a range inside 0..127.
  SetBinarySettingsDefaults();
  EXPECT_EQ(ChosenSizeableRange(Options.KeyboardRangeVariant, Options.KeyboardLowestKey, Options.KeyboardOctaves).lowest,
            24);
  for (int variant : {0, 1})
    for (int low = 0; low < 256; low += 5)
      for (int oct = 0; oct < 256; oct += 3) {
        // Both entries of each pair hold the same byte, so the limits are tested whichever entry
        // the variant selects.
        SizeableRange r = ChosenSizeableRange(variant, {uint8_t(low), uint8_t(low)}, {uint8_t(oct), uint8_t(oct)});
        EXPECT_EQ(r.lowest % 12, 0);
        EXPECT_GE(r.octaves, 1);
        EXPECT_LE(r.lowest + 12 * r.octaves, 120) << low << " " << oct;
        SizeableLayout l = LayoutSizeableKeyboard(1000, 80, r.lowest, r.octaves);
        EXPECT_LE(l.aboveLast, 128);
      }
  EXPECT_EQ(ChosenSizeableRange(0, {0, 0}, {0, 5}).lowest, 36);
  EXPECT_EQ(ChosenSizeableRange(1, {12, 0}, {7, 5}).lowest, 24);
  EXPECT_EQ(ChosenSizeableRange(0, {0, 96}, {0, 8}).octaves, 2);
}

// The resizable keyboard's units round halves to the even neighbour: at
// height 200 a white key's dot spans 200 x 90 / 160 = 112.5 -> 112 down to
// 200 - 200 x 2 / 160 = 197.5 -> 198.
TEST(SizeableKeyboardLayout, UnitsRoundHalvesToTheEvenNeighbour) {
  const SizeableLayout l = LayoutSizeableKeyboard(1270, 200, 24, 8);
  // This value tells the rounding rules apart: halves rounded up would give 113, while 197.5
  // becomes 198 either way.
  EXPECT_EQ(l.V(90), 112);
  EXPECT_EQ(l.dot[24].top, 112);
  EXPECT_EQ(l.dot[24].bottom, 198);
}
