/*
 * Carries bar positions between the MIDI meter, the click notes on the click track and the sample
 * positions in BarArray, and prepares the recording of a new click track. Clicks are collected as
 * ticks and turned into samples through the tempo, one click for the start of each bar. The
 * functions that rewrite bar positions finish with CountValidBars so that the bar count follows
 * the array. Questions to the user come before the array's positions are overwritten.
 */
#include "mainwindow/BarTools.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "audio/SongWave.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

uint8_t ClickTrack = 6;
uint8_t MuteMIDIMusicTracks = 0;
int32_t BarShiftAmountMs = 0;

void ResetBarToolsState() {
  // These values repeat the initialisers above and must be changed together with them.
  ClickTrack = 6;
  MuteMIDIMusicTracks = 0;
  BarShiftAmountMs = 0;
}

namespace {

// Accepts a note-on of any channel whose note number is a multiple of 12: 48, 60 and 72 count, 61
// does not.
bool IsClick(const TEventNode& e) { return (e.status & 0xF0) == 0x90 && e.Data1 % 12 == 0; }

// The click ticks of the click track, in order.
std::vector<int32_t> ClickTicks() {
  std::vector<int32_t> ticks;
  if (TrackVars->TrackEventCount[kClickTrack] == 0) return ticks;
  for (NodeIndex n = TrackFirst[kClickTrack]; n != kNilNode; n = Node(n).next)
    if (IsClick(Node(n))) ticks.push_back(Node(n).Tick());
  return ticks;
}

std::string Joined(std::initializer_list<std::string> parts) {
  std::string text;
  // The space is added only when there is text before it, so "Bar" and "3" give "Bar 3" with no
  // leading space.
  for (const std::string& p : parts) text += (text.empty() ? "" : " ") + p;
  return text;
}

std::string CountWarning(int clicks, int records) {
  return Joined({LoadStringById(kStrClickCount1), std::to_string(clicks), LoadStringById(kStrClickCount2),
                 std::to_string(records), LoadStringById(kStrClickCount3)});
}

// Quarter notes... beats of the bar in force at `tick`, as the tempo counts them.
int BeatsInBarAt(int32_t tick) {
  int numerator = 4;
  // The last meter at or before the tick wins, which relies on the list being in tick order; with
  // none, 4 stays.
  for (const TMeterNode* m = MeterFirst; m && m->tick <= tick; m = m->next) numerator = m->numerator;
  const int32_t ppq = std::max<int32_t>(1, TempoVars->Resolution);
  // Converts the meter's beats to quarter notes: six beats of 240 ticks at a resolution of 480
  // give 6 * 240 / 480 = 3.
  return int(RoundEven((long double)numerator * TicksPerBeatAtTick(tick) / ppq));
}

int TempoOfBar(int32_t tick, double lengthMs) {
  // Four beats in 2000 ms give 60000 * 4 / 2000 = 120. The length must be above zero, which
  // TestClickTrack checks before it calls.
  return int(RoundEven(60000.0L * BeatsInBarAt(tick) / (long double)lengthMs));
}

}  // namespace

void BarArrayFromMidiBars(bool songPlaying) {
  if (songPlaying) return;
  uint16_t bars = 0;
  uint8_t beat = 0;
  int32_t inBeat = 0;
  TickToBarBeatTick(TimeVars->SongEnd, bars, beat, inBeat);
  int n = bars;
  int records = static_cast<int>(BarArray.size());
  if (n > records) {
    std::string question = LoadStringById(kStrBarArrayLonger1) + " " + std::to_string(records) + " " +
                           LoadStringById(kStrBarArrayLonger2);
    if (AskYesNoText(question, 0)) ResizeBarArray(n);
    // Read again because the user may have declined or the resize may not have taken effect; the
    // loop fills only records that exist.
    records = static_cast<int>(BarArray.size());
  }
  for (int i = 1; i <= n && i <= records; ++i) {
    int32_t tick = 0;
    BarBeatTickToTick(tick, uint16_t(i), 1, 0);
    SeekAllTracks(tick);
    BarArray[size_t(i - 1)].SamplePosition = int32_t(TickToSamplePosition(tick));
  }
  // The loop moved every track to each bar in turn, so they are put back at the play position.
  SeekAllTracks(TimeVars->PlayPosition);
  CountValidBars();
}

