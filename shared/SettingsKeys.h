// The single-value user settings and the key table of the settings text file.
//
// Each setting bears its key's name (without "="); the code that uses a
// setting gives its meaning. They are grouped in one record, UserSettings, so a
// test can put them back to their start values with ResetUserSettings().
// Settings that live in the engine's blocks (SynthOutputLatency is
// TSwitches::SynthLatency, ThruEnabled is TSwitches::MidiThru, the MIDI thru
// part is track 0 of TTrackVars) are reached through the blocks the caller
// hands over (SettingsEngineBlocks); a null block is skipped.
//
// The key table is data: the reader, the writer and the tests all walk it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

struct TSwitches;
struct TTrackVars;

// The engine blocks a settings load or save touches (borrowed; may be null).
struct SettingsEngineBlocks {
  TSwitches* switches = nullptr;
  TTrackVars* trackVars = nullptr;
};

struct TUserSettings {
  // [Notation Window Settings]
  uint8_t QuarterNotesPerScreen;
  uint8_t OptionsBarsPerLine;
  uint8_t NotationResolution;   // key LINESPERBEAT= (read only)
  int32_t NotationTickOffset;   // key TICKOFFSET= (read only)
  int8_t NotationTranspose;     // key TRANSPOSE= (read only)
  uint8_t ShowBarLines;
  uint8_t ShowDurLines;
  uint8_t ShowVelLines;
  uint8_t EngraverSpacing;
  uint8_t EngraverDuringPlayback;
  uint8_t SnapTo;
  uint8_t MinimizeRests;
  uint8_t ClefSplit;
  uint8_t DurPercentage;
  uint8_t Channel;
  uint8_t Velocity;
  uint8_t DurLineColor;
  uint8_t PlayInsertedNotes;
  uint8_t HighlightPlayedNotes;
  uint8_t ChordVerticalPosition;
  uint8_t ShowTablature;
  uint8_t ShowKeySig;
  int8_t LyricPosition;
  uint8_t HandSplitting;        // written only
  uint8_t ScrollAheadEnabled;
  uint8_t ScrollAheadTriggerAt;
  uint8_t ScrollAheadAmount;
  uint8_t AutoDetectMicroChords;
  uint8_t CleanMode;
  uint8_t ChordNoteSeparationMS;
  uint8_t ChordTotalSeparationMS;
  uint8_t GlitchVelocity;
  uint8_t GlitchDurationMS;
  // The notation window's placement: a top-level window's client rectangle
  // (width 0: none kept), its state (0 normal, 1 minimised, 2 maximised) and
  // the shown track (0: none kept).
  int32_t StaffWindowLeft;
  int32_t StaffWindowTop;
  int32_t StaffWindowWidth;
  int32_t StaffWindowHeight;
  uint8_t StaffWindowState;
  uint8_t StaffWindowTrack;
  // [Miscellaneous Settings]
  int32_t OffsetInMS;
  uint8_t ScrollAheadNotation;
  uint8_t CDSearchingEnabled;
  char CDROM;                   // drive letter 'C'..'Z'; ' ' = none
  uint8_t CDROMChosen;          // a drive is known: CDROM= is written back
  std::string CDROMPath;        // mount path of the chosen optical volume (CDROMPath=); empty = none
  uint8_t PianoHandSplitting;
  uint8_t HalfSpeedSwitchesToMIDI;
  uint8_t IgnoreTaskBar;
  uint8_t PianoMode;
  uint8_t PreferredBitmapSet;
  uint8_t SoloStrength;
  uint8_t LoopType;
  uint8_t ToolBarHidden;
  uint8_t MuteOtherTracksDuringSolo;
  uint8_t CurrentVideoMode;
  int32_t AudioOutputDelay;
  int32_t LastAudioControlXPos;
  int32_t LastAudioControlYPos;
  std::string HTMLFontName;     // at most 40 characters; empty = not set
  int32_t HTMLFontSize;         // 0 = not set
  uint8_t UserSelectedBigPiano;
  uint8_t SoundCardSupportsBrushes;
  // The guitar options' fretboard colour, MIDI Thru and inlays, kept from one run to the next.
  uint8_t GuitarBlackFretboard;
  uint8_t GuitarMidiThru;
  uint8_t GuitarUseInlays;
  // [Guitar Settings]: the open-string pitches, string 1 (highest) first.
  std::array<uint8_t, 6> GuitarTuning;
};

extern TUserSettings UserSettings;

// Every setting of UserSettings back to its start value (the value before
// any file is read); the engine blocks are not touched.
void ResetUserSettings();

// The guitar's built-in standard tuning, string 1 first.
inline constexpr std::array<uint8_t, 6> kStandardGuitarTuning = {64, 59, 55, 50, 45, 40};
inline constexpr size_t kHtmlFontNameLimit = 40;

enum class SettingsSection : uint8_t { Notation, Miscellaneous };
enum class KeyUse : uint8_t { WrittenAndRead, ReadOnly, WrittenOnly };
enum class KeyKind : uint8_t {
  Number,  // a decimal integer
  Letter,  // CDROM=: one capital letter
  Text,    // HTMLFontName=: the rest of the line
};

struct SettingsKey {
  SettingsSection section;
  const char* key;          // exact written spelling, "=" included
  KeyKind kind;
  KeyUse use;
  int32_t start;            // value before any file is read
  int32_t min, max;         // accepted range when reading
  int32_t fallback;         // replaces a value outside the range
  bool keepOnBadValue;      // outside the range: the value stays as it was
  int32_t (*get)(const SettingsEngineBlocks&);  // Number keys only
  void (*set)(const SettingsEngineBlocks&, int32_t);
};

// The full table in written order (notation keys, then miscellaneous keys).
std::span<const SettingsKey> SettingsKeyTable();
