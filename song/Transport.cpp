#include "song/Transport.h"

#include "song/MidiDevices.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

uint8_t PartCount = 5;
uint8_t GuitarBaseChannel = 11;
uint8_t NoPatchChanges = 0;
uint8_t SongUsesBrushes = 0;
uint8_t PlayMediaType = 1;
int16_t PitchCents = 0;
uint8_t LoopEnabled = 0;
int32_t LoopStartTick = 0;
int32_t LoopEndTick = 0;
int32_t TakeEventCount = 0;
uint8_t TakeStarting = 1;
int32_t RecordStartTick = 0;
ExitProcFn ExitProc = nullptr;

namespace {
constexpr uint8_t kPercussionChannel = 10;
constexpr int kWaitTimeoutMs = 2000;
constexpr int64_t kCountInMarginMs = 2000;
constexpr int64_t kCountInMaxMs = 10 * 60 * 1000;
constexpr uint16_t kMaxPairGap = 65535;  // a note held this long or longer is dropped

TransportHooks gHooks;
ShuffleRandom gRandom;
ExitProcFn gPreviousExitProc = nullptr;
bool gStopping = false;  // StopPlayback is running: a full take must not stop again

// Waits until `done` or `timeoutMs` have passed on NowMs() or in real time,
// whichever comes first. Pumps window messages between rounds when asked and
// a pump is installed; otherwise yields (pumping) or spins (not pumping).
bool WaitUntil(const std::function<bool()>& done, int64_t timeoutMs, bool pumping) {
  int64_t start = NowMs();
  auto realStart = std::chrono::steady_clock::now();
  for (;;) {
    if (done()) return true;
    int64_t realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
    if (NowMs() - start >= timeoutMs || realMs >= timeoutMs) return done();
    if (pumping && gHooks.pump) gHooks.pump();
    else if (pumping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else std::this_thread::yield();
  }
}

void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (gHooks.post) gHooks.post(msg, wParam, lParam);
}

bool MediaPlays() { return PlayMediaType != 1; }

bool ValidTrack(int track) { return track >= 1 && track <= kTrackCount; }

int32_t Resolution() { return TempoVars ? std::max<int32_t>(TempoVars->Resolution, 1) : 480; }

const TTempoNode* TempoNodeAt(int32_t tick) {
  const TTempoNode* n = TempoFirst;
  if (!n) return nullptr;
  while (n->next && n->next->tick <= tick) n = n->next;
  return n;
}

const TMeterNode* MeterNodeAt(int32_t tick) {
  const TMeterNode* n = MeterFirst;
  if (!n) return nullptr;
  while (n->next && n->next->tick <= tick) n = n->next;
  return n;
}

// How long a count-in from the play position may take: one bar of the meter
// and tempo in force there, at the playback ratio, plus a margin.
int64_t CountInTimeoutMs() {
  int32_t tick = TimeVars->PlayPosition;
  const TTempoNode* t = TempoNodeAt(tick);
  const TMeterNode* m = MeterNodeAt(tick);
  long double tempo = t && t->Tempo > 0 ? t->Tempo : 120;
  int beats = m && m->numerator > 0 ? m->numerator : 4;
  int den = m && m->denominator > 0 ? m->denominator : 4;
  long double ratio = TimeVars->PlaybackRatio > 0 ? TimeVars->PlaybackRatio.load() : 1.0;
  long double ms = beats * (60000.0L / tempo) * (4.0L / den) / ratio;
  return std::min<int64_t>(int64_t(ms) + kCountInMarginMs, kCountInMaxMs);
}

bool IsChannelStatus(uint8_t status) { return status >= 0x80 && status <= 0xEF; }
bool IsNoteOff(const TEventNode& n) { return (n.status & 0xF0) == 0x80; }
bool IsNoteOn(const TEventNode& n) { return (n.status & 0xF0) == 0x90; }

// The take's nodes in chain order (at most TakeEventCount + a margin, so a
// corrupt link cannot loop).
std::vector<NodeIndex> TakeNodes() {
  std::vector<NodeIndex> v;
  size_t limit = size_t(Events().LiveCount()) + 1;
  for (NodeIndex n = PendingFirst; n != kNilNode && v.size() <= limit; n = n == PendingLast ? kNilNode : Node(n).next)
    v.push_back(n);
  return v;
}

void FreeNode(NodeIndex n) {
  if (Node(n).status == kLyricStatus) FreeLyric(Node(n).word);
  Events().Free(n);
}

// The recorded entries still in the ring go into the take (the engine keeps
// them when its clock stops); every other entry of the stopped playback is
// stale and dropped.
void DrainRecordedEntries() {
  if (!CircBuf) return;
  int taken = 0;
  while (!CircBuf->Empty() && taken < TCircBuf::kEntries) {
    TCircBufEntry e = CircBuf->Front();
    CircBuf->Pop();
    ++taken;
    if (e.kind == kRingRecorded) AppendRecordedInputEvents(e);
  }
}
}  // namespace

