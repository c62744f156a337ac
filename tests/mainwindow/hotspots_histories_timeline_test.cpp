/*
 * Checks three independent parts of the main window without opening one: the placing of a page's
 * hot spots, the page and song histories, and the timeline over the song. Hot spots go from a
 * table of page pixels through the computed page size to screen positions. The histories are
 * driven step by step, with position and length checked along the way. Timeline clicks are first
 * tested as plain arithmetic and then through a fake host that records what a click sets off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/Histories.h"
#include "mainwindow/HotSpots.h"
#include "mainwindow/Timeline.h"

namespace {

// Top comes before left here, while a placement lists x before y.
TButtonRecord Button(int page, int top, int left, int type) {
  TButtonRecord b;
  b.Page = static_cast<int16_t>(page);
  b.Top = static_cast<int16_t>(top);
  b.Left = static_cast<int16_t>(left);
  b.Type = static_cast<int16_t>(type);
  return b;
}

// A 1024x768 client area whose free part runs from the toolbar at 60 down to 60 + 708 = 768. The
// page begins at x 184 when not expanded and at 0 when expanded, which is where the sums in the
// test below come from.
HotSpotArea Area(bool expanded) {
  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  in.expanded = expanded;
  HotSpotArea a;
  a.size = ComputePageDisplaySize(in);  // 1000 x 633 on screen
  a.pageOriginX = a.size.pageLeftOffset;
  a.pageOriginY = 100;
  a.toolbarHeight = 60;
  a.freeHeight = 708;
  return a;
}

TEST(HotSpots, OnlyTheShownPageScaledAndClampedWithoutTouchingTheTable) {
  PageButtonTable table;
  table.Assign({Button(0, 8, 400, 0), Button(1, 8, 400, 6), Button(1, 300, 100, 8), Button(1, 663, 10, 4),
                Button(2, 8, 8, 1)});
  const std::vector<TButtonRecord> before = table.All();

  // The first number of a placement is its tag, counted from 1 on the page. The second is the
  // button's place in the whole table, also from 1, so the first button of page 1 has tag 1 but
  // place 2.
  const std::vector<HotSpotPlacement> own = PlaceHotSpots(table, 1, Area(false));
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0], (HotSpotPlacement{1, 2, 6, 184 + 400, 108}));
  EXPECT_EQ(own[1], (HotSpotPlacement{2, 3, 8, 184 + 100, 400}));
  // 100 + 663 lies 5 above the free area's bottom (768): shown 15 above it.
  EXPECT_EQ(own[2], (HotSpotPlacement{3, 4, 4, 184 + 10, 753}));

  const std::vector<HotSpotPlacement> big = PlaceHotSpots(table, 1, Area(true));
  ASSERT_EQ(big.size(), 3u);
  EXPECT_EQ(big[0].x, 0 + 633);             // 400 * 1000 / 632 = 632.9
  EXPECT_EQ(big[1].y, 100 + 475);           // 300 * 633 / 400 = 474.75
  EXPECT_EQ(table.All(), before);           // the stored buttons keep their page pixels

  // A page number below or beyond those in the table gives no hot spots, and so does an empty
  // table.
  EXPECT_TRUE(PlaceHotSpots(table, -1, Area(false)).empty());
  EXPECT_TRUE(PlaceHotSpots(table, 3, Area(false)).empty());
  EXPECT_TRUE(PlaceHotSpots(PageButtonTable{}, 0, Area(false)).empty());
}

TEST(HotSpots, AtMostTwentyOnAPage) {
  std::vector<TButtonRecord> many;
  // Five more buttons than fit. The surplus is left out without an error, and the tags stop at 20.
  for (int i = 0; i < 25; ++i) many.push_back(Button(0, 8, 10 * i, i % 9));
  PageButtonTable table;
  table.Assign(many);
  const std::vector<HotSpotPlacement> placed = PlaceHotSpots(table, 0, Area(false));
  ASSERT_EQ(placed.size(), static_cast<size_t>(kMaxHotSpots));
  EXPECT_EQ(placed.back().tag, 20);
}

TEST(HotSpots, GlyphNamesByType) {
  EXPECT_STREQ(HotSpotGlyphName(0), "TEXTBITMAP");
  EXPECT_STREQ(HotSpotGlyphName(5), "NOTEBITMAP");
  EXPECT_STREQ(HotSpotGlyphName(6), "COMMANDBITMAP");
  EXPECT_STREQ(HotSpotGlyphName(7), "COMMANDBITMAP");
  EXPECT_STREQ(HotSpotGlyphName(8), "");
  EXPECT_STREQ(HotSpotGlyphName(9), "");
}

// Steps: "+X" adds X, "<" back, ">" forward; each with the answer expected
// ("" none) and current/last afterwards.
struct HistoryStep {
  const char* op;
  const char* answer;
  int current, last;
};

TEST(Histories, PageHistoryTable) {
  struct Case {
    const char* name;
    std::vector<HistoryStep> steps;
  };
  // Positions count from 1, and 0 means an empty history. Back at the first entry and Forward at
  // the last answer nothing and leave the position alone. In the last case D takes place 2 and
  // cuts off B and C, so the length falls from 3 to 2.
  const Case cases[] = {
      {"empty", {{"<", "", 0, 0}, {">", "", 0, 0}}},
      {"one entry", {{"+A", "", 1, 1}, {"<", "", 1, 1}, {">", "", 1, 1}}},
      {"back and forward",
       {{"+A", "", 1, 1}, {"+B", "", 2, 2}, {"+C", "", 3, 3}, {"<", "B", 2, 3}, {"<", "A", 1, 3}, {"<", "", 1, 3},
        {">", "B", 2, 3}, {">", "C", 3, 3}, {">", "", 3, 3}}},
      {"adding after going back drops the entries ahead",
       {{"+A", "", 1, 1}, {"+B", "", 2, 2}, {"+C", "", 3, 3}, {"<", "B", 2, 3}, {"<", "A", 1, 3}, {"+D", "", 2, 2},
        {">", "", 2, 2}, {"<", "A", 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THistoryClass h;
    for (const HistoryStep& s : c.steps) {
      SCOPED_TRACE(s.op);
      std::string answer;
      if (s.op[0] == '+') {
        // Skips the plus sign. Adding gives no answer, so the one compared below stays empty.
        h.Add(s.op + 1);
      } else {
        answer = s.op[0] == '<' ? h.Back() : h.Forward();
      }
      EXPECT_EQ(answer, s.answer);
      EXPECT_EQ(h.Current(), s.current);
      EXPECT_EQ(h.Last(), s.last);
    }
  }
}

TEST(Histories, TwentyOneEntriesDropTheOldest) {
  THistoryClass pages;
  TSongHistoryClass songs;
  for (int i = 1; i <= 21; ++i) {
    pages.Add("P" + std::to_string(i));
    songs.Add(i);
  }
  EXPECT_EQ(pages.Current(), 20);
  EXPECT_EQ(pages.Slot(1), "P2");
  EXPECT_EQ(pages.Slot(20), "P21");
  EXPECT_EQ(songs.Current(), 20);
  EXPECT_EQ(songs.Slot(1).song, 2);
  // Entry 20 holds song 21, so the first step back reaches entry 19 with song 20. Each further
  // step counts one until Back answers 0 at entry 1, which also ends the loop.
  EXPECT_EQ(songs.Back(), 20);
  int steps = 1;
  while (songs.Back() != 0) ++steps;
  EXPECT_EQ(steps, 19);  // back to entry 1 (song 2)
  EXPECT_EQ(songs.Current(), 1);
}

TEST(Histories, PageHistoryStepsLoadFromTheFolderOfThePage) {
  THistoryClass h;
  PageHistoryTarget target;
  // One folder comes without a closing slash and the other with it. The paths expected below have
  // exactly one slash before the page name in both cases.
  auto folderOf = [](const std::string& name) { return name == "a.htm" ? std::string("/data/html") : "/data/"; };
  // False means that there was no step to take, here because the history is empty and further down
  // because it stands at its first entry. The second argument chooses back or forward.
  EXPECT_FALSE(StepPageHistory(h, true, folderOf, &target));
  h.Add("a.htm");
  h.Add("b.htm");
  ASSERT_TRUE(StepPageHistory(h, true, folderOf, &target));
  EXPECT_EQ(target.folder, "/data/html/");
  EXPECT_EQ(target.path, "/data/html/a.htm");
  EXPECT_EQ(h.Current(), 1);  // not added again
  EXPECT_FALSE(StepPageHistory(h, true, folderOf, &target));
  ASSERT_TRUE(StepPageHistory(h, false, folderOf, &target));
  EXPECT_EQ(target.path, "/data/b.htm");
  EXPECT_EQ(h.Last(), 2);
}

TEST(Histories, SongHistoryRules) {
  TSongHistoryClass h;
  // A song number of 0 is the answer for no song, so 0 cannot be used as a real entry.
  EXPECT_EQ(h.Back(), 0);
  h.Add(3);
  EXPECT_EQ(h.Back(), 0);
  EXPECT_EQ(h.Current(), 1);
  h.Add(5);
  h.Add(7);
  EXPECT_EQ(h.Back(), 5);
  EXPECT_EQ(h.Back(), 3);
  // Two steps back stand at song 3, so 9 becomes the second entry and drops 5 and 7. That is why
  // Forward has nothing to offer and the length ends at 2.
  h.Add(9);
  EXPECT_EQ(h.Forward(), 0);
  EXPECT_EQ(h.Back(), 3);
  EXPECT_EQ(h.Forward(), 9);
  EXPECT_EQ(h.Last(), 2);
}

TEST(Timeline, ZonesColumnsAndLine) {
  const int height = 40;  // track y 6..34
  struct Case {
    int x, y;
    TimelineZone zone;
  };
  // The limits belong to one side each: y 6 is already track and y 34 already below it, x 626 is
  // still track and 627 is not. Above the track, even x 0 left of the strip counts.
  const Case zones[] = {{5, 3, TimelineZone::Above},  {0, 3, TimelineZone::Above},   {300, 20, TimelineZone::Track},
                        {626, 20, TimelineZone::Track}, {627, 20, TimelineZone::None}, {2, 20, TimelineZone::None},
                        {300, 34, TimelineZone::Below}, {300, 6, TimelineZone::Track}};
  for (const Case& c : zones) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(TimelineZoneAt(c.x, c.y, kTimelineOffset, height), c.zone);
  }
  // The strip is 620 pixels wide from the offset, so a song of 62000 ms has 100 ms to a pixel.
  // Clicks outside the strip give the start or the end of the song.
  EXPECT_EQ(TimelineClickMs(5 + 310, 5, 62000), 31000);
  EXPECT_EQ(TimelineClickMs(2, 5, 62000), 0);
  EXPECT_EQ(TimelineClickMs(700, 5, 62000), 62000);
  // Columns count from 1, so x 14 gives 14 - 5 + 1 = 10. Both column functions stay within 1 to
  // 620.
  EXPECT_EQ(TimelineStartColumn(0, 5), 1);  // left of the strip: column 1
  EXPECT_EQ(TimelineStartColumn(14, 5), 10);
  EXPECT_EQ(TimelineEndColumn(0, 5), 1);
  EXPECT_EQ(TimelineEndColumn(900, 5), 620);
  // The way back from time to x: 5 + 31000 * 620 / 62000 = 315. Times past the end stop at 625,
  // and a song length of 0 gives -1 instead of a division by zero.
  EXPECT_EQ(TimelineLineX(31000, 62000, 5), 315);
  EXPECT_EQ(TimelineLineX(99000, 62000, 5), 625);
  EXPECT_EQ(TimelineLineX(100, 0, 5), -1);
  TimelineState s;
  s.startMark = 10;
  s.endMark = 100;
  // The apex stands at offset plus mark, 5 + 10 = 15, with the base 3 pixels to either side. The
  // start mark touches the track from above at y 5 and the end mark from below at y 34.
  const MarkTriangle start = StartMarkTriangle(s);
  EXPECT_EQ(start.apexX, 15);
  EXPECT_EQ(start.apexY, 5);
  EXPECT_EQ(start.leftX, 12);
  const MarkTriangle end = EndMarkTriangle(s, height);
  EXPECT_EQ(end.apexX, 105);
  EXPECT_EQ(end.apexY, 34);
  EXPECT_EQ(end.rightY, 37);
}

// Writes every action into one list, so a test can check the order as well as the calls. The three
// questions are answered from plain fields that the test sets.
class FakeTimelineHost : public TimelineHost {
public:
  bool Busy() override { return busy; }
  bool SongPlaying() override { return playing; }
  void DeferClick(int x, int y) override {
    calls.push_back("defer " + std::to_string(x) + "," + std::to_string(y));
    // Keeps the click as well as recording it, so that ReplayTimelineClick finds it later.
    deferred.Keep(x, y);
  }
  DeferredTimelineClick deferred;
  void PlayFromMs(int64_t ms) override { calls.push_back("play from " + std::to_string(ms)); }
  bool LoopEnabled() override { return loop; }
  void StopSong() override { calls.push_back("stop"); }
  void StartSong() override { calls.push_back("start"); }
  void ComputeLoopPoints(bool fromStart) override { calls.push_back(fromStart ? "loop from start" : "loop from end"); }
  bool busy = false, playing = false, loop = false;
  std::vector<std::string> calls;
};

TEST(Timeline, ClicksByZoneAndWhileBusy) {
  FakeTimelineHost host;
  TimelineState s;
  host.busy = true;
  EXPECT_FALSE(HandleTimelineClick(s, 100, 20, 40, 62000, host));
  EXPECT_TRUE(host.calls.empty());  // stopped: dropped
  host.playing = true;
  HandleTimelineClick(s, 100, 20, 40, 62000, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"defer 100,20"}));

  // Once the load is over the kept click runs, once.
  host.busy = false;
  // The kept click at x 100 plays from (100 - 5) * 100 = 9500 ms. Replaying takes it out, so the
  // second call adds nothing to the list.
  EXPECT_FALSE(ReplayTimelineClick(host.deferred, s, 40, 62000, host));
  EXPECT_FALSE(ReplayTimelineClick(host.deferred, s, 40, 62000, host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"defer 100,20", "play from 9500"}));

  host.calls.clear();
  HandleTimelineClick(s, 5 + 155, 20, 40, 62000, host);
  // A click above the track moves the start mark and returns true, while a click on the track
  // plays and returns false. With the loop off, only the loop points are computed.
  EXPECT_TRUE(HandleTimelineClick(s, 14, 2, 40, 62000, host));
  EXPECT_EQ(s.startMark, 10);
  host.loop = true;
  // With the loop on, the song is stopped before the loop points change and started after, as the
  // recorded order shows. Column 204 - 5 + 1 = 200 becomes the end mark.
  EXPECT_TRUE(HandleTimelineClick(s, 204, 38, 40, 62000, host));
  EXPECT_EQ(s.endMark, 200);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"play from 15500", "loop from start", "stop", "loop from end",
                                                  "start"}));
}

}  // namespace
