/*
 * Each conversion finds the map node in force at a key and then calculates within that node's
 * segment. Meter nodes serve bars and beats, tempo nodes serve milliseconds and SMPTE time.
 * TickToBarBeatTick seeks the shared meter segment, while TickToMs, and TickToSmpte at the play
 * position, read the loaded tempo segment; the other lookups walk the list from its first node and
 * move nothing. Lookups by time compare each node's ms, so RecomputeTempoMs has to run after the
 * tempo map or the resolution changes.
 */
#include "song/MusicalTime.h"

#include <algorithm>
#include <cstdio>

#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/SongStrings.h"

int32_t PlayStartTick = 0;

namespace {
int32_t Resolution() { return TempoVars->Resolution.load(); }

// The map nodes in force at a key, found without touching the shared cursors.
const TMeterNode* MeterNodeAtTick(int32_t tick) {
  // Gives an empty map a default node, so the walk needs no null test; a tick before the first
  // node's still gets the first node.
  EnsureSongMaps();
  const TMeterNode* n = MeterFirst;
  while (n->next && n->next->tick <= tick) n = n->next;
  return n;
}
const TMeterNode* MeterNodeAtBar(int32_t bar) {
  EnsureSongMaps();
  const TMeterNode* n = MeterFirst;
  while (n->next && n->next->bar <= bar) n = n->next;
  return n;
}
const TTempoNode* TempoNodeAtTick(int32_t tick) {
  EnsureSongMaps();
  const TTempoNode* n = TempoFirst;
  while (n->next && n->next->tick <= tick) n = n->next;
  return n;
}
const TTempoNode* TempoNodeAtMs(long double ms) {
  EnsureSongMaps();
  const TTempoNode* n = TempoFirst;
  while (n->next && n->next->ms <= ms) n = n->next;
  return n;
}

int32_t ClampTick(int64_t t) { return int32_t(std::clamp<int64_t>(t, 0, kMaxTick)); }

int FrameRateOfFormat(int format) { return format == 0 ? 24 : format == 1 ? 25 : 30; }
}  // namespace

void ResetMusicalTimeState() { PlayStartTick = 0; }

// ---- bar, beat and tick ----

void TickToBarBeatTick(int32_t tick, uint16_t& bar, uint8_t& beat, int32_t& tickInBeat) {
  // The seek loads the node into MeterVars, and its values are copied to locals because the
  // closing seek replaces them.
  SeekMeterToTick(tick);
  int64_t s = MeterVars->SegmentTick, b = MeterVars->SegmentBar;
  int64_t n = MeterVars->Numerator, p = MeterVars->TicksPerBeat;
  int64_t offset = int64_t(tick) - s;
  // A beat of no ticks cannot divide the segment, so the whole offset is returned as ticks within
  // beat 1.
  if (p <= 0 || n <= 0) {
    bar = uint16_t(b);
    beat = 1;
    tickInBeat = int32_t(offset);
  } else {
    // In 4/4 with 480 ticks per beat from bar 1, tick 2500 is 1 whole bar (1920) and 1 whole beat
    // (480) in, which gives bar 2, beat 2, tick 100.
    int64_t bars = offset / (p * n);
    int64_t beats = (offset - bars * p * n) / p + 1;
    bar = uint16_t(std::min<int64_t>(bars + b, 65535));
    beat = uint8_t(beats);
    tickInBeat = int32_t(offset - p * (beats + bars * n - 1));
  }
  SeekMeterToTick(TimeVars->PlayPosition);
}

void BarBeatTickToTick(int32_t& tick, uint16_t bar, uint8_t beat, int32_t tickInBeat) {
  const TMeterNode* m = MeterNodeAtBar(bar);
  int64_t p = TicksPerBeatFor(m->denominator, Resolution());
  // Bar 2, beat 2, tick 100 in 4/4 at 480 gives 1920 + 480 + 100 = 2500. Fields past their range
  // carry over: beat 5 of a 4/4 bar is the first beat of the next one.
  int64_t t = (int64_t(bar) - m->bar) * m->numerator * p + p * (int64_t(beat) - 1) + tickInBeat + m->tick;
  tick = int32_t(std::clamp<int64_t>(t, 0, INT32_MAX));
}