void ClickTrackFromBarArray() {
  if (BarCount <= 0) return;
  // Comes before the conversions below, so that the ticks are worked out with the cleared tempo
  // map.
  ClearTempoMap();
  for (int i = 1; i <= BarCount; ++i) {
    int32_t samples = BarArray[size_t(i - 1)].SamplePosition;
    // A position of 0 stands for a bar without one, except for the first bar, which may really
    // start at sample 0.
    if (samples == 0 && i != 1) continue;
    InsertEvent(kClickTrack, 0x90, 60, 100, SamplePositionToTick(samples, false), 18, false);
  }
}

int CountClickTrackNotes() {
  if (TrackVars->TrackEventCount[kClickTrack] == 0) return 0;
  int count = 0;
  for (NodeIndex n = TrackFirst[kClickTrack]; n != kNilNode; n = Node(n).next)
    if (IsClick(Node(n))) ++count;
  return count;
}

bool TestClickTrack(bool songPlaying) {
  if (songPlaying) return false;
  ClickTrack = kClickTrack;
  const std::vector<int32_t> clicks = ClickTicks();
  const int records = static_cast<int>(BarArray.size());
  const bool countMatches = int(clicks.size()) == records;
  if (!countMatches && !AskOkCancel(CountWarning(int(clicks.size()), records))) return false;
  SeekAllTracks(0);
  if (TrackVars->TrackEventCount[kClickTrack] == 0) return false;
  bool problem = false;
  // Positions are gathered here and copied only after the last question, so Cancel leaves the
  // array as it was.
  std::vector<int32_t> positions;
  double previousLength = 0;
  for (size_t k = 0; k < clicks.size(); ++k) {
    positions.push_back(int32_t(TickToSamplePosition(clicks[k])));
    if (k == 0) continue;
    const int bar = int(k);  // the bar from click k to click k + 1, 1-based
    const double length = MsAtTick(clicks[k]) - MsAtTick(clicks[k - 1]);
    std::string question;
    if (length <= 0) {
      // Comparing needs two bars, hence k >= 2. Bars of 2000 and 2350 ms differ by 350, so the
      // user is asked; with four beats each, the text names tempos 102 and 120.
      question = Joined({LoadStringById(kStrBarTempo1), std::to_string(bar), LoadStringById(kStrClicksAtOneTime)});
    } else if (k >= 2 && previousLength > 0 && std::fabs(length - previousLength) >= 300) {
      question = Joined({LoadStringById(kStrBarTempo1), std::to_string(bar), LoadStringById(kStrBarTempo2),
                         std::to_string(TempoOfBar(clicks[k - 1], length)), LoadStringById(kStrBarTempo3),
                         std::to_string(TempoOfBar(clicks[k - 2], previousLength))});
    }
    previousLength = length;
    if (question.empty()) continue;
    problem = true;
    if (!AskOkCancel(question)) {
      SeekAllTracks(GetHeardPositionTick());
      return false;
    }
  }
  // Accepted: the clicks become the bars' positions.
  for (size_t k = 0; k < positions.size() && k < BarArray.size(); ++k) BarArray[k].SamplePosition = positions[k];
  CountValidBars();
  if (!problem && countMatches) ShowMessageText(LoadStringById(kStrNoProblems));
  SeekAllTracks(GetHeardPositionTick());
  return true;
}

