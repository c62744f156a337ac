// The guitar fretboard's model: tuning and string numbering, a note mapped to
// strings and frets, the string channels of multi-channel playing, octave
// folding, the playing positions (a five-fret box, by hand or the Aeolian or
// Phrygian position of the song's key), their scale marks and the automatic
// octave. Also the window's geometry (the 17.835 fret rule), so that it can
// be checked without widgets. Drawing is instruments/ui/TGuitarWindow.
//
// Strings are 1..6 from the highest; frets 0..24 (0 = open string).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kGuitarStrings = 6;
inline constexpr int kGuitarFrets = 25;  // columns 0..24
inline constexpr std::array<int, 8> kInlayFrets = {3, 5, 7, 9, 12, 15, 17, 19};
bool IsInlayFret(int fret);

// What the model reads from the settings (GuitarConfigFromSettings fills it).
struct GuitarConfig {
  std::array<uint8_t, kGuitarStrings> tuning = {64, 59, 55, 50, 45, 40};
  int baseChannel = 11;  // GuitarBaseChannel, 1..11
  bool useIndexFinger = true;
  bool showAeolian = true;
  bool showPhrygian = true;
  bool scaleMarkLines = false;
  int noteNamesMode = 3;  // 0 none, 1 root only, 2 chord tones, 3 scale tones
  int autoSetPosition = 0;  // 0 none, 1 Aeolian, 2 Phrygian
  bool autoPositionBoth = true;
  bool autoSetOctave = false;
  bool showOutOfRange = false;
  // The song's key: its KeySignature and the audio pitch shift in semitones.
  int keySignature = 0;
  int pitchSemitones = 0;
};

// The fretboard colour and the inlays as shown (the guitar window takes
// them from the settings text file's GuitarBlackFretboard= and GuitarUseInlays=).
struct GuitarLook {
  bool blackFretboard = false;
  bool useInlays = true;
};
extern GuitarLook GuitarLookSettings;
void ResetGuitarLook();

// From Options, UserSettings.GuitarTuning, GuitarBaseChannel and the song's
// KeySignature; `pitchSemitones` is the audio pitch setting.
GuitarConfig GuitarConfigFromSettings(int pitchSemitones);
// The dialog's fields back into Options, GuitarTuning and GuitarBaseChannel.
void StoreGuitarConfig(const GuitarConfig& c);

// The notes the automatic octave weighs: the event count of the current track
// and the pitches of its sounding notes among its first 5000 events.
struct TrackNotes {
  int eventCount = 0;
  std::vector<uint8_t> sounding;
};
TrackNotes ReadTrackNotes(int track);

struct FretPos {
  int string = 0, fret = 0;
  bool operator==(const FretPos&) const = default;
};

enum class PositionLook : uint8_t { Unlit, Lit, LitOutsideScale, Flashing };
struct PositionChange {
  FretPos pos;
  PositionLook look = PositionLook::Unlit;
};
// The positions one call changed (at most one per string and the flash pair).
struct PositionChanges {
  std::array<PositionChange, 2 * kGuitarStrings> item{};
  int count = 0;
  void Add(FretPos p, PositionLook look) {
    if (count < int(item.size())) item[size_t(count++)] = {p, look};
  }
};

class GuitarModel {
public:
  GuitarConfig cfg;
  int OctaveShift = 0;      // shown pitch = note - 12 x OctaveShift
  int IndexFingerFret = 0;  // -1 all positions, 0..24 the index finger's fret
  bool windowShown = true;  // the automatic octave works only with a window

  bool StandardTuning() const;
  int Open(int string) const { return cfg.tuning[size_t(string - 1)]; }
  int TransposedKeySignature() const;
  int TonicPitchClass() const;
  int AeolianPositionFret() const;
  int PhrygianPositionFret() const;
  bool AeolianShowable() const { return cfg.showAeolian && StandardTuning(); }
  bool PhrygianShowable() const { return cfg.showPhrygian && StandardTuning(); }
  // The fret AutoSetPosition asks for (the present position when 0).
  int AutoPositionFret() const;
  void ValidateAutoPosition();