int TickToBeatInBar(int32_t tick) {
  uint16_t bar;
  uint8_t beat;
  int32_t inBeat;
  TickToBarBeatTick(tick, bar, beat, inBeat);
  return beat;
}

int32_t TicksPerBeatAtTick(int32_t tick) {
  return TicksPerBeatFor(MeterNodeAtTick(std::max(tick, 0))->denominator, Resolution());
}

// ---- beat index ----

int32_t TickToBeatIndex(int32_t tick) {
  EnsureSongMaps();
  int64_t sum = 0;
  const TMeterNode* n = MeterFirst;
  while (n->next && n->next->tick <= tick) {
    // Finished segments are counted by bars times numerator, and only the segment holding the tick
    // is divided by its beat length.
    sum += (int64_t(n->next->bar) - n->bar) * n->numerator;
    n = n->next;
  }
  int32_t p = TicksPerBeatFor(n->denominator, Resolution());
  if (tick - n->tick > 0 && p > 0) sum += (tick - n->tick) / p;
  return int32_t(std::clamp<int64_t>(sum, 0, 65535));
}

int32_t BeatIndexToTick(int32_t index) {
  EnsureSongMaps();
  int64_t before = 0;
  for (const TMeterNode* n = MeterFirst;; n = n->next) {
    int64_t p = TicksPerBeatFor(n->denominator, Resolution());
    int64_t candidate = n->tick + p * (index - before);
    if (!n->next) return ClampTick(candidate);
    int64_t beats = p > 0 ? (n->next->tick - n->tick) / p : 0;
    // An index equal to the running total belongs to the next segment. With 8 beats before a node
    // at tick 3840, index 8 goes on and gives exactly 3840, in the new beat length.
    if (before + beats > index) return ClampTick(candidate);
    before += beats;
  }
}

// ---- SMPTE ----

double SmpteFieldsToFrames(int f, int format, int h, int m, int s, int fr) {
  int64_t total = int64_t(h) * 3600 * f + int64_t(m) * 60 * f + int64_t(s) * f + fr;
  if (format == 2) {
    if (m % 10 != 0 && s == 0 && fr < 2) total += 2 - fr;  // labels dropped at the minute
    // Two labels are dropped each minute except every tenth, 108 an hour. At minute 10 that is
    // 18000 - 20 + 2 = 17982 real frames.
    total -= 108 * int64_t(h) + 2 * int64_t(m) - 2 * (m / 10);
  }
  return double(total);
}

void FramesToSmpteFields(double value, int format, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                         uint8_t& frames) {
  int64_t f = FrameRateOfFormat(format);
  int64_t c = RoundEven(value);
  int64_t h = c / (f * 3600);
  int64_t m = (c - h * f * 3600) / (f * 60);
  int64_t s = (c - h * f * 3600 - m * f * 60) / f;
  int64_t fr = c % f;
  // The remainder takes the sign of the count, so a negative count ends up here.
  if (fr < 0 || fr > 255) {
    ShowMessageOk(LoadStringById(kStrInvalidSmpteFrames));
    char text[64];
    std::snprintf(text, sizeof text, "%9.2f", value);
    ShowMessageOk(text);
  }
  hours = uint8_t(h);
  minutes = uint8_t(m);
  seconds = uint8_t(s);
  frames = uint8_t(fr);
}