bool ConvertClickTrackToBarArray(bool songPlaying) {
  if (songPlaying) return false;
  ClickTrack = kClickTrack;
  const std::vector<int32_t> clicks = ClickTicks();
  const int n = int(clicks.size());
  int records = static_cast<int>(BarArray.size());
  // Both questions come before any change, so Cancel at either keeps the array.
  bool expand = false;
  if (n > records) {
    if (!AskOkCancel(Joined({LoadStringById(kStrExpand1), std::to_string(n), LoadStringById(kStrExpand2),
                             std::to_string(records), LoadStringById(kStrExpand3)})))
      return false;
    expand = true;
  }
  // A click count above kMaxBars is cut to it here, which makes the next test warn that the
  // numbers differ.
  const int after = expand ? std::min(n, kMaxBars) : records;
  if (n != after && !AskOkCancel(CountWarning(n, after))) return false;
  if (expand && !ResizeBarArray(after)) return false;
  SeekAllTracks(0);
  if (TrackVars->TrackEventCount[kClickTrack] > 0) {
    // Clears old positions first, so bars beyond the last click end up at 0. A click track without
    // events skips this and leaves the positions alone.
    for (TBarRecord& b : BarArray) b.SamplePosition = 0;
    for (size_t c = 0; c < clicks.size() && c < BarArray.size(); ++c)
      BarArray[c].SamplePosition = int32_t(TickToSamplePosition(clicks[c]));
  }
  CountValidBars();
  SeekAllTracks(GetHeardPositionTick());
  return true;
}

void ShiftBarArray(int32_t ms) {
  ms = std::clamp(ms, -500, 500);
  // There are 44.1 samples in a millisecond: 10 ms move a bar by 441 samples, -500 ms by -22050.
  const int64_t amount = RoundEven(ms * 44.1L);
  // A negative header count is raised to 0 before the cast, as it would otherwise become a huge
  // unsigned number.
  const size_t records = std::min<size_t>(BarArray.size(), size_t(std::max(0, BarArrayHeader.Count())));
  // Starts at 1, so the first bar keeps its position. The sum is held in 64 bits and limited to
  // 0..INT32_MAX before it is stored.
  for (size_t i = 1; i < records; ++i) {
    int64_t moved = std::max<int64_t>(0, BarArray[i].SamplePosition + amount);
    BarArray[i].SamplePosition = int32_t(std::min<int64_t>(moved, INT32_MAX));
  }
  CountValidBars();
}

void ToggleMuteMIDIMusicTracks() {
  MuteMIDIMusicTracks = MuteMIDIMusicTracks ? 0 : 1;
  for (int part = 1; part <= 10 && part <= kPartCount; ++part) {
    // Both the stored mute and the live track mode are set, overwriting whatever single parts had
    // before.
    TrackSettings.PartMute[part] = MuteMIDIMusicTracks;
    TrackVars->TrackMode[part] = MuteMIDIMusicTracks ? 1 : 2;
  }
}

bool RecordClickTrack(const ClickRecordHost& host) {
  if (PlayMediaType == 2 || PlayMediaType == 3) {
    ShowErrorBox(LoadStringById(kStrCombinedRecord));
    return false;
  }
  SetTimerPeriod(1);
  if (host.songPlaying) return false;
  TakeEventCount = 0;
  ClickTrack = kClickTrack;
  TrackVars->CurrentTrack = kClickTrack;
  TrackVars->TrackMode[kClickTrack] = 2;
  TrackVars->RecordTrack = kClickTrack;
  if (PlayMediaType != 1) {
    ClearTempoMap();
    SeekTempoToTick(0);
  }
  // The end tick is found after the tempo map was cleared, because turning milliseconds into ticks
  // depends on the tempo.
  if (host.videoSong)
    TimeVars->AudioEndTick = TickAtMs(double(host.videoLengthMs));
  else
    SetSongEndFromWave();
  for (auto& c : Switches->RecordChannels) c = 1;
  for (auto& k : Switches->RecordKinds) k = 1;
  Switches->Recording = 1;
  TakeStarting = 1;
  RecordStartTick = GetHeardPositionTick();
  // Playback starts last, when the recording switches and the start tick are already set.
  if (host.play) host.play();
  return true;
}

int NextQueueIndex(int index, int count) {
  if (count <= 0) return 0;
  // Wraps at the end: with 5 entries, 4 leads to 0. An empty queue gives 0.
  return index + 1 > count - 1 ? 0 : index + 1;
}

int PreviousQueueIndex(int index, int count) {
  if (count <= 0) return 0;
  // Wraps at the start: with 5 entries, 0 leads to 4, as does a negative index.
  return index <= 0 ? count - 1 : index - 1;
}