void ResetTransportState() {
  PartCount = 5;
  GuitarBaseChannel = 11;
  NoPatchChanges = 0;
  SongUsesBrushes = 0;
  PlayMediaType = 1;
  PitchCents = 0;
  LoopEnabled = 0;
  LoopStartTick = 0;
  LoopEndTick = 0;
  TakeEventCount = 0;
  TakeStarting = 1;
  RecordStartTick = 0;
  gHooks = {};
  gRandom = nullptr;
  gStopping = false;
}

void SetTransportHooks(TransportHooks hooks) { gHooks = std::move(hooks); }
const TransportHooks& GetTransportHooks() { return gHooks; }

// ---------------------------------------------------------------- playing

void AssignAllTrackPointers() {
  for (int t = 1; t <= kTrackCount; ++t) {
    if (TrackVars->TrackEventCount[t] > 0 && TrackFirst[t] != kNilNode)
      AssignTrackPointer(TrackCursor[t], TrackFirst[t], TrackLast[t], t);
    else
      AssignTrackPointer(kNilNode, kNilNode, kNilNode, t);
  }
}

// The MIDI options' tuning knob (TrackSettings.FineTuning) holds at every
// start, MIDI alone included, where a plain 0 would undo the user's tuning
// each time Play is pressed; with audio playing the cents go on top, so the
// MIDI sounds at the audio's pitch.
int32_t PlaybackFineTuning() {
  int64_t a = TrackSettings.FineTuning;
  if (MediaPlays()) a += RoundEven(static_cast<long double>(PitchCents) * 81.91L);
  return int32_t(std::clamp<int64_t>(a, -8192, 8191));
}

bool StartPlayback() {
  PlayStartTick = TimeVars->PlayPosition;
  ShutOffSustainedNotes(1);
  AssignAllTrackPointers();
  // The audio alone loops too: the engine's clock is the stream's, so the
  // engine wraps where the wave does and every view follows it.
  SetLoopPoints(LoopEnabled != 0, LoopStartTick, LoopEndTick);
  AssignMeter(MeterCursor, MeterFirst, MeterLast);
  AssignTempo(TempoCursor, TempoFirst, TempoLast);
  SendChannelFineTuning(PlaybackFineTuning());
  SendTrackSettings();
  // The set-up reaches the synthesizer before the song's first notes (and
  // before the engine's own patch sends, which then find them in place).
  WaitForBufferToEmpty(kWaitTimeoutMs);

  if (!BeginPlay(0)) {
    ShowErrorBox(LoadStringById(210));
    StopPlayback(true);
    return false;
  }
  if (InCountDown()) {
    bool ended = WaitUntil([] { return !InCountDown() || Switches->Playing == 0; }, CountInTimeoutMs(), true);
    if (!ended) {
      StopPlayback(true);
      ShowErrorBox(LoadStringById(kStrCountInStuck));
      return false;
    }
    if (Switches->Playing != 0 && MediaPlays() && gHooks.startMedia) gHooks.startMedia();
    return true;
  }
  if (MediaPlays()) {
    int64_t delay = std::clamp<int64_t>(UserSettings.AudioOutputDelay, 0, 2000);
    if (delay > 0) {
      int64_t start = NowMs();
      WaitUntil([&] { return NowMs() - start >= delay; }, delay, false);
    }
    if (gHooks.startMedia) gHooks.startMedia();
  }
  return true;
}