void TickToSmpte(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) {
  // Another place reads its tempo segment from the map: the shared segment
  // has one writer (the playing engine), and a conversion writes nothing.
  long double t = 0, segmentTick = 0, segmentMs = 0;
  if (tick != TimeVars->PlayPosition) {
    EnsureSongMaps();
    const TTempoNode* n = TempoFirst;
    while (n->next && n->next->tick <= tick) n = n->next;
    t = TicksPerSecondFor(n->Tempo, Resolution());
    segmentTick = n->tick;
    segmentMs = n->ms;
  } else {
    const TTempoSnapshot s = ReadTempoSegment(*TempoVars);
    t = s.ticksPerSecond != 0 ? s.ticksPerSecond : TicksPerSecondFor(s.tempo, Resolution());
    segmentTick = s.segmentTick;
    segmentMs = s.segmentMs;
  }
  long double o = SmpteFieldsToFrames(30, 3, SMPTERec->OffsetHours, SMPTERec->OffsetMinutes,
                                      SMPTERec->OffsetSeconds, SMPTERec->OffsetFrame);
  // The sum is made in 30ths of a second (0.03 per millisecond) and scaled to the song's frame
  // rate only afterwards.
  long double a = RoundEven(30.0L / t * (tick - segmentTick));
  long double v = RoundEven(SMPTERec->FrameRate / 30.0L * (a + segmentMs * 0.03L + o));
  int format = SMPTERec->SmpteFormat;
  FramesToSmpteFields(double(v), format, hours, minutes, seconds, frames);
  if (format == 2) {
    int m = minutes;
    // The first split gives the minute of the real frame count; adding the labels dropped up to
    // there and splitting again gives the shown time. Frame 1800 becomes 1802, which reads
    // 0:01:00:02.
    v += 108 * hours + 2 * m - 2 * (m / 10);
    FramesToSmpteFields(double(v), format, hours, minutes, seconds, frames);
    // The added labels can push the time into the next minute, whose own two labels are then still
    // to be skipped: frame 3598 becomes 3600, or 0:02:00:00, and is shown as 0:02:00:02.
    if (minutes != m && minutes % 10 != 0) frames = uint8_t(frames + 2);
  }
}

// The tempo segment is looked up in the map and the shared cursor left where
// it is: it belongs to the play position, which only the engine moves.
int32_t SmpteToTick(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
  int format = SMPTERec->SmpteFormat;
  int fps = FrameRateOfFormat(format);
  SMPTERec->FramesPerSecond = uint8_t(fps);
  long double total = SmpteFieldsToFrames(fps, format, hours, minutes, seconds, frames);
  long double h = std::max<long double>(total - SMPTERec->OffsetFrames, 0);
  const TTempoNode* n = TempoNodeAtMs(h / fps * 1000);
  long double t = TicksPerSecondFor(n->Tempo, Resolution());
  // At 25 frames per second, 50 frames past the offset are 60 thirtieths, or 2 seconds; with 960
  // ticks per second from a node at tick 0 the result is tick 1920.
  return ClampTick(RoundEven((h * 30 / fps - n->ms * 0.03L) / 30 * t) + n->tick);
}

// ---- milliseconds ----

int64_t TickToMs(int32_t tick) {
  // A rate of 0 means none is loaded, so it is worked out from the tempo to avoid dividing by
  // zero.
  long double t = TempoVars->TicksPerSecond != 0 ? TempoVars->TicksPerSecond.load()
                                                 : TicksPerSecondFor(TempoVars->Tempo, Resolution());
  return RoundEven(RoundEven(1000.0L / t * (tick - TempoVars->SegmentTick)) + TempoVars->SegmentMs);
}

double MsAtTick(int32_t tick) {
  const TTempoNode* n = TempoNodeAtTick(tick);
  // The rate is the same whole number that RecomputeTempoMsFrom uses; a more exact one would make
  // the time jump at each tempo node.
  long double tps = TicksPerSecondFor(n->Tempo, Resolution());
  return double(n->ms + 1000.0L / tps * (tick - n->tick));
}

int32_t TickAtMs(double ms) {
  const TTempoNode* n = TempoNodeAtMs(ms);
  long double tps = TicksPerSecondFor(n->Tempo, Resolution());
  return ClampTick(RoundEven((ms - n->ms) * tps / 1000) + n->tick);
}

