/*
 * Turns a sample position into a bar, then drives the surface to match: section, scroll bar, page
 * and bar mark. The state remembers what was shown last, so work is done on changes. Two page
 * numberings meet here: bars and shownPage count from 0, while archive pages and preloadedPage
 * count from 1, so the page after shown page 3 is preloaded as 5.
 */
#include "mainwindow/PageFollower.h"

#include <algorithm>
#include <cstdio>

#include "content/BarArray.h"

namespace {

// Clears the flag on every return path, so an early exit cannot leave the follower blocked.
struct DrawingGuard {
  explicit DrawingGuard(PageFollowerState& s) : state(s) { state.pageDrawing = true; }
  ~DrawingGuard() { state.pageDrawing = false; }
  PageFollowerState& state;
};

int PageOfBar(int bar) { return BarArray[static_cast<size_t>(bar - 1)].Page; }
int LastBarPage() { return PageOfBar(BarCount); }

void Preload(PageFollowerState& state, int page1, PageSurface& surface) {
  if (BarCount <= 0 || page1 > BarArrayHeader.PageCount()) return;
  // A failed load keeps the old number, which still describes the second bitmap's last successful
  // load.
  if (surface.Preload(page1)) state.preloadedPage = page1;
}

void FollowSections(PageFollowerState& state, const FollowInputs& in, int bar, PageSurface& surface) {
  const int s = state.nextSection;
  // While the box is dropped down, nextSection stays put and the section is taken on a later bar
  // change.
  if (s < 0 || s >= SectionCount || SectionBars[static_cast<size_t>(s)] > bar || in.sectionBoxDropped) return;
  state.nextSection = s + 1;
  if (SectionBars[static_cast<size_t>(s)] == bar) {
    surface.SelectSection(s);
  } else {
    surface.ResyncSectionBox();
  }
}

}  // namespace

bool LookAheadHalfPage(const PageFollowerState& state, const FollowInputs& in) {
  if (!in.scrollAhead || in.loopEnabled || !in.songPlaying) return false;
  if (state.currentBar < 1 || state.currentBar >= BarCount) return false;
  const int nextPage = PageOfBar(state.currentBar + 1);
  // With page 3 shown and the next bar on page 4, the preloaded number must be 5, page 4 counted
  // from 1.
  return nextPage == state.shownPage + 1 && state.preloadedPage == nextPage + 1;
}

void FollowPlayPosition(PageFollowerState& state, const FollowInputs& in, PageSurface& surface) {
  if (state.pageDrawing || in.engineRecording) return;
  if (in.videoTakesPageArea) {
    surface.PlaceHotSpots(-1);
    if (in.enginePlays && !in.sectionJumpPending && !in.sectionBoxFocused) surface.FollowSectionBox();
    return;
  }
  DrawingGuard guard(state);
  if (BarCount <= 0 || BarArray.size() < static_cast<size_t>(BarCount)) {
    surface.ClearToBlack();
    return;
  }
  state.noPages = !in.archiveLoaded;
  if (state.noPages) surface.ClearToBlack();

  const int bar = BarAtPosition(in.samplePosition);
  // Starting a song relies on currentBar being -1, or its first bar would look unchanged.
  if (bar == state.currentBar) return;
  // Leaves before currentBar is stored, so the next update tests again. A loop ending at sample
  // 100000 ignores a bar starting at 120000.
  if (in.loopEnabled && in.loopType == kScreenLoopType && in.enginePlays && in.loopEndSample >= 0 &&
      in.loopEndSample < BarArray[static_cast<size_t>(bar - 1)].SamplePosition) {
    return;  // the loop stays on its screen
  }
  state.currentBar = bar;
  if (in.barEditorOpen) surface.SelectBarInEditor(bar);
  FollowSections(state, in, bar, surface);

  if (!in.scrollBarBusy) surface.SetScrollPosition(bar);
  if (in.songPlaying) {
    if (in.nextBarTick == -1 && bar < BarCount) {
      // Index bar is the following bar, because bars count from 1: for bar 5, element 5 is bar 6.
      const int64_t next = BarArray[static_cast<size_t>(bar)].SamplePosition;
      surface.SetNextBarTick(in.sampleToTick ? in.sampleToTick(next) : static_cast<int32_t>(next));
    }
  } else {
    surface.SetNextBarTick(in.songEndTick);
  }
  // Without an archive the bar and the scroll bar still follow; the page does not.
  if (state.noPages) return;

  const int page = PageOfBar(bar);
  const int lastPage = LastBarPage();
  if (page == state.shownPage) {
    surface.MarkBar(bar);
    if (page + 1 <= lastPage && in.songPlaying && state.preloadedPage != page + 2) Preload(state, page + 2, surface);
    const bool half = LookAheadHalfPage(state, in);
    if (half != state.halfPageShown) {
      state.halfPageShown = half;
      surface.ShowHalfPage(half);
    }
    return;
  }

  if (state.halfPageShown) {
    state.halfPageShown = false;
    surface.ShowHalfPage(false);
  }
  state.shownPage = page;
  surface.PlaceHotSpots(page);
  const int n = page + 1;
  if (n == state.preloadedPage && in.songPlaying) {
    surface.ShowPreloaded();
    // The bitmaps were exchanged, so the second one no longer holds a page to come.
    state.preloadedPage = 0;
  } else {
    surface.ShowFromArchive(n);
  }
  surface.MarkBar(bar);
  // n is also the next page counted from 0, hence the comparison with lastPage.
  state.nextPageToLoad = n <= lastPage ? n + 1 : 0;
  if (state.nextPageToLoad != 0 && in.songPlaying) Preload(state, state.nextPageToLoad, surface);
}

int PageStepBar(int currentBar, bool down) {
  if (BarCount <= 0 || currentBar < 1 || currentBar > BarCount) return 0;
  const int page = PageOfBar(currentBar);
  const int target = down ? std::min(LastBarPage(), page + 1) : std::max(page - 1, 0);
  return FirstBarOfShownPage(target, BarCount);
}

std::string PageMemberName(const std::string& prefix, int song, int page1) {
  char digits[16];
  // Song 7, page 12 gives "007012"; the remainder keeps each number to three digits.
  std::snprintf(digits, sizeof digits, "%03d%03d", song % 1000, page1 % 1000);
  return prefix + digits + ".BMP";
}

void ResetPageFollower(PageFollowerState& state) { state = PageFollowerState{}; }