void StopPlayback(bool stopMedia) {
  if (gStopping) return;
  gStopping = true;
  bool wasRecording = Switches->Recording != 0;
  if (Switches->CountIn == 1) Switches->CountIn = 0;
  StopClock();
  // The clock has stopped: what the ring still holds of the take goes into
  // it now, before recording ends, so the last notes are kept.
  if (wasRecording) DrainRecordedEntries();
  Switches->Recording = 0;
  if (gHooks.stopWaveInput) gHooks.stopWaveInput();
  Post(kMsgPositionChanged, 0, 0);
  SetTimerPeriod(10);
  if (!StartIdleClock()) ShowErrorBox(LoadStringById(394));
  SendNoteOffs(1);
  SendControllerChanges(1, 0);
  SendControllerChanges(64, 0);
  SendControllerChanges(128, 0);  // the pitch wheel to its centre
  if (Switches->SendMidiStop) SendOutAllPorts(0xFC);
  if (stopMedia && gHooks.stopMedia) gHooks.stopMedia();
  gStopping = false;
  if (wasRecording && TakeEventCount > 0) KeepRecordedTake(true);
  if (UserSettings.ScrollAheadNotation && gHooks.redrawPageAhead) gHooks.redrawPageAhead();
}

void PrepareSongLoad() {
  if ((Switches && Switches->Playing) || EnginePlayInForce()) StopPlayback(true);
  BumpLoadGeneration();
  if (CircBuf) CircBuf->Flush();
}

bool GuitarFansOut() {
  return !(TrackSettings.PartChannel[GuitarTrackNumber] != 0 && TrackSettings.ForcedGuitarChannel != 0);
}

void SendTrackEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int dataBytes) {
  if (track == GuitarTrackNumber && GuitarFansOut()) {
    int base = std::clamp<int>(GuitarBaseChannel, 1, 16 - 5);
    for (int k = 0; k < 6; ++k) SendOut(1, uint8_t((status & 0xF0) | (base - 1 + k)), data1, data2, dataBytes);
    return;
  }
  // A part on channel "none" plays its events on their own channels: its
  // set-up belongs to no channel, so it is not sent (not to channel 1).
  if (track >= 1 && track <= kPartCount && TrackSettings.PartChannel[track] == 0 && IsChannelStatus(status)) return;
  SendOut(1, status, data1, data2, dataBytes);
}

void SendTrackSettings() {
  int parts = std::clamp<int>(PartCount, 0, kPartCount);
  for (int i = 1; i <= parts; ++i) {
    uint8_t channel = TrackSettings.PartChannel[i];
    bool fans = i == GuitarTrackNumber && GuitarFansOut();
    TrackVars->TrackChannel[i] = fans ? 0 : channel;
    if (TrackSettings.PartMute[i]) TrackVars->TrackMode[i] = 1;
    if (NoPatchChanges) TrackVars->TrackPatch[i] = 255;
    else if (TrackVars->TrackPatch[i] == 255) TrackVars->TrackPatch[i] = TrackSettings.PartPatch[i];
    if (channel == 0 && !fans) continue;  // "none": nothing to set up

    uint8_t nibble = uint8_t(std::max<int>(channel, 1) - 1);
    uint8_t cc = uint8_t(0xB0 | nibble);
    bool percussion = !fans && channel == kPercussionChannel;
    if (!NoPatchChanges) {
      if (!percussion) {
        SendTrackEvent(i, cc, 0, TrackSettings.PartBankMSB[i], 3);
        SendTrackEvent(i, cc, 32, TrackSettings.PartBankLSB[i], 3);
      }
      uint8_t program = TrackVars->TrackPatch[i];
      if (percussion && SongUsesBrushes && UserSettings.SoundCardSupportsBrushes) program = 40;
      SendTrackEvent(i, uint8_t(0xC0 | nibble), program, 0, 2);
    }
    SendTrackEvent(i, cc, 10, TrackSettings.PartPan[i], 3);
    SendTrackEvent(i, cc, 93, TrackSettings.PartChorus[i], 3);
    SendTrackEvent(i, cc, 91, TrackSettings.PartReverb[i], 3);
    SendTrackEvent(i, cc, 7, TrackSettings.PartVolume[i], 3);
  }
}

