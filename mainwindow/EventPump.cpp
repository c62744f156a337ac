/*
 * Carries engine events to the displays: TimerTick calls Pump, which drains the ring through Act,
 * and Act either sends the main window a message or lights instruments through the listeners. A
 * position entry goes out through the host and is handled by PositionChanged, which seeks, syncs
 * media, and then either runs the deferred command or lets the listeners follow. The flags guard_,
 * displayUpdating_ and pageDrawing_ keep these paths from re-entering each other when a handler
 * runs a message loop.
 */
#include "mainwindow/EventPump.h"

#include <algorithm>

#include "audio/AudioTime.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/ProgramEnvironment.h"
#include "platform/ui/Clock.h"
#include "shared/SettingsKeys.h"
#include "song/Rounding.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
constexpr uint32_t kShowTempo = 0x400 + 3;
constexpr uint32_t kPositionChanged = 0x400 + 4;
}  // namespace

void EventPump::AddListener(PumpListener* listener) {
  // Null and duplicates are ignored, so a listener gets each event once however often it is added.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void EventPump::RemoveListener(PumpListener* listener) {
  // Must not be called from inside a listener's callback: the loops over listeners_ hold iterators
  // that this erase invalidates.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void EventPump::TimerTick() {
  if (enabled_) Pump();
}

void EventPump::ClearInstruments() {
  for (auto* l : listeners_) l->ClearInstruments();
}

void EventPump::Pump() {
  if (guard_ || !CircBuf || !Switches || !TimeVars) return;
  guard_ = true;
  bool songEnded = false;
  // Without a windowActive callback the window counts as active.
  TimeVars->UpdateInterval = (!host_.windowActive || host_.windowActive()) ? 30 : 400;
  Switches->RingDraining = 1;
  DrainRing(*CircBuf, Switches->Playing != 0, NowMs(), [&](const TCircBufEntry& e) { Act(e, songEnded); });
  Switches->RingDraining = 0;
  // Runs after the drain, so several end entries in one pass advance the queue once. guard_ is
  // still set, so a Pump started from the callback returns at once.
  if (songEnded && PlayAllMode == 1 && host_.songEndedInPlayAll) host_.songEndedInPlayAll();
  guard_ = false;
}

void EventPump::Act(const TCircBufEntry& e, bool& songEnded) {
  switch (e.kind) {
    case kRingRecorded:
      AppendRecordedInputEvents(e);
      break;
    case kRingTempo:
      if (host_.post) host_.post(kShowTempo, 0, intptr_t(e.value));
      break;
    case kRingPosition:
      // Cleared first so that only a ReportMediaEnd made during this very update counts. This
      // needs `send` to handle the message before it returns; a queued message would set the flag
      // after the test below.
      mediaEndReached_ = false;
      if (host_.send) host_.send(kPositionChanged, 0, 0);
      if (mediaEndReached_) {
        songEnded = true;
        ClearInstruments();
      }
      break;
    case kRingSongEnd:
      // A loop goes on by itself; a stopped engine has nothing to end.
      if (Switches->Playing && !LoopEnabled) {
        StopPlayback(true);
        // An lParam of 0 makes TempoBoxValue fall back to the song's own tempo.
        if (host_.post) host_.post(kShowTempo, 0, 0);
        SongPlaying = 0;
        songEnded = true;
        ClearInstruments();
      }
      break;
    case kRingUser5:
      if (host_.send) host_.send(kWmUser5, e.word, intptr_t(e.value));
      break;
    case kRingThruNote:
      // The value packs status, note and velocity from the low byte up: 0x403C90 is status 0x90,
      // note 60, velocity 64. The track is the low byte of the word.
      LightInstruments(e.word & 0xFF, uint8_t(e.value & 0xFF), uint8_t((e.value >> 8) & 0xFF),
                       uint8_t((e.value >> 16) & 0xFF));
      break;
    case kRingSongNote: {
      // The event may have been freed by a reload since the engine wrote the
      // entry: a stale handle lights nothing.
      const TEventNode* node = Events().Resolve(e.Handle());
      if (node && (node->status & 0xF0) == 0x90 && node->Data1 < 128 && node->Data2 < 128) {
        // A high byte of 1 in the word marks the note's release: 0x0103 is track 3 with velocity
        // 0, whatever velocity the event holds.
        uint8_t velocity = (e.word >> 8) == 1 ? 0 : node->Data2;
        for (auto* l : listeners_) l->StaffNote(e.word, e.Handle());
        LightInstruments(e.word & 0xFF, node->status, node->Data1, velocity);
      } else if (node) {
        // A live event that is no valid note-on goes out with velocity 0, which can release a key
        // but never light one.
        LightInstruments(e.word & 0xFF, 0, 0, 0);
      }
      break;
    }
    default:
      break;
  }
}

