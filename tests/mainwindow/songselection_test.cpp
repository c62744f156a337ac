/*
 * Turns a song list into the rows of the song box, and a chosen row or the whole box into a play
 * queue, and compares both with expected values. The fixture writes a small song library straight
 * into global tables, so the cases set the sort, number and favourite globals before they call
 * FillSongBox. The order of the songs in the box is also the order in which the list and
 * favourites queues take them. A queue plan is a plain value until InstallQueuePlan writes it into
 * the global play queue. The last test uses none of this state and only tables what
 * PlayCurrentSongAfterButton decides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/SongSelection.h"
#include "shared/SettingsBinary.h"
#include "song/Transport.h"

namespace {

// Six songs; list 1 holds 1, 3, 4, 6; list 2 holds 2 and 5; list 3 is empty.
class SongSelectionTest : public ::testing::Test {
protected:
  // The resets come first because the tables are global and would otherwise keep what an earlier
  // test put there.
  void SetUp() override {
    ResetContentDefinition();
    ResetSongLibraryState();
    SongCount = 6;
    SongTitleTable.assign(kSongTableSize, {});
    // Songs count from 1, so slot 0 is an empty filler that lets titles[s] belong to song s.
    const char* titles[] = {"", "Ode to Joy", "Greensleeves", "Amazing Grace", "Twinkle", "Yankee Doodle", "Banjo"};
    for (int s = 1; s <= 6; ++s) SongTitleTable[s].Title = titles[s];
    SongTitleTable[3].SecondName = "Hymn";
    // Lists count from 0 in the table, so SongListTable[0] is the one the class comment calls list
    // 1.
    SongListTable.assign(3, {});
    for (int s : {1, 3, 4, 6}) SongListTable[0].Members[s] = 1;
    for (int s : {2, 5}) SongListTable[1].Members[s] = 1;
    SongListTable[0].Members[0] = 1;  // song 0 never becomes an item
    SongListTable[0].Members[7] = 1;  // beyond SongCount
    FavoriteFlags.fill(0);
    SongSorting = false;
    SongSortGiven = false;
    ShowNumbersInTitles = false;
    RandomPlayback = 0;
    SetShuffleRandom({});
  }
  // Takes out a seeded generator as well, or it would reach the shuffles of later tests.
  void TearDown() override {
    SetShuffleRandom({});
    RandomPlayback = 0;
    ResetContentDefinition();
    ResetSongLibraryState();
  }
};

// A row is built from the optional number and a space, then "* " or two spaces for the favourite
// mark, then the title, then ", " and the second name if there is one: "3 * Amazing Grace, Hymn".
TEST_F(SongSelectionTest, FillTakesMembersSortsAndMarks) {
  struct Case {
    const char* name;
    bool sortByTitle;
    bool sortKeys;
    bool numbers;
    std::vector<int32_t> songs;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"membership order", false, false, false, {1, 3, 4, 6},
       {"  Ode to Joy", "* Amazing Grace, Hymn", "  Twinkle", "  Banjo"}},
      {"by title", true, false, false, {3, 6, 1, 4},
       {"* Amazing Grace, Hymn", "  Banjo", "  Ode to Joy", "  Twinkle"}},
      {"sort keys win over titles", true, true, false, {6, 4, 3, 1},
       {"  Banjo", "  Twinkle", "* Amazing Grace, Hymn", "  Ode to Joy"}},
      {"numbers in front", false, false, true, {1, 3, 4, 6},
       {"1   Ode to Joy", "3 * Amazing Grace, Hymn", "4   Twinkle", "6   Banjo"}},
  };
  // Only song 3 is marked, so favouriteTicked is expected in the "by title" case alone, where song
  // 3 comes first and is thus the selected one.
  FavoriteFlags[3] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SongSorting = c.sortByTitle;
    SongSortGiven = c.sortKeys;
    // The keys are filled in for each case, so the cases with sortKeys off also show that they
    // count for nothing without SongSortGiven.
    SongSortNumbers.fill(0);
    SongSortNumbers[6] = 1, SongSortNumbers[4] = 2, SongSortNumbers[3] = 3, SongSortNumbers[1] = 4;
    ShowNumbersInTitles = c.numbers;
    SongBoxContents box = FillSongBox(0, -1);
    EXPECT_EQ(box.songs, c.songs);
    EXPECT_EQ(box.items, c.items);
    // The global index must mirror the returned songs; only four entries are compared because the
    // list has four members.
    EXPECT_EQ(std::vector<int32_t>(SongBoxIndex.begin(), SongBoxIndex.begin() + 4), c.songs);
    EXPECT_EQ(box.selectedIndex, 0);
    EXPECT_EQ(box.selectedSong, c.songs[0]);
    EXPECT_EQ(box.favouriteTicked, c.songs[0] == 3);
  }
}

TEST_F(SongSelectionTest, SelectionKeptOrResetAndEmptyListSelectsNothing) {
  FavoriteFlags[4] = 1;
  // Row 2 of 1, 3, 4, 6 is song 4, the marked one.
  SongBoxContents kept = FillSongBox(0, 2);
  EXPECT_EQ(kept.selectedIndex, 2);
  EXPECT_EQ(kept.selectedSong, 4);
  EXPECT_TRUE(kept.favouriteTicked);
  // Unmarking keeps the selection and drops the mark.
  FavoriteFlags[4] = 0;
  SongBoxContents unmarked = FillSongBox(0, kept.selectedIndex);
  EXPECT_EQ(unmarked.items[2], "  Twinkle");
  EXPECT_EQ(unmarked.selectedSong, 4);
  EXPECT_FALSE(unmarked.favouriteTicked);
  // An index past the end of a shorter list falls back to the first item.
  SongBoxContents other = FillSongBox(1, 3);
  EXPECT_EQ(other.songs, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(other.selectedIndex, 0);
  // List 2 exists without members, while 9 and -1 lie outside the three lists. All give the same
  // answer: row -1 and song 0, which stand for nothing selected.
  for (int list : {2, 9, -1}) {
    SCOPED_TRACE(list);
    SongBoxContents empty = FillSongBox(list, 0);
    EXPECT_TRUE(empty.songs.empty());
    EXPECT_EQ(empty.selectedIndex, -1);
    EXPECT_EQ(empty.selectedSong, 0);
    EXPECT_FALSE(empty.favouriteTicked);
  }
}

TEST_F(SongSelectionTest, LongTitleCutTo255BytesBeforeTheNumber) {
  // The two mark bytes count towards the 255, which leaves 253 of the title. The number is put in
  // front after the cut, so the whole text has 257 bytes.
  SongTitleTable[1].Title = std::string(300, 'x');
  ShowNumbersInTitles = true;
  std::string text = SongBoxItemText(1);
  EXPECT_EQ(text, "1 " + ("  " + std::string(253, 'x')));
}

TEST_F(SongSelectionTest, QueuesSingleListFavouritesAndShuffle) {
  std::vector<int32_t> box = {1, 3, 4, 6};
  QueuePlan single = SingleSongQueue(4);
  EXPECT_FALSE(single.playAll);
  EXPECT_EQ(single.Count(), 1);
  EXPECT_EQ(single.SongAt(0), 4);
  EXPECT_EQ(single.SongAt(StepQueuePosition(0, single.Count(), true)), 4) << "next replays a single song";

  QueuePlan list = ListQueue(box);
  EXPECT_TRUE(list.playAll);
  EXPECT_EQ(list.order, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(list.SongAt(3), 6);

  FavoriteFlags[6] = 1, FavoriteFlags[3] = 1, FavoriteFlags[2] = 1;  // 2 is not in the box
  QueuePlan favourites = FavouritesQueue(box);
  EXPECT_EQ(favourites.songs, (std::vector<uint16_t>{3, 6})) << "song-box order, box members only";
  FavoriteFlags.fill(0);
  // With no marks the plan is empty but still a play-all plan, and SongAt answers 0 instead of a
  // song.
  QueuePlan none = FavouritesQueue(box);
  EXPECT_TRUE(none.playAll);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.SongAt(0), 0);

  // Seeded shuffle: a permutation, the same for the same seed, position 0.
  auto seeded = [](uint32_t seed) {
    // The state lives in the lambda, so a freshly made one starts again from its seed. The low
    // bits of such a generator repeat quickly, hence the shift before the remainder.
    return [state = seed](uint32_t n) mutable {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % n;
    };
  };
  RandomPlayback = 1;
  SetShuffleRandom(seeded(7));
  QueuePlan a = ListQueue(box);
  // Installed anew because the first queue has already advanced the generator.
  SetShuffleRandom(seeded(7));
  QueuePlan b = ListQueue(box);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.index, 0);
  std::vector<uint16_t> sorted = a.order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_NE(a.order, (std::vector<uint16_t>{0, 1, 2, 3})) << "this seed moves something";
}

TEST_F(SongSelectionTest, NextAndPreviousWrapAtBothEnds) {
  struct Case { uint16_t index; int count; bool forward; uint16_t expected; };
  // An empty queue stays at 0, and an index already past the end, 30 of 12, goes to 0 and not to
  // 31.
  const Case cases[] = {
      {11, 12, true, 0}, {0, 12, false, 11}, {4, 12, true, 5}, {4, 12, false, 3},
      {0, 1, true, 0},   {0, 1, false, 0},   {0, 0, true, 0},  {30, 12, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << "/" << c.count << (c.forward ? " next" : " previous"));
    EXPECT_EQ(StepQueuePosition(c.index, c.count, c.forward), c.expected);
  }
}

TEST_F(SongSelectionTest, PlaySongNumberPlaysThatSongEvenOutsideListOne) {
  SongBoxContents listOne = FillSongBox(0, -1);
  PlaySongNumberPlan inList = PlaySongNumber(4, listOne);
  ASSERT_TRUE(inList.valid);
  EXPECT_EQ(inList.listIndex, 0);
  EXPECT_EQ(inList.boxIndex, 2);
  EXPECT_EQ(inList.queue.SongAt(0), 4);

  // Song 5 is only in the second list, so it has no row in this box, but a queue of that one song
  // is still made.
  PlaySongNumberPlan missing = PlaySongNumber(5, listOne);
  ASSERT_TRUE(missing.valid);
  EXPECT_EQ(missing.boxIndex, -1);
  EXPECT_EQ(missing.queue.Count(), 1);
  EXPECT_EQ(missing.queue.SongAt(0), 5);
  EXPECT_FALSE(missing.queue.playAll);

  for (int bad : {0, -1, 7}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PlaySongNumber(bad, listOne).valid);
  }
}

TEST_F(SongSelectionTest, InstalledPlanFillsTheContentQueue) {
  // Borrowed only for its play-all setting; songs and order are then set by hand.
  QueuePlan plan = FavouritesQueue(std::vector<int32_t>{});
  plan.songs = {6, 1, 3};
  plan.order = {2, 0, 1};
  InstallQueuePlan(plan);
  EXPECT_EQ(PlayQueueCount, 3);
  EXPECT_EQ(PlayQueue[0], 6);
  EXPECT_EQ(PlayQueue[2], 3);
  EXPECT_EQ(PlayQueueOrder[0], 2);
  // A position goes through order first: order[0] is 2, and songs[2] is 3.
  EXPECT_EQ(plan.SongAt(0), 3);
}

}  // namespace

namespace {

TEST_F(SongSelectionTest, FavouritesBoxAndNewFile) {
  // The result tells whether the flag changed, so the caller knows when the box needs a refill.
  EXPECT_TRUE(SetFavouriteFromBox(3, true));
  EXPECT_FALSE(SetFavouriteFromBox(3, true)) << "no change, no refill";
  EXPECT_EQ(FillSongBox(0, 1).items[1], "* Amazing Grace, Hymn");
  EXPECT_FALSE(SetFavouriteFromBox(0, true));
  EXPECT_EQ(FavoriteFlags[0], 0);
  EXPECT_TRUE(SetFavouriteFromBox(3, false));
  EXPECT_EQ(FillSongBox(0, 1).items[1], "  Amazing Grace, Hymn");
  // Song 400 is far beyond SongCount but inside the table, so clearing only songs 1 to 6 would
  // fail here.
  FavoriteFlags[400] = 1, FavoriteFlags[1] = 1;
  CurrentFavoritesFile = "/x/MINE.FAV";
  ClearFavourites();
  EXPECT_EQ(std::count(FavoriteFlags.begin(), FavoriteFlags.end(), 0), kSongTableSize);
  EXPECT_TRUE(CurrentFavoritesFile.empty());
}

}  // namespace

namespace {

TEST(PlayCurrentSongTest, ButtonStartBarAndBusyStart) {
  struct Case { bool temp, looping; int bar, bars; bool starting; int seek; bool play; };
  // The bar is kept only with temp set, looping off and a bar from 1 to bars; otherwise seekBar is
  // 0. A start already under way holds back play but not the seek.
  const Case cases[] = {
      {true, false, 5, 32, false, 5, true},   {true, false, 32, 32, false, 32, true},
      {true, false, 33, 32, false, 0, true},  {true, false, 0, 32, false, 0, true},
      {true, true, 5, 32, false, 0, true},    {false, false, 5, 32, false, 0, true},
      {true, false, 5, 32, true, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.temp << c.looping << " bar " << c.bar << " starting " << c.starting);
    PlayCurrentSongSteps s = PlayCurrentSongAfterButton(c.temp, c.looping, c.bar, c.bars, c.starting);
    EXPECT_EQ(s.seekBar, c.seek);
    EXPECT_EQ(s.play, c.play);
  }
}

}  // namespace