void SendChannelFineTuning(int32_t a) {
  int32_t v = std::clamp<int32_t>(a, -8192, 8191) + 8192;
  uint8_t msb = uint8_t(v / 128);
  uint8_t lsb = uint8_t(v - 128 * msb);
  for (int ch = 1; ch <= 16; ++ch) {
    if (ch == kPercussionChannel) continue;
    uint8_t cc = uint8_t(0xB0 | (ch - 1));
    SendOut(1, cc, 101, 0, 3);
    SendOut(1, cc, 100, 1, 3);
    SendOut(1, cc, 6, msb, 3);
    SendOut(1, cc, 38, lsb, 3);
  }
}

bool SendSysExToAllPorts(std::span<const uint8_t> message) {
  if (message.empty()) return false;
  bool all = true;
  int ports = std::min<int>(PortVars ? PortVars->OpenOutputs.load() : 0, kMaxPorts);
  for (int k = 1; k <= ports; ++k) {
    TMidiOutBuffer* b = AllocateOutBuffer(k, int(message.size()));
    if (!b) {
      all = false;
      continue;
    }
    std::copy(message.begin(), message.end(), b->data);
    if (SendSysexBuffer(k, b)) {
      bool done = WaitUntil([b] { return b->Done(); }, kWaitTimeoutMs, true);
      if (!done || (b->flags.load(std::memory_order_acquire) & TMidiOutBuffer::kFailed)) all = false;
    } else {
      all = false;
    }
    DeleteOutBuffer(b);  // a buffer still queued is freed by the engine when it is done
  }
  return all;
}

bool SendGMSystemOn() {
  static constexpr uint8_t kSystemOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  return SendSysExToAllPorts(kSystemOn);
}

// ---------------------------------------------------------------- recording

void AppendRecordedInputEvents(const TCircBufEntry& entry) {
  if (!Switches->Recording) return;
  if (entry.loadGeneration != CurrentLoadGeneration()) return;  // a take of a song no longer loaded
  int32_t tick = int32_t(entry.word) + int32_t((entry.value >> 24) & 0xFF) * 65536;
  uint8_t status = uint8_t(entry.value & 0xFF);
  uint8_t data1 = uint8_t((entry.value >> 8) & 0x7F);
  uint8_t data2 = uint8_t((entry.value >> 16) & 0x7F);
  if (!IsChannelStatus(status)) return;
  if (TakeEventCount >= kMaxTakeEvents) {
    StopPlayback(true);
    return;
  }
  if (Switches->PunchRecord && (tick < TimeVars->PunchInTick || tick > TimeVars->PunchOutTick)) return;
  NodeIndex n = Events().Allocate();
  if (n == kNilNode) {
    StopPlayback(true);
    return;
  }
  TEventNode& node = Node(n);
  node.status = status;
  node.Data1 = data1;
  node.Data2 = data2;
  node.word = 0;
  node.next = kNilNode;
  if (TakeStarting || PendingFirst == kNilNode) {
    PendingFirst = PendingLast = PendingCursor = n;
    TakeStarting = 0;
  } else {
    tick = std::max(tick, Node(PendingLast).Tick());
    Node(PendingLast).next = n;
    PendingLast = n;
  }
  node.SetTick(tick);
  ++TakeEventCount;
}

