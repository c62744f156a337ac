/*
 * Feeds play positions to FollowPlayPosition and compares the exact, ordered calls it makes on a
 * page surface, together with the state it leaves. Steps normally go through At, which stores the
 * sample, runs the follower once and empties the recorded calls. The follower state lasts through
 * a test, so a later step relies on the bar, page and preload left by the earlier ones. Shown
 * pages and hot spots count from 0 with -1 for none, while archive and preload numbers count from
 * 1 with 0 for none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/BarArray.h"
#include "mainwindow/PageFollower.h"

namespace {

// Every call as a line, in order.
class RecordingSurface : public PageSurface {
public:
  void ClearToBlack() override { Log("black"); }
  void PlaceHotSpots(int page) override { Log("hot spots " + std::to_string(page)); }
  void FollowSectionBox() override { Log("section box follows"); }
  void SelectBarInEditor(int bar) override { Log("editor " + std::to_string(bar)); }
  void SelectSection(int item) override { Log("section " + std::to_string(item)); }
  void ResyncSectionBox() override { Log("section resync"); }
  void SetScrollPosition(int bar) override { Log("scroll " + std::to_string(bar)); }
  // The tick is only logged and not written back to FollowInputs, so a test sets nextBarTick
  // itself when the follower should find it set.
  void SetNextBarTick(int32_t tick) override { Log("next bar tick " + std::to_string(tick)); }
  void MarkBar(int bar) override { Log("mark " + std::to_string(bar)); }
  void ShowPreloaded() override { Log("show preloaded"); }
  void ShowFromArchive(int page1) override { Log("show from archive " + std::to_string(page1)); }
  // The attempt is logged before the result is returned, so a failing preload still shows up among
  // the calls.
  bool Preload(int page1) override {
    Log("preload " + std::to_string(page1));
    return preloadWorks;
  }
  void ShowHalfPage(bool on) override { Log(on ? "half page on" : "half page off"); }

  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  bool preloadWorks = true;
  std::vector<std::string> calls;

private:
  void Log(std::string s) { calls.push_back(std::move(s)); }
};

using Calls = std::vector<std::string>;

// Ten bars, four to a page: pages 0, 0, 0, 0, 1, 1, 1, 1, 2, 2; bar i starts at
// sample 1000 * i; sections start at bars 1 and 5.
class PageFollowerTest : public testing::Test {
protected:
  void SetUp() override {
    ResetBarArrayState();
    for (int i = 1; i <= 10; ++i) {
      TBarRecord b;
      b.SamplePosition = 1000 * i;
      // Integer division gives zero-based pages: bar 4 gives 3 / 4 = 0, bar 5 gives 4 / 4 = 1 and
      // bar 10 gives 9 / 4 = 2.
      b.Page = static_cast<int16_t>((i - 1) / 4);
      b.Left = 16;
      b.Top = 60;
      b.Right = 316;
      b.Bottom = 200;
      BarArray.push_back(b);
    }
    BarArrayHeader.SetCount(10);
    BarArrayHeader.SetPageCount(3);
    CountValidBars();
    SectionBars[0] = 1;
    SectionBars[1] = 5;
    SectionCount = 2;
    in.songPlaying = true;
    in.enginePlays = true;
    // Ten samples make a tick, so bar 2 at sample 2000 starts at tick 200.
    in.sampleToTick = [](int64_t sample) { return static_cast<int32_t>(sample / 10); };
  }
  void TearDown() override { ResetBarArrayState(); }

  Calls At(int64_t sample) {
    in.samplePosition = sample;
    FollowPlayPosition(state, in, surface);
    // The drawing guard must be down again after a call; left set, it would make the next call do
    // nothing.
    EXPECT_FALSE(state.pageDrawing);
    return surface.Take();
  }

  PageFollowerState state;
  FollowInputs in;
  RecordingSurface surface;
};

TEST_F(PageFollowerTest, NoBarsGivesABlackPageOnly) {
  ResetBarArrayState();
  EXPECT_EQ(At(5000), (Calls{"black"}));
  EXPECT_EQ(state.currentBar, -1);
  EXPECT_EQ(state.shownPage, -1);
}

TEST_F(PageFollowerTest, BeforeBarOneShowsBarOneThenFollowsWithoutRedrawing) {
  // Sample 0 lies before bar 1 at 1000, yet bar 1 is taken. The tick 200 is the start of bar 2,
  // and page 0 is number 1 in the archive.
  EXPECT_EQ(At(0), (Calls{"section 0", "scroll 1", "next bar tick 200", "hot spots 0", "show from archive 1",
                          "mark 1", "preload 2"}));
  EXPECT_EQ(state.currentBar, 1);
  EXPECT_EQ(state.shownPage, 0);
  EXPECT_EQ(state.preloadedPage, 2);
  EXPECT_EQ(state.nextPageToLoad, 2);
  // The same bar again: nothing at all.
  EXPECT_EQ(At(1500), Calls{});
  // The next bar on the same page: only the mark and the scroll bar (NextBarTick is still set).
  in.nextBarTick = 200;
  EXPECT_EQ(At(2000), (Calls{"scroll 2", "mark 2"}));
}

TEST_F(PageFollowerTest, PageTurnsFromThePreloadedPageAndPreloadsTheNext) {
  At(4000);
  EXPECT_EQ(state.preloadedPage, 2);
  in.nextBarTick = -1;
  // Bar 5 is on page 1, which is number 2 and already preloaded, so the archive is not read for
  // it. The -1 above makes the follower send the tick of bar 6, 6000 / 10 = 600.
  EXPECT_EQ(At(5000), (Calls{"section 1", "scroll 5", "next bar tick 600", "hot spots 1", "show preloaded",
                             "mark 5", "preload 3"}));
  EXPECT_EQ(state.shownPage, 1);
  EXPECT_EQ(state.preloadedPage, 3);
  // Last page: nothing further to preload.
  in.nextBarTick = 0;
  EXPECT_EQ(At(9000), (Calls{"scroll 9", "hot spots 2", "show preloaded", "mark 9"}));
  EXPECT_EQ(state.nextPageToLoad, 0);
  EXPECT_EQ(state.preloadedPage, 0);
}

TEST_F(PageFollowerTest, StoppedJumpReadsTheArchiveAndPreloadsNothing) {
  in.songPlaying = false;
  in.enginePlays = false;
  in.songEndTick = 1234;
  state.preloadedPage = 2;  // preloaded while playing, but a stopped jump reads the page itself
  // Bar 6 does not start a section, so the box is resynced and no item selected. While stopped,
  // the tick sent is the song end and not the start of bar 7.
  EXPECT_EQ(At(6500), (Calls{"section resync", "scroll 6", "next bar tick 1234", "hot spots 1",
                             "show from archive 2", "mark 6"}));
  EXPECT_EQ(state.nextPageToLoad, 3);
}

TEST_F(PageFollowerTest, ScreenLoopKeepsThePageButABarLoopTurnsIt) {
  At(4000);
  in.loopEnabled = true;
  in.loopEndSample = 4999;  // the loop ends in bar 4
  in.loopType = kScreenLoopType;
  // Sample 5000 belongs to bar 5 on the next page, but it lies past the loop end, so the follower
  // stays on bar 4.
  EXPECT_EQ(At(5000), Calls{});
  EXPECT_EQ(state.currentBar, 4);
  EXPECT_EQ(state.shownPage, 0);
  in.loopType = 4;
  // The seven calls are as many as in the ordinary page turn from bar 4 to bar 5.
  EXPECT_EQ(At(5000).size(), 7u);
  EXPECT_EQ(state.shownPage, 1);
}

TEST_F(PageFollowerTest, LookAheadHalfPageOnTheLastBarOfAPage) {
  in.scrollAhead = true;
  At(3000);
  EXPECT_FALSE(state.halfPageShown);  // bar 4 is still on this page
  in.nextBarTick = 0;
  // Bar 5, the next one, is on page 1 and that page is preloaded, so half of it can be shown once
  // bar 4 is marked.
  EXPECT_EQ(At(4000), (Calls{"scroll 4", "mark 4", "half page on"}));
  EXPECT_TRUE(state.halfPageShown);
  // The page still turns at bar 5, and the half page goes.
  EXPECT_EQ(At(5000), (Calls{"section 1", "scroll 5", "half page off", "hot spots 1", "show preloaded", "mark 5",
                             "preload 3"}));
  EXPECT_FALSE(state.halfPageShown);
}

TEST_F(PageFollowerTest, NoHalfPageWhileLoopingOrWithoutThePreloadedPage) {
  in.scrollAhead = true;
  in.loopEnabled = true;
  in.loopType = 4;
  At(3000);
  At(4000);
  EXPECT_FALSE(state.halfPageShown);

  // Starts the second half from a fresh state, so that the failing preload is the only thing left
  // to prevent the half page.
  ResetPageFollower(state);
  in.loopEnabled = false;
  surface.preloadWorks = false;
  At(3000);
  At(4000);
  EXPECT_FALSE(state.halfPageShown);
  EXPECT_EQ(state.preloadedPage, 0);
}

TEST_F(PageFollowerTest, WithoutAnArchiveTheBarIsFollowedButNoPage) {
  in.archiveLoaded = false;
  // The bar, scroll position and tick are still handled, but there are no hot spot, page or mark
  // calls.
  EXPECT_EQ(At(2000), (Calls{"black", "section resync", "scroll 2", "next bar tick 300"}));
  EXPECT_EQ(state.currentBar, 2);
  EXPECT_EQ(state.shownPage, -1);
  EXPECT_TRUE(state.noPages);
}

TEST_F(PageFollowerTest, VideoInThePageAreaHidesHotSpotsAndFollowsSections) {
  in.videoTakesPageArea = true;
  EXPECT_EQ(At(2000), (Calls{"hot spots -1", "section box follows"}));
  in.sectionBoxFocused = true;
  // The same position is handled again, since currentBar stays -1 here; a focused section box is
  // left alone.
  EXPECT_EQ(At(2000), (Calls{"hot spots -1"}));
  EXPECT_EQ(state.currentBar, -1);
}

TEST_F(PageFollowerTest, GuardsAndBusyInputsDoNothing) {
  state.pageDrawing = true;
  in.samplePosition = 5000;
  // Called directly because At expects the drawing guard to be down afterwards, and here it is up
  // on purpose.
  FollowPlayPosition(state, in, surface);
  EXPECT_TRUE(surface.Take().empty());
  state.pageDrawing = false;
  in.engineRecording = true;
  EXPECT_EQ(At(5000), Calls{});
  in.engineRecording = false;
  in.scrollBarBusy = true;
  in.barEditorOpen = true;
  // A busy scroll bar drops only its own call, while the open editor gets the bar before anything
  // else.
  const Calls c = At(5000);
  EXPECT_EQ(c[0], "editor 5");
  EXPECT_EQ(std::count(c.begin(), c.end(), "scroll 5"), 0);
}

TEST_F(PageFollowerTest, PageStepsTable) {
  struct Case {
    int from;
    bool down;
    int to;
  };
  // A step lands on the first bar of the neighbouring page: 2 down gives 5, 10 up gives 5. Down on
  // the last page gives that page's first bar, so 10 becomes 9, and an unknown bar (-1) gives 0.
  const Case cases[] = {{2, true, 5}, {5, true, 9}, {9, true, 9}, {10, true, 9},  // last page stays
                        {6, false, 1}, {1, false, 1}, {10, false, 5}, {-1, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.down ? " down" : " up"));
    EXPECT_EQ(PageStepBar(c.from, c.down), c.to);
  }
  ResetBarArrayState();
  EXPECT_EQ(PageStepBar(1, true), 0);
}

}  // namespace