  // The position filter; the position rules apply only to channel 0.
  bool FretAllowed(int fret, int string, int channel = 0) const;
  // The positions a note of this channel (1..16) takes under the tuning,
  // the string channels, the octave and the position filter.
  std::vector<FretPos> Positions(int channel, int note) const;
  // Lights (velocity > 0) or clears a note's positions; channel 1..16.
  PositionChanges ShowNote(int channel, int note, int velocity);
  // WM_GUITAR_FLASH: the string's last lit fret flashing, its previous one lit.
  PositionChanges Flash(int channel);
  // Every lit position, each reported unlit; the lit and flash grids cleared.
  std::vector<FretPos> ClearLitPositions();

  bool Lit(int string, int fret) const { return lit_[Idx(string, fret)]; }
  bool Flashing(int string, int fret) const { return flash_[Idx(string, fret)]; }
  uint8_t Mark(int string, int fret) const { return marks_[Idx(string, fret)]; }
  int LastFret(int string) const { return last_[size_t(string - 1)]; }
  // Lit positions, string by string.
  std::vector<FretPos> LitPositions() const;

  // Rebuilds the scale marks of the present key; with setPosition the
  // position follows AutoSetPosition, then the automatic octave runs.
  // Returns the lit positions it cleared (they had a mark).
  std::vector<FretPos> FillScaleMarks(bool setPosition, const TrackNotes& notes);
  // The automatic octave at position fret P: the shift to add to the notes.
  // False when it does not apply; a track of fewer than two events sets
  // OctaveShift to 0. When no note fits, the choice keeps OctaveShift.
  bool ChooseOctave(int P, const TrackNotes& notes, int& choice, int& zeroCount);
  void ApplyAutoOctave(bool positionChoice, const TrackNotes& notes);

  // "C ", "C#" or "Db" ... by the key's accidentals.
  std::string PitchNameOfNote(int note) const;
  // The note's spelling in the key ("C", "F#", "Bb" ...).
  std::string SpelledName(int note) const;
  int RelativePitch(int string, int fret) const;
  bool IsOutsideScale(int string, int fret) const;
  bool IsRoot(int string, int fret) const { return RelativePitch(string, fret) == 0; }

private:
  static size_t Idx(int string, int fret) { return size_t((string - 1) * kGuitarFrets + fret); }
  void Light(int s, int fret, PositionChanges& out);
  void Unlight(int s, int fret, PositionChanges& out);

  std::array<bool, kGuitarStrings * kGuitarFrets> lit_{}, flash_{};
  std::array<uint8_t, kGuitarStrings * kGuitarFrets> marks_{};
  std::array<int, kGuitarStrings> last_ = {-1, -1, -1, -1, -1, -1}, prev_ = {-1, -1, -1, -1, -1, -1};
};

// ---- the window's geometry ----
struct BoardRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct FretboardLayout {
  static constexpr int kTop = 5, kNutX = 45;
  int heightValue = 85, widthValue = 550;  // what the layout was made from
  int top = kTop, bottom = 85, length = 550, scale = 715, boardHeight = 81;
  int margin = 0, spacing = 0;
  int firstColumn = 0;
  std::array<int, kGuitarFrets> fretX{};
  std::array<int, kGuitarStrings + 1> stringY{};  // 1..6
  BoardRect allCell;
  std::array<BoardRect, kGuitarFrets> numberCell{};
  std::array<std::array<BoardRect, kGuitarFrets>, kGuitarStrings + 1> note{}, hit{};
  std::array<BoardRect, 8> inlay{};
  int rowTop = 0, rowBottom = 0;
  int controlWidth = 0, controlHeight = 0;
  int fontSize = 12;
  std::array<BoardRect, kGuitarStrings + 1> panel{};
  // The cell (-1 "All", 0..24) under a point of the fret-number row, or -2.
  int CellAt(int x, int y) const;
};
// The board for a height value (at least 85 at layout) and a width value (at
// least 550). The height value is kept as given: a relayout never shrinks it.
FretboardLayout LayoutFretboard(int heightValue, int widthValue);
// From a window's size: the height and width values to lay out with.
void FretboardSizeValues(int windowWidth, int windowHeight, int& heightValue, int& widthValue);
// The label of a fret-number cell (-1 "All" comes from the string table).
std::string FretLabel(int column);