void PairRecordedNotes() {
  std::vector<NodeIndex> nodes = TakeNodes();
  std::vector<bool> removed(nodes.size(), false);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (removed[i]) continue;
    TEventNode& on = Node(nodes[i]);
    if (!IsNoteOn(on) || on.Data2 == 0) continue;
    int32_t onTick = on.Tick();
    bool paired = false;
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      if (removed[j]) continue;
      const TEventNode& e = Node(nodes[j]);
      int32_t gap = e.Tick() - onTick;
      if (gap >= kMaxPairGap) break;  // too long a note: unpaired
      if (e.Data1 != on.Data1) continue;
      bool sameOn = e.status == on.status;
      bool off = IsNoteOff(e) && (e.status & 0x0F) == (on.status & 0x0F);
      if (sameOn && e.Data2 > 0) break;  // the note struck again before it ended
      if (sameOn || off) {
        removed[j] = true;
        on.word = uint16_t(std::max(gap, 0));
        paired = true;
        break;
      }
    }
    if (!paired) {
      on.word = 0;
      on.Data2 = 0;
    }
  }
  // Keep the note-ons that sound; free the rest and relink.
  NodeIndex first = kNilNode, last = kNilNode;
  int32_t kept = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TEventNode& e = Node(nodes[i]);
    if (removed[i] || IsNoteOff(e) || (IsNoteOn(e) && e.Data2 == 0)) {
      FreeNode(nodes[i]);
      continue;
    }
    if (last == kNilNode) first = nodes[i];
    else Node(last).next = nodes[i];
    last = nodes[i];
    ++kept;
  }
  if (last != kNilNode) Node(last).next = kNilNode;
  PendingFirst = PendingCursor = first;
  PendingLast = last;
  TakeEventCount = kept;
}

void DiscardRecordedTake() {
  for (NodeIndex n : TakeNodes()) FreeNode(n);
  PendingFirst = PendingLast = PendingCursor = kNilNode;
  TakeEventCount = 0;
  TakeStarting = 1;
}

void MergeRecordedTake(int track, bool pairNotes) {
  if (!ValidTrack(track)) return;
  if (pairNotes) PairRecordedNotes();
  if (PendingFirst == kNilNode) {
    TakeEventCount = 0;
    TakeStarting = 1;
    return;
  }
  int32_t added = int32_t(TakeNodes().size());
  int32_t lastTick = Node(PendingLast).Tick();
  if (TrackVars->TrackEventCount[track] > 0) {
    if (Switches->PunchRecord && pairNotes)
      DeleteTrackRange(TimeVars->PunchInTick, TimeVars->PunchOutTick, track);
  }
  bool wasEmpty = TrackVars->TrackEventCount[track] == 0;
  if (!wasEmpty) {
    MergePendingEvents(track);
  } else {
    TrackFirst[track] = PendingFirst;
    TrackLast[track] = PendingLast;
    Node(PendingLast).next = kNilNode;
    TimeVars->SongEnd = std::max(TimeVars->SongEnd.load(), lastTick);
    PendingFirst = PendingLast = PendingCursor = kNilNode;
  }
  TrackVars->TrackEventCount[track] = TrackVars->TrackEventCount[track] + added;
  if (wasEmpty) {
    TrackVars->TracksInUse = uint8_t(TrackVars->TracksInUse + 1);
    TrackVars->HighestTrack = uint8_t(std::max<int>(TrackVars->HighestTrack, track));
  }
  SongChangeCount += uint32_t(added);
  SeekAllTracks(TimeVars->PlayPosition);
  TakeEventCount = 0;
  TakeStarting = 1;
}

void KeepRecordedTake(bool ask) {
  int track = TrackVars->RecordTrack;
  if (TakeEventCount <= 0 || PendingFirst == kNilNode || !ValidTrack(track) ||
      (ask && !AskYesNo(LoadStringById(208)))) {
    DiscardRecordedTake();
    return;
  }
  int32_t position = TimeVars->PlayPosition;
  int32_t start = std::clamp(RecordStartTick, 0, kMaxTick);
  TimeVars->PlayPosition = start;
  SeekAllTracks(start);
  // The take replaces the record track from the record start on; an event
  // just before it (within a 32nd) counts as part of the old take too.
  if (TrackVars->TrackEventCount[track] > 0) {
    int32_t window = int32_t(RoundEven(static_cast<long double>(Resolution()) * 15 / 120));
    int32_t from = TrackReached[track] ? start : Node(TrackCursor[track]).Tick();
    if (TrackReached[track] || from >= start - window) DeleteTrackRange(from, kMaxTick, track);
  }
  // The click at the record start (the first bar is never tapped).
  NodeIndex takeFirst = PendingFirst, takeLast = PendingLast, takeCursor = PendingCursor;
  PendingFirst = PendingLast = PendingCursor = kNilNode;
  InsertEvent(track, 0x90, 60, 100, start, 18, false);
  PendingFirst = takeFirst;
  PendingLast = takeLast;
  PendingCursor = takeCursor;
  TimeVars->PlayPosition = position;
  SeekAllTracks(position);

  if (gHooks.busyCursor) gHooks.busyCursor(true);
  TrackVars->TrackMode[track] = 2;
  MergeRecordedTake(track, true);
  if (gHooks.busyCursor) gHooks.busyCursor(false);
  SeekAllTracks(TimeVars->PlayPosition);
  Post(kMsgNotifyViews, 1, 0);
  TakeEventCount = 0;
}