void EventPump::LightInstruments(int track, uint8_t status, uint8_t note, uint8_t velocity) {
  // Status 0x97 gives channel 8, the red one.
  int channel = (status & 15) + 1;
  bool red = channel == 8;
  int currentTrack = TrackVars ? int(TrackVars->CurrentTrack) : 0;
  // PianoMode 0 shows the current track alone; mode 1 shows all tracks but leaves out channel 10,
  // the General MIDI percussion channel.
  if ((track == currentTrack && UserSettings.PianoMode == 0) || (UserSettings.PianoMode == 1 && channel != 10)) {
    // A shifted note beyond 0..127 goes on: the resizable keyboard folds
    // it by octaves, the fixed ones drop what they cannot show.
    const int key = int(note) + SemitoneShift;
    for (auto* l : listeners_) l->KeyboardNote(key, velocity, red, track);
  }
  if (track == currentTrack)
    for (auto* l : listeners_) l->GuitarNote(track, channel, note, velocity);
}

void EventPump::PositionChanged(intptr_t lParam) {
  // The listeners below may cause another position message; displayUpdating_ stops it here.
  if (displayUpdating_ || SongLoading || pageDrawing_) return;
  bool playing = Switches && Switches->Playing;
  if (!playing && lParam != -1) SeekAllTracks(GetHeardPositionTick());
  // Playback may start in the middle of a loop. With PlayStartTick 960 and LoopStartTick 480, the
  // start becomes 480 once the play position has reached 960.
  if (playing && LoopEnabled && PlayStartTick != LoopStartTick && TimeVars &&
      TimeVars->PlayPosition >= PlayStartTick)
    PlayStartTick = LoopStartTick;
  if (host_.updateCaption) host_.updateCaption();
  if (SongPlaying && host_.syncMidiToMedia) host_.syncMidiToMedia();
  // Read again because the media sync may have stopped the song.
  playing = Switches && Switches->Playing;
  if (PlayMediaType == 1 || !playing) AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
  if (RunDeferred()) return;
  displayUpdating_ = true;
  for (auto* l : listeners_) l->FollowPosition(playing);
  displayUpdating_ = false;
}

bool EventPump::DeferWhileBusy(bool busy, bool songPlaying, DeferredCommand command) {
  if (!busy) return false;
  if (songPlaying) deferred_ = std::move(command);
  return true;
}

bool EventPump::RunDeferred() {
  if (!deferred_) return false;
  // Moved out first: the command may defer another one.
  DeferredCommand command = std::move(deferred_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly; a command
  // deferred by the call below is then kept.
  deferred_ = nullptr;
  command();
  return true;
}

bool EventPump::StartingOrUpdating() const { return StartingPlayback || displayUpdating_; }
bool EventPump::LoadingOrUpdating() const { return SongLoading || pageDrawing_ || displayUpdating_; }

int TempoBoxValue(intptr_t lParam) {
  // With lParam 120 and a PlaybackRatio of 0.5 the box shows 60; with lParam 0 and no TempoVars it
  // shows 0.
  long double bpm = lParam != 0 ? (long double)lParam : (TempoVars ? (long double)TempoVars->Tempo : 0.0L);
  return int(RoundEven(bpm * (long double)PlaybackRatio));
}
