// The chord strum of a page button (type 8, data 1 = 4): up to six strings
// sounded one after another like a guitar stroke (guitar mode) or all at
// once (note mode), on output port 1, timed on the program's millisecond
// clock (NowMs).
//
// Record fields: data 2 > 0 guitar mode; data 3 program (1..128, 0 keep the
// sound); data 4..9 strings 6 (low) to 1 (high), each a fret (guitar mode)
// or a MIDI note, -1 not played; data 10 speed in percent (0 means 100).
// Frets are clamped to 0..24, notes to 0..127, the program to 0..128 and the
// speed to 50..400, so a strum always ends within u(918) at half speed,
// 7.65 seconds.
//
// Window thread only: the strum keeps it busy for its length.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct TButtonRecord;

inline constexpr int kStrumMinSpeed = 50;
inline constexpr int kStrumMaxSpeed = 400;
inline constexpr int kStrumMaxFret = 24;

// The strum's time unit: round(round(x * 25 / 6) * 100 / speed) ms (x in
// 120ths of a quarter note at 120 beats per minute), halves to even.
int64_t StrumUnitMs(int x, int speed);

struct StrumNote {
  int string = 0;    // 1 (high) .. 6 (low)
  int channel = 0;   // 1..16
  int note = 0;      // 0..127
  int velocity = 0;  // 60 (string 6) .. 85 (string 1)
  int64_t onMs = 0;  // after the start
  int64_t offMs = 0;
  bool operator==(const StrumNote&) const = default;
};

// What the strum needs of the settings.
struct StrumSettings {
  std::array<uint8_t, 6> tuning{};  // open notes, index 0 = string 1 (GuitarTuning)
  bool guitarOneChannel = false;    // the guitar part on its own channel
  int guitarPartChannel = 1;        // that channel, 1..16
  int guitarBaseChannel = 11;       // first of the six string channels (string 1)
  int currentPartChannel = 1;       // note mode: the current part's channel
};

struct StrumPlan {
  bool guitarMode = false;
  int program = 0;  // 1..128 to send before, 0 none
  int speed = 100;
  std::vector<StrumNote> notes;  // in string order 6 .. 1
  int64_t endMs = 0;             // u(918): the strum lasts at least this long
};

// The schedule of a record (pure: no sending).
StrumPlan PlanChordStrum(const TButtonRecord& record, const StrumSettings& settings);

// The strum's world; the page-button host hands one out.
class StrumHost {
public:
  virtual ~StrumHost() = default;
  virtual bool SongPlaying() = 0;
  virtual void StopCurrentSong() = 0;
  // The part the notation and keyboards follow (note mode sounds on its channel).
  virtual int CurrentPart() = 0;
  // The guitar window shows (on) or clears a string; channel 10 + string.
  virtual void ShowGuitarNote(int channel, int note, bool on) = 0;
  // One round of waiting in the polling loop (no window messages); the
  // default sleeps a millisecond. Tests advance a virtual clock.
  virtual void WaitTick();
};

// Settings from UserSettings.GuitarTuning, TrackSettings, GuitarFansOut and
// GuitarBaseChannel for the part.
StrumSettings CurrentStrumSettings(int currentPart);

// Stops a playing song, sends the program (when given and patch changes are
// allowed), plays the plan on port 1 (SendMixerMessage 0x90 + channel - 1;
// a note-off is velocity 0), then brings the part's patch back.
void RunChordStrum(const TButtonRecord& record, StrumHost& host);
