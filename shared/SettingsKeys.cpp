/*
 * Binds the keys of the settings text file to the fields they set, and keeps the one UserSettings
 * record that holds those fields. Each table row carries a range, a start value, a fallback and,
 * for numbers, a getter and a setter, so code walking the table can load or save a value without
 * knowing its type or place. Numeric rows lead into UserSettings, except the latency row, which
 * leads into the engine block the caller passes. ResetUserSettings writes the start column through
 * the same setters, then fills by hand the fields without a numeric row; a static object runs it
 * once during start-up.
 */
#include "shared/SettingsKeys.h"

#include <type_traits>

#include "platform/engine/EngineBlocks.h"

// Must stay above gInitialValues: objects in one source file are constructed from top to bottom,
// and the reset needs the strings in this record to be alive already.
TUserSettings UserSettings;

namespace {
// One function is generated per member, which gives fields of different types the same function
// pointer type for the table. The block argument goes unused; it is there to match the latency
// getter.
template <auto Member>
int32_t GetSetting(const SettingsEngineBlocks&) {
  return int32_t(UserSettings.*Member);
}
template <auto Member>
void SetSetting(const SettingsEngineBlocks&, int32_t v) {
  using T = std::remove_cvref_t<decltype(UserSettings.*Member)>;
  // The cast narrows without a check, so whatever a row can pass (start, min, max, fallback) has
  // to fit the member's type. HandSplitting's limit of 255 just fits a uint8_t; 300 would be
  // stored as 44.
  UserSettings.*Member = static_cast<T>(v);
}

// SynthOutputLatency= lives in the engine's switches.
int32_t GetSynthLatency(const SettingsEngineBlocks& b) { return b.switches ? b.switches->SynthLatency.load() : 0; }
// With no switches block the value is dropped and the getter reports 0, so a save without the
// engine writes SynthOutputLatency=0.
void SetSynthLatency(const SettingsEngineBlocks& b, int32_t v) {
  if (b.switches) b.switches->SynthLatency = v;
}

using S = SettingsSection;
using U = KeyUse;
using K = KeyKind;

// In these rows a value outside lo..hi is replaced by fb: ClefSplit=200 exceeds 127 and becomes
// 60. The start value may lie outside the range, as with HTMLFontSize (start 0, range 2..100); the
// reader then accepts that one extra value.
#define NUM(sect, key, member, start, lo, hi, fb, use) \
  {sect, key, K::Number, use, start, lo, hi, fb, false, &GetSetting<&TUserSettings::member>, &SetSetting<&TUserSettings::member>}
// In these rows a bad value leaves the setting as it was. The 0 in the fallback column has no
// effect, because the reader substitutes the current value when keepOnBadValue is true.
#define KEEP(sect, key, member, start, lo, hi, use) \
  {sect, key, K::Number, use, start, lo, hi, 0, true, &GetSetting<&TUserSettings::member>, &SetSetting<&TUserSettings::member>}

// Start values: EngraverDuringPlayback and ChordTotalSeparationMS are set to 1
// and 200 by the environment before any file is read, so those are what a
// user without a settings file gets; the fallbacks stay 0 and 63.
// LoopType= accepts 0..35: the loop-type box has 36 entries ("32 Bars" is 35).
const SettingsKey kKeys[] = {
    NUM(S::Notation, "QuarterNotesPerScreen=", QuarterNotesPerScreen, 8, 1, 64, 4, U::WrittenAndRead),
    NUM(S::Notation, "OptionsBarsPerLine=", OptionsBarsPerLine, 2, 0, 16, 2, U::WrittenAndRead),
    NUM(S::Notation, "LINESPERBEAT=", NotationResolution, 4, 1, 8, 4, U::ReadOnly),
    NUM(S::Notation, "TICKOFFSET=", NotationTickOffset, 0, -120, 120, 4, U::ReadOnly),
    NUM(S::Notation, "TRANSPOSE=", NotationTranspose, 0, -24, 24, 0, U::ReadOnly),
    NUM(S::Notation, "ShowBarLines=", ShowBarLines, 1, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Notation, "ShowDurLines=", ShowDurLines, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "ShowVelLines=", ShowVelLines, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "EngraverSpacing=", EngraverSpacing, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "EngraverDuringPlayback=", EngraverDuringPlayback, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "SnapTo=", SnapTo, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "MinimizeRests=", MinimizeRests, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "ClefSplit=", ClefSplit, 60, 0, 127, 60, U::WrittenAndRead),
    NUM(S::Notation, "DurPercentage=", DurPercentage, 80, 1, 100, 80, U::WrittenAndRead),
    NUM(S::Notation, "Channel=", Channel, 1, 1, 16, 1, U::WrittenAndRead),
    NUM(S::Notation, "Velocity=", Velocity, 127, 0, 127, 127, U::WrittenAndRead),
    NUM(S::Notation, "DurLineColor=", DurLineColor, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "PlayInsertedNotes=", PlayInsertedNotes, 1, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Notation, "HighlightPlayedNotes=", HighlightPlayedNotes, 1, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Notation, "ChordVerticalPosition=", ChordVerticalPosition, 5, 1, 10, 5, U::WrittenAndRead),
    NUM(S::Notation, "ShowTablature=", ShowTablature, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "ShowKeySig=", ShowKeySig, 1, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Notation, "LyricPosition=", LyricPosition, 0, -64, 64, -64, U::WrittenAndRead),
    NUM(S::Notation, "HandSplitting=", HandSplitting, 0, 0, 255, 0, U::WrittenOnly),
    NUM(S::Notation, "ScrollAheadEnabled=", ScrollAheadEnabled, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "ScrollAheadTriggerAt=", ScrollAheadTriggerAt, 70, 1, 99, 70, U::WrittenAndRead),
    NUM(S::Notation, "ScrollAheadAmount=", ScrollAheadAmount, 50, 1, 99, 50, U::WrittenAndRead),
    NUM(S::Notation, "AutoDetectMicroChords=", AutoDetectMicroChords, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "CleanMode=", CleanMode, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Notation, "ChordNoteSeparationMS=", ChordNoteSeparationMS, 63, 0, 255, 63, U::WrittenAndRead),
    NUM(S::Notation, "ChordTotalSeparationMS=", ChordTotalSeparationMS, 200, 0, 255, 63, U::WrittenAndRead),
    NUM(S::Notation, "GlitchVelocity=", GlitchVelocity, 20, 0, 127, 20, U::WrittenAndRead),
    NUM(S::Notation, "GlitchDurationMS=", GlitchDurationMS, 30, 0, 100, 30, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowLeft=", StaffWindowLeft, 0, -32000, 32000, 0, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowTop=", StaffWindowTop, 0, -32000, 32000, 0, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowWidth=", StaffWindowWidth, 0, 0, 32000, 0, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowHeight=", StaffWindowHeight, 0, 0, 32000, 0, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowState=", StaffWindowState, 0, 0, 2, 0, U::WrittenAndRead),
    NUM(S::Notation, "StaffWindowTrack=", StaffWindowTrack, 0, 0, 48, 0, U::WrittenAndRead),

    NUM(S::Miscellaneous, "OffsetInMS=", OffsetInMS, 0, -2000, 2000, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "ScrollAheadNotation=", ScrollAheadNotation, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "CDSearchingEnabled=", CDSearchingEnabled, 1, 0, 1, 1, U::WrittenAndRead),
    {S::Miscellaneous, "CDROM=", K::Letter, U::WrittenAndRead, ' ', 'C', 'Z', 0, true, nullptr, nullptr},
    {S::Miscellaneous, "CDROMPath=", K::Text, U::WrittenAndRead, 0, 0, 0, 0, true, nullptr, nullptr},
    NUM(S::Miscellaneous, "PianoHandSplitting=", PianoHandSplitting, 1, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "HalfSpeedSwitchesToMIDI=", HalfSpeedSwitchesToMIDI, 1, 0, 1, 0, U::WrittenAndRead),
    KEEP(S::Miscellaneous, "IgnoreTaskBar=", IgnoreTaskBar, 1, 0, 1, U::WrittenAndRead),
    NUM(S::Miscellaneous, "PianoMode=", PianoMode, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "PreferredBitmapSet=", PreferredBitmapSet, 1, 1, 3, 1, U::WrittenAndRead),
    NUM(S::Miscellaneous, "SoloStrength=", SoloStrength, 100, 10, 100, 100, U::WrittenAndRead),
    NUM(S::Miscellaneous, "LoopType=", LoopType, 1, 0, 35, 1, U::WrittenAndRead),
    NUM(S::Miscellaneous, "ToolBarHidden=", ToolBarHidden, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "MuteOtherTracksDuringSolo=", MuteOtherTracksDuringSolo, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "CurrentVideoMode=", CurrentVideoMode, 0, 0, 3, 0, U::WrittenAndRead),
    {S::Miscellaneous, "SynthOutputLatency=", K::Number, U::WrittenAndRead, 0, 0, 2000, 0, false, &GetSynthLatency,
     &SetSynthLatency},
    NUM(S::Miscellaneous, "AudioOutputDelay=", AudioOutputDelay, 0, 0, 2000, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "LastAudioControlXPos=", LastAudioControlXPos, -1000, 0, 32000, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "LastAudioControlYPos=", LastAudioControlYPos, -1000, 0, 32000, 100, U::WrittenAndRead),
    {S::Miscellaneous, "HTMLFontName=", K::Text, U::WrittenAndRead, 0, 0, 0, 0, true, nullptr, nullptr},
    NUM(S::Miscellaneous, "HTMLFontSize=", HTMLFontSize, 0, 2, 100, 12, U::WrittenAndRead),
    NUM(S::Miscellaneous, "UserSelectedBigPiano=", UserSelectedBigPiano, 1, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Miscellaneous, "SoundCardSupportsBrushes=", SoundCardSupportsBrushes, 0, 0, 1, 1, U::WrittenAndRead),
    NUM(S::Miscellaneous, "GuitarBlackFretboard=", GuitarBlackFretboard, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "GuitarMidiThru=", GuitarMidiThru, 0, 0, 1, 0, U::WrittenAndRead),
    NUM(S::Miscellaneous, "GuitarUseInlays=", GuitarUseInlays, 1, 0, 1, 1, U::WrittenAndRead),
};
#undef NUM
#undef KEEP
}  // namespace

// The span views a static array and stays valid for the whole run. Row order is also line order in
// the written file.
std::span<const SettingsKey> SettingsKeyTable() { return kKeys; }

void ResetUserSettings() {
  UserSettings = TUserSettings{};
  // Both pointers are null, which makes the latency row's setter do nothing; a reset therefore
  // leaves the engine's latency alone.
  const SettingsEngineBlocks none;
  // Letter and Text rows have null accessors and must be skipped.
  for (const SettingsKey& k : kKeys)
    if (k.kind == KeyKind::Number && k.set) k.set(none, k.start);
  // The CDROM= row lists ' ' as its start value but has no setter to apply it, so the value is
  // repeated here. Change both together.
  UserSettings.CDROM = ' ';
  // While this is 0 the writer leaves out both CDROM= and CDROMPath=.
  UserSettings.CDROMChosen = 0;
  UserSettings.CDROMPath.clear();
  UserSettings.HTMLFontName.clear();
  // No table row covers the tuning, and the reader only repairs pitches of 128 and above, so the
  // six standard pitches have to be put back here.
  UserSettings.GuitarTuning = kStandardGuitarTuning;
}

namespace {
// Start values are in force before main() runs.
struct InitialValues {
  // The language does not fix the order between source files: a static object elsewhere that reads
  // UserSettings in its constructor may run before this one and miss the start values.
  InitialValues() { ResetUserSettings(); }
} gInitialValues;
}  // namespace
