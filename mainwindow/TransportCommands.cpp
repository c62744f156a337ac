/*
 * Carries out the song's transport commands: helper functions work out where a move lands, and the
 * commands stop the song, write the new position and start it again through TransportHost. Moves
 * by bar, page and section find a bar's sample position, which MoveToSample turns into the tick
 * shared by the play position and the tracks. Page scrolling takes two steps: Scroll records a
 * jump and posts a request, and SyncPosition makes the jump later.
 */
#include "mainwindow/TransportCommands.h"

#include "audio/WaveOutput.h"

#include <algorithm>
#include <cctype>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "mainwindow/LoopPoints.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {

// A bar outside the array yields sample 0, the start of the song, so callers may pass an unchecked
// bar number.
int64_t BarSample(int bar) {
  if (bar < 1 || bar > static_cast<int>(BarArray.size())) return 0;
  return BarArray[size_t(bar - 1)].SamplePosition;
}

// Sets the play position and the tracks from the same tick so they cannot drift apart. The
// displays are left alone; callers refresh them afterwards.
void MoveToSample(int64_t samples) {
  int32_t tick = SamplePositionToTick(samples, false);
  TimeVars->PlayPosition = tick;
  SeekAllTracks(tick);
}

bool EnginePlaying() { return Switches && Switches->Playing; }

// The song stops for a move when it plays or stands paused (the engine
// stopped under a playing song), so that the restart always happens.
bool StopForMove(TransportHost& host) {
  bool playing = host.SongPlaying();
  if (playing || EnginePlaying()) host.StopCurrentSong();
  return playing;
}

}  // namespace

bool RunWithRestart(TransportHost& host, bool preloadPage, bool refreshLoop, const std::function<void()>& change) {
  // Read before the stop, since afterwards the host may no longer report a playing song.
  bool wasPlaying = host.SongPlaying();
  if (wasPlaying) host.StopCurrentSong();
  change();
  host.RefreshPositionDisplays();
  if (wasPlaying) host.PlayCurrentSong(preloadPage, refreshLoop);
  return wasPlaying;
}

// Tempo 120 gives 120 / 150 * 4800 = 3840 ticks, so the step grows in proportion to the tempo.
int32_t TimeStepTicks(int32_t tempo) { return int32_t(RoundEven(static_cast<long double>(tempo) / 150 * 4800)); }

int32_t TimeMoveTarget(int32_t position, int32_t tempo, int32_t songEnd, bool forward) {
  // The sum is formed in 64 bits, so a position near the int32_t limit cannot overflow before the
  // clamp.
  int64_t step = TimeStepTicks(tempo);
  int64_t target = forward ? int64_t(position) + step : int64_t(position) - step;
  return int32_t(std::clamp<int64_t>(target, 0, std::max(songEnd, 0)));
}

int BarMoveTarget(int64_t samplePosition, bool forward) {
  if (BarCount <= 0) return 0;
  int bar = BarAtPosition(samplePosition);
  // At either end the result is the first or last bar itself, so the move then goes to that bar's
  // start.
  return forward ? std::min<int>(bar + 1, BarCount) : std::max(bar - 1, 1);
}

int PageMoveTarget(int currentBar, bool down) {
  if (BarCount <= 0 || currentBar < 1) return 0;
  int page = BarArray[size_t(std::min<int>(currentBar, BarCount) - 1)].Page;
  int lastPage = std::max<int>(BarArrayHeader.PageCount() - 1, 0);
  int target;
  if (down) {
    if (page >= lastPage) return 0;  // the last page: stay where we are
    target = page + 1;
  } else {
    // Paging up from inside page 3 lands on the first bar of page 2, not on the start of page 3.
    // On page 0 it goes back to that page's first bar.
    target = std::max(page - 1, 0);
  }
  for (int i = 1; i <= BarCount; ++i)
    if (BarArray[size_t(i - 1)].Page == target) return i;
  // Reached when no bar carries the target page number; the last bar then stands in.
  return BarCount;
}

int32_t VideoStepMs(int32_t ms, bool forward, int32_t songLengthMs) {
  int64_t next = int64_t(ms) + (forward ? 1000 : -1000);
  return int32_t(std::clamp<int64_t>(next, 0, std::max(songLengthMs, 0)));
}

int64_t MediaPositionFromMs(int64_t ms, int64_t unitsPerSecond) {
  // Multiplying in floating point before dividing keeps the fraction and avoids integer overflow:
  // 1500 ms at 44100 units per second is 66150.
  return RoundEven(static_cast<long double>(ms) * unitsPerSecond / 1000);
}