// Computed from the map with no cursor of its own: no state to guard, so a
// nested call (from a paint inside a wait) needs no busy flag and no beep.
int32_t GetHeardPositionTick() {
  int32_t position = TimeVars->PlayPosition;
  int32_t latency = Switches->SynthLatency;
  if (!Switches->Playing || latency <= 0) return std::max(position, 0);
  double ratio = TimeVars->PlaybackRatio;
  // Written as a negated test so that a NaN also becomes 1.0. With a latency of 100 ms and a ratio
  // of 2, the listener is 200 ms of song time behind.
  if (!(ratio > 0)) ratio = 1.0;
  // The latency passes in real time; the song runs `ratio` times as fast.
  long double heardMs = MsAtTick(position) - latency * static_cast<long double>(ratio);
  // The start may lie after the position, for example after a move back, so it is limited first;
  // the final clamp needs its lower bound not above its upper.
  int32_t start = std::clamp(PlayStartTick, 0, std::max(position, 0));
  if (heardMs <= MsAtTick(start)) return start;
  return std::clamp(TickAtMs(double(heardMs)), start, std::max(position, 0));
}

int32_t GetActiveSynthLatency() { return Switches->Playing ? Switches->SynthLatency.load() : 0; }

int32_t TicksForMs(int32_t tempo, int32_t resolution, int32_t ms) {
  // 20 ms at tempo 120 and 480 ticks per quarter is 19.2, which rounds to 19 ticks.
  return int32_t(RoundEven(static_cast<long double>(ms) / 1000 * resolution * tempo / 60));
}

int32_t ChordNoteSeparationTicks(int32_t tempo) {
  return std::max(TicksForMs(tempo, Resolution(), UserSettings.ChordNoteSeparationMS), 1);
}

int32_t ChordTotalSeparationTicks(int32_t tempo) {
  return std::max(TicksForMs(tempo, Resolution(), UserSettings.ChordTotalSeparationMS), 1);
}

int32_t TicksToHundredTwentieths(int32_t ticks) {
  int32_t r = Resolution();
  if (r <= 0) return 0;
  return int32_t(RoundEven(120.0L / r * ticks));
}

// ---- texts ----

// Every note by the same rule, the highest too: note 121 is pitch class 1
// of octave 10, so "C#10" ("Db10" in a flat key), never "C 10".
std::string NoteNameText(int note) {
  int octave = note / 12;
  int pc = note - 12 * octave;
  // Division truncates towards zero, so note -1 first gives octave 0 and class -1, and becomes
  // class 11 of octave -1.
  if (pc < 0) {  // negative notes: the pitch class is still 0..11
    pc += 12;
    --octave;
  }
  static const char* const kNames[12] = {"C ", nullptr, "D ", nullptr, "E ", "F ", nullptr, "G ", nullptr, "A ", nullptr, "B "};
  std::string name;
  // The null entries of kNames are exactly the classes handled here. In a key of 0 the names are
  // C#, Eb, F#, Ab and Bb, as only classes 1 and 6 need a negative key for a flat.
  switch (pc) {
    case 1: name = KeySignature < 0 ? "Db" : "C#"; break;
    case 3: name = KeySignature <= 0 ? "Eb" : "D#"; break;
    case 6: name = KeySignature < 0 ? "Gb" : "F#"; break;
    case 8: name = KeySignature <= 0 ? "Ab" : "G#"; break;
    case 10: name = KeySignature <= 0 ? "Bb" : "A#"; break;
    default: name = kNames[pc]; break;
  }
  name += std::to_string(octave);
  if (name.size() < 4) name += ' ';
  return name;
}

std::string IntToStrPadded(int64_t value, int width, char fill) {
  std::string s = std::to_string(value);
  // The fill goes in front of a minus sign too: -5 at width 4 with '0' gives "00-5". Longer text
  // is not cut.
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), fill);
  return s;
}