void DeleteTrackRange(int32_t fromTick, int32_t toTick, int track) {
  if (!ValidTrack(track)) return;
  SeekAllTracks(fromTick);
  if (TrackVars->TrackEventCount[track] <= 0 || TrackFirst[track] == kNilNode) return;
  NodeIndex n = TrackCursor[track];
  if (n == kNilNode || Node(n).Tick() < fromTick || Node(n).Tick() > toTick) return;
  NodeIndex previous = n == TrackFirst[track] ? kNilNode : FindEventBeforeCursor(track);
  int32_t deleted = 0;
  while (n != kNilNode && Node(n).Tick() <= toTick) {
    NodeIndex next = n == TrackLast[track] ? kNilNode : Node(n).next;
    FreeNode(n);
    ++deleted;
    n = next;
  }
  if (previous == kNilNode) TrackFirst[track] = n;
  else Node(previous).next = n;
  if (n == kNilNode) {
    TrackLast[track] = previous;
    if (previous != kNilNode) Node(previous).next = kNilNode;
  }
  int32_t count = std::max(TrackVars->TrackEventCount[track] - deleted, 0);
  TrackVars->TrackEventCount[track] = count;
  if (count == 0) TrackFirst[track] = TrackLast[track] = kNilNode;
  TrackCursor[track] = count == 0 ? kNilNode : n != kNilNode ? n : previous;
  SongChangeCount += uint32_t(deleted);  // a change counter: it only goes up
  UpdateSongEnd();
  RecountTracks();
}

bool HasHandChannels(int track) {
  if (!ValidTrack(track) || TrackVars->TrackEventCount[track] <= 0) return false;
  NodeIndex n = TrackFirst[track];
  for (int k = 0; k < 10 && n != kNilNode; ++k) {
    const TEventNode& e = Node(n);
    uint8_t channel = e.status & 0x0F;
    if (IsChannelStatus(e.status) && (channel == 7 || channel == 8)) return true;
    n = n == TrackLast[track] ? kNilNode : e.next;
  }
  return false;
}

// ---------------------------------------------------------------- tempo map from bars

