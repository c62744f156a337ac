// The page follower: on every position update it finds the bar that plays,
// marks it, turns the page when the music reaches the next one, preloads the
// page after the shown one and, with scroll-ahead on, shows the upper half of
// the next page early.
//
// The decisions are plain code over the current song's bar array (the
// BarArray / BarCount / SectionBars globals of content/BarArray.h): the
// follower keeps its state in PageFollowerState, reads the window's situation
// from FollowInputs, and tells a PageSurface what to do. The page view widget
// is the real surface; tests record the calls.
//
// Runs on the window thread, up to every 10 ms: when the bar has not changed
// it returns after one bar lookup, without calling the surface.
#pragma once
#include <cstdint>
#include <string>

class PageSurface {
public:
  virtual ~PageSurface() = default;
  // No bars (or no archive): the page area black, every hot spot hidden.
  virtual void ClearToBlack() = 0;
  // Hides all hot spots, then shows those of the 0-based page (-1: none).
  virtual void PlaceHotSpots(int page) = 0;
  // A video song whose video takes the page area: the section box follows.
  virtual void FollowSectionBox() = 0;
  virtual void SelectBarInEditor(int /*bar*/) {}
  // The section box reached the section of item `item` (0-based) exactly.
  virtual void SelectSection(int item) = 0;
  // The section box is set again from the position (a section was skipped).
  virtual void ResyncSectionBox() = 0;
  virtual void SetScrollPosition(int bar) = 0;
  virtual void SetNextBarTick(int32_t tick) = 0;
  // The bar mark moves to `bar` (1-based; -1 none).
  virtual void MarkBar(int bar) = 0;
  // The preloaded page becomes the shown one (the two bitmaps are exchanged).
  virtual void ShowPreloaded() = 0;
  // The page area white, then page `page1` (1-based member) read from the
  // archive and shown; a failed read leaves a black page.
  virtual void ShowFromArchive(int page1) = 0;
  // Page `page1` (1-based) decoded into the second bitmap; false on failure.
  virtual bool Preload(int page1) = 0;
  // The upper half of the page area shows the preloaded next page, or not.
  virtual void ShowHalfPage(bool on) = 0;
};

struct PageFollowerState {
  int currentBar = -1;      // CurrentBar: 1-based, -1 none
  int shownPage = -1;       // ShownPage: 0-based, -1 none
  int preloadedPage = 0;    // PreloadedPage: 1-based, 0 none
  int nextPageToLoad = 0;   // NextPageToLoad: 1-based, 0 none
  int nextSection = 0;      // index into SectionBars of the next section to reach
  bool halfPageShown = false;
  bool pageDrawing = false; // re-entry guard
  bool noPages = false;     // no archive: bars followed, pages not
  bool operator==(const PageFollowerState&) const = default;
};

// Loop type 0 ("Screen"): the loop stays on one page.
inline constexpr int kScreenLoopType = 0;

struct FollowInputs {
  int64_t samplePosition = 0;     // AudioSamplePosition (44.1 kHz)
  bool engineRecording = false;   // the engine records and plays: nothing is drawn
  bool enginePlays = false;
  bool songPlaying = false;       // SongPlaying
  bool videoTakesPageArea = false;  // a video song in video mode 1 or 2
  bool sectionJumpPending = false;
  bool sectionBoxFocused = false;
  bool sectionBoxDropped = false;
  bool archiveLoaded = true;
  bool loopEnabled = false;
  int loopType = 0;
  int64_t loopEndSample = -1;     // the loop end as a 44.1 kHz sample position, -1 none
  bool barEditorOpen = false;
  bool scrollBarBusy = false;     // the page scroll bar has the focus or is being scrolled
  bool scrollAhead = false;       // ScrollAheadNotation
  int32_t nextBarTick = -1;       // NextBarTick as it stands (-1 none)
  int32_t songEndTick = 0;
  // Bar start (sample position) to tick; null gives the sample position itself.
  int32_t (*sampleToTick)(int64_t sample) = nullptr;
};

void FollowPlayPosition(PageFollowerState& state, const FollowInputs& in, PageSurface& surface);

// Whether the look-ahead half page is due: scroll-ahead on, no loop, playing,
// the bar after the current one starts the page after the shown one, and that
// page is the preloaded one.
bool LookAheadHalfPage(const PageFollowerState& state, const FollowInputs& in);

// The bar a page-down (down = true) or page-up step lands on from
// `currentBar`: the first bar of the next or previous page. Page down on the
// last page lands on the first bar of that same page. 0 without bars or
// without a current bar.
int PageStepBar(int currentBar, bool down);

// The archive member of a page: prefix + song (3 digits) + page (1-based, 3
// digits) + ".BMP".
std::string PageMemberName(const std::string& prefix, int song, int page1);

// What the song loader resets.
void ResetPageFollower(PageFollowerState& state);