bool SelectSectionFromPosition(int64_t position, int& sectionCursor, int& boxIndex) {
  if (BarCount <= 0 || SectionCount <= 0) return false;
  auto sectionStart = [](int i) { return BarSample(SectionBars[size_t(i)]); };
  int s = sectionCursor;
  // Quick exit while the position is still inside the section under the cursor. The last section
  // has no upper limit.
  if (s >= 1 && s <= SectionCount && position >= sectionStart(s - 1) &&
      (s == SectionCount || position < sectionStart(s)))
    return false;
  // Stays at 1 when the position lies before the first section; the box index is then left as it
  // was.
  sectionCursor = 1;
  for (int i = 0; i < SectionCount; ++i) {
    if (position >= sectionStart(i) && (i == SectionCount - 1 || position < sectionStart(i + 1))) {
      sectionCursor = i + 1;
      // The cursor has already been updated here, so false means only that the box shows the right
      // entry.
      if (boxIndex == i) return false;
      boxIndex = i;
      return true;
    }
  }
  return false;
}

std::optional<std::string> SectionAnchorPage(std::string_view shownPage, std::string_view contentsPage, int sectionCursor) {
  auto key = [](std::string_view name) {
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string s(name.substr(0, 20));
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::string q = key(contentsPage);
  // "docs\song.htm" and "SONG.HTM" both become "SONG.HTM", and with cursor 3 the result is
  // "SONG.HTM#3". An empty contents name is refused first, or two empty names would match.
  if (q.empty() || key(shownPage) != q) return std::nullopt;
  return q + "#" + std::to_string(sectionCursor);
}

// ---- commands ----

void TransportCommands::StopButtonClick(bool temporarySettingsActive, const std::function<void()>& resetTemporary) {
  if (host.StartingPlayback()) return;
  host.StopCurrentSong();
  if (temporarySettingsActive && resetTemporary) resetTemporary();
  host.RecomputeLoopPoints(false);
}

void TransportCommands::Pause() {
  // Works as a toggle. A stopped engine under a song the host still reports as playing is the
  // paused state, and only then does the second branch resume.
  if (EnginePlaying()) {
    // A song's wave pauses with the engine and keeps its device and place;
    // a video (or nothing) stops with it as before. The output stream keeps
    // what it has queued, so the resume is heard at once.
    if (PauseWaveOutput()) {
      StopPlayback(false);
    } else {
      HoldOutputForPause();
      StopPlayback(true);
    }
    LetSoundEndPauseHold();
  } else if (SongChangeCount != 0 && host.SongPlaying()) {
    ResumeHeldOutput();
    StartPlayback();
  }
}

void TransportCommands::Return() {
  RunWithRestart(host, true, true, [] {
    TimeVars->PlayPosition = 0;
    SeekAllTracks(0);
  });
}

void TransportCommands::MoveByTime(bool forward) {
  // The result is ignored on purpose of the flow below: a move by time starts playback even if the
  // song was standing still.
  StopForMove(host);
  host.ClearInstruments();
  int32_t target = TimeMoveTarget(TimeVars->PlayPosition, TempoVars->Tempo, TimeVars->SongEnd, forward);
  TimeVars->PlayPosition = target;
  SeekAllTracks(target);
  host.RefreshPositionDisplays();
  host.PlayCurrentSong(false, true);
}

void TransportCommands::MoveOneBar(bool forward) {
  StopForMove(host);
  host.ClearInstruments();
  // Counts from the tick being heard, whereas MoveByTime counts from PlayPosition.
  int32_t heard = GetHeardPositionTick();
  SeekTempoToTick(heard);
  int bar = BarMoveTarget(TickToSamplePosition(heard), forward);
  if (bar == 0) return;
  MoveToSample(BarSample(bar));
  host.RefreshPositionDisplays();
  host.PlayCurrentSong(false, true);
}

void TransportCommands::MovePage(int currentBar, bool down) {
  bool wasPlaying = host.SongPlaying();
  if (wasPlaying) host.StopCurrentSong();
  if (currentBar < 1) return;
  int bar = PageMoveTarget(currentBar, down);
  // With no bar to go to, the position stays put, but a song that had been playing is still
  // restarted below.
  if (bar != 0) {
    MoveToSample(BarSample(bar));
    host.RefreshPositionDisplays();
  }
  if (wasPlaying) host.PlayCurrentSong(true, true);
}

void TransportCommands::GoToSection(int index) {
  // The index is 0-based, while the SectionBars entry it selects is a 1-based bar number.
  if (BarCount <= 0 || index < 0 || index >= SectionCount) return;
  if (host.SongPlaying()) host.StopCurrentSong();
  MoveToSample(BarSample(SectionBars[size_t(index)]));
  host.RefreshPositionDisplays();
  host.PlayCurrentSong(true, true);
}

void TransportCommands::SectionChosen(int index) {
  host.GiveFocusBack();
  // The deferred call holds this object by pointer, so the object must outlive anything waiting in
  // the pump. The index is copied.
  if (host.Pump().DeferWhileBusy(host.Busy(), host.SongPlaying(), [this, index] { GoToSection(index); })) return;
  GoToSection(index);
}

void TransportCommands::LoopButtonClick() {
  Loop.rememberedType = -1;
  if (BarCount <= 0) {
    host.SetLoopButtonDown(false);
    LoopEnabled = 0;
    ShowErrorBox(LoadStringById(kStrNoBarArrayLoop));
    return;
  }
  if (!host.SongPlaying() && host.LoopButtonDown() && UserSettings.LoopType == kLoopPoints &&
      AskYesNo(LoadStringById(kStrMoveLoopStart)))
    host.MoveLoopStartToPosition();
  RunWithRestart(host, true, true, [this] {
    // The flag is set while the song is stopped and before the loop points are recomputed, so both
    // are in place at the restart.
    LoopEnabled = host.LoopButtonDown() ? 1 : 0;
    host.RecomputeLoopPoints(false);
  });
}

void TransportCommands::LoopTypeChanged(bool& loopTypeChanging) {
  if (BarCount <= 0) {
    ShowErrorBox(LoadStringById(kStrNoBarArrayLoopType));
    return;
  }
  host.GiveFocusBack();
  loopTypeChanging = true;
  bool looping = LoopEnabled != 0;
  // Only a looping song is restarted here. If looping was off, LoopButtonClick below does its own
  // stop and restart.
  bool restart = host.SongPlaying() && looping;
  if (restart) host.StopCurrentSong();
  host.RecomputeLoopPoints(false);
  if (restart) host.PlayCurrentSong(true, true);
  loopTypeChanging = false;
  if (!looping) {
    // LoopButtonClick reads the button to decide whether looping is on, so the button has to go
    // down first.
    host.SetLoopButtonDown(true);
    LoopButtonClick();
  }
}

// ---- page scroll bar ----

int PageScrollState::Scroll(TransportHost& host, int code, int position) {
  // Host calls made below may lead back into this handler; such a nested call just gets its
  // position back.
  if (handling_) return position;
  handling_ = true;
  if (code == kScrollEnd) {
    host.GiveFocusBack();
    inProgress_ = false;
  } else {
    if (!inProgress_ && host.SongPlaying()) {
      // Noted at the first event of a scroll only, because the stop that follows hides the fact
      // from later events.
      restartPending_ = true;
      host.StopCurrentSong();
    }
    inProgress_ = true;
  }
  int bar = std::max(1, std::min<int>(position, BarCount));
  // A drag has stopped the song by now but records no jump. The closing kScrollEnd matches none of
  // the branches below and so jumps to the bar at its position.
  if (code == kScrollThumbPosition || code == kScrollThumbTrack) {
    handling_ = false;
    return position;  // nothing moves while the thumb is dragged
  }
  if ((code == kScrollPageUp || code == kScrollPageDown) && BarCount > 0) {
    int target = PageMoveTarget(bar, code == kScrollPageDown);
    if (target != 0) bar = target;
  } else if (code == kScrollLineDown) {
    ++bar;
  } else if (code == kScrollLineUp) {
    --bar;
  }
  bar = std::max(1, std::min<int>(bar, BarCount));
  // A newer scroll overwrites a jump not yet made, so several quick steps end in one move to the
  // last bar.
  pendingJump_ = BarCount > 0 ? BarSample(bar) : 0;
  host.PostSyncPosition();
  handling_ = false;
  return bar;
}

void PageScrollState::Release(TransportHost& host, int position) {
  if (inProgress_) Scroll(host, kScrollEnd, position);
}

void PageScrollState::SyncPosition(TransportHost& host) {
  if (pendingJump_ < 0) return;
  int64_t jump = pendingJump_;
  pendingJump_ = -1;  // a post handled later (after a stop, a load) finds nothing to do
  // The pending jump is already cleared, so one that meets a playing or busy host is dropped, not
  // retried.
  if (host.SongPlaying() || host.Busy()) return;
  MoveToSample(jump);
  host.RefreshPositionDisplays();
  // During a scroll each jump moves the position silently; the song resumes with the jump handled
  // after the scroll has ended.
  if (restartPending_ && !inProgress_) {
    restartPending_ = false;
    host.PlayCurrentSong(false, true);
    host.Pump().DropDeferred();
    handling_ = false;
  }
}