int BuildTempoMapFromAudioBars(std::span<int32_t> barSamples, int64_t audioEndSample) {
  if (barSamples.empty()) return 0;
  if (barSamples[0] != 0) {
    ShowErrorBox(LoadStringById(209));
    barSamples[0] = 0;
  }
  ClearTempoMap();
  int32_t resolution = Resolution();
  // Tempos whose 16-bit ticks per second are 1..65535 are playable.
  int32_t maxTempo = int32_t(65535LL * 60 / resolution);
  int32_t minTempo = 1;
  while (RoundEven(static_cast<long double>(minTempo) / 60 * resolution) < 1) ++minTempo;

  long double carried = 0;  // ms the bars so far are ahead of the audio
  int nodes = 0;
  int firstClampedBar = 0;
  int32_t clampedTempo = 0;
  TTempoNode* last = nullptr;
  int32_t lastBarTicks = 0;
  uint16_t lastTps = 0;
  size_t count = barSamples.size();
  for (size_t a = 0; a < count; ++a) {
    int64_t here = barSamples[a];
    int64_t next = a + 1 < count ? barSamples[a + 1] : audioEndSample;
    int64_t h = RoundEven((carried * 44.1L + (next - here)) / 44.1L);
    if (h < 1) break;
    SeekMeterToBar(int32_t(a + 1));
    int32_t l = MeterVars->TicksPerBeat * MeterVars->Numerator;
    if (l <= 0) break;
    int64_t tempo = RoundEven(static_cast<long double>(RoundEven(static_cast<long double>(l) / resolution * 1000)) / h * 60);
    // The last bar has no next bar: the audio end lies after its notes' tails
    // and any silence, so its length says nothing of its tempo. The bar
    // before's tempo goes on to the song's end.
    if (last && a + 1 == count) tempo = last->Tempo;
    bool clampedHere = tempo < minTempo || tempo > maxTempo;
    if (clampedHere) {
      int64_t clamped = std::clamp<int64_t>(tempo, minTempo, maxTempo);
      if (!firstClampedBar) {
        firstClampedBar = int(a + 1);
        clampedTempo = int32_t(clamped);
      }
      tempo = clamped;
    }
    if (!last) {
      last = TempoFirst;
      last->Tempo = int32_t(tempo);
      last->tick = 0;
      last->ms = 0.0;
    } else {
      int64_t tick = int64_t(last->tick) + lastBarTicks;
      if (tick > kMaxTick) break;  // beyond the last tick an event can have
      auto* node = new TTempoNode{};
      node->Tempo = int32_t(tempo);
      node->tick = int32_t(tick);
      node->ms = double(last->ms + 1000.0L / lastTps * lastBarTicks);
      last->next = node;
      TempoLast = node;
      last = node;
    }
    ++nodes;
    uint16_t tps = TicksPerSecondFor(last->Tempo, resolution);
    PublishTempoSegment(*TempoVars, {last->Tempo, tps, tps / 30.0, last->tick, last->ms});
    // A clamped bar cannot match the audio: its error is not carried into the next bars.
    carried = clampedHere ? 0 : next / 44.1L - RoundEven(static_cast<long double>(l) * 1000 / tps + last->ms);
    lastBarTicks = l;
    lastTps = tps;
  }
  TempoCursor = nullptr;  // the last node is in force, as the segment block says
  SeekMeterToTick(TimeVars->PlayPosition);
  if (firstClampedBar) {
    ShowErrorBox(LoadStringById(kStrBarTempoOutOfRange) + " " + std::to_string(firstClampedBar) + " (" +
                 std::to_string(clampedTempo) + ")");
  }
  return nodes;
}

// ---------------------------------------------------------------- play queue order

void SetShuffleRandom(ShuffleRandom random) { gRandom = std::move(random); }

void ShuffleSongOrder(std::span<uint16_t> order, uint16_t& queueIndex) {
  queueIndex = 0;
  size_t n = order.size();
  if (!RandomPlayback) {
    for (size_t i = 0; i < n; ++i) order[i] = uint16_t(i);
    return;
  }
  ShuffleRandom random = gRandom;
  if (!random) {
    auto engine = std::make_shared<std::mt19937>(uint32_t(NowUs()) ^ std::random_device{}());
    random = [engine](uint32_t m) { return std::uniform_int_distribution<uint32_t>(0, m - 1)(*engine); };
  }
  std::vector<bool> taken(n, false);  // as many as the queue holds
  for (size_t i = 0; i < n; ++i) {
    uint32_t left = uint32_t(n - i);
    uint32_t r = std::min(random(left), left - 1);
    size_t p = 0;
    for (;; ++p) {
      if (taken[p]) continue;
      if (r == 0) break;
      --r;
    }
    taken[p] = true;
    order[i] = uint16_t(p);
  }
}

// ---------------------------------------------------------------- exit procedure

namespace {
void TransportExitProc() {
  if (TimeVars && TimeVars->ClockRunning) StopClock();
  CloseAllMidiDevicePorts(ProgramMidiDevices());
  // The engine forgets the blocks before they go.
  UnregisterEngineBlocks();
  FreeEngineBlocks();
  ExitProcFn previous = gPreviousExitProc;
  gPreviousExitProc = nullptr;
  if (previous) previous();
}
}  // namespace

void InstallTransportExitProc() {
  if (ExitProc == &TransportExitProc) return;
  gPreviousExitProc = ExitProc;
  ExitProc = &TransportExitProc;
}

void RunExitProc() {
  ExitProcFn p = ExitProc;
  ExitProc = nullptr;
  if (p) p();
}
