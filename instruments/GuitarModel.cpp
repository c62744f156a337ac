/*
 * Maps notes to strings and frets, tracks which cells are lit, and computes the board's pixel
 * layout. A note goes through Positions, which picks the strings, folds the octave and asks
 * FretAllowed, and ShowNote then lights or clears the cells it returns. IndexFingerFret and
 * OctaveShift steer that path, and FillScaleMarks may change both, so cells lit earlier may no
 * longer match a later release. The scale marks, lit cells and flashes are separate grids with one
 * index. The layout functions at the end are independent of the model and work from a height and a
 * width value.
 */
#include "instruments/GuitarModel.h"

#include <algorithm>
#include <cmath>

#include "shared/Rounding.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/ChordCodes.h"
#include "song/SongModel.h"
#include "song/Transport.h"

GuitarLook GuitarLookSettings;
void ResetGuitarLook() { GuitarLookSettings = GuitarLook{}; }

bool IsInlayFret(int fret) { return std::find(kInlayFrets.begin(), kInlayFrets.end(), fret) != kInlayFrets.end(); }

GuitarConfig GuitarConfigFromSettings(int pitchSemitones) {
  GuitarConfig c;
  c.tuning = UserSettings.GuitarTuning;
  // At most 11, because the six string channels run from here to baseChannel + 5 and 16 is the
  // last channel.
  c.baseChannel = std::clamp<int>(GuitarBaseChannel, 1, 11);
  const TOptions& o = Options;
  c.useIndexFinger = o.UseIndexFingerPosition != 0;
  c.showAeolian = o.ShowAeolianPosition != 0;
  c.showPhrygian = o.ShowPhrygianPosition != 0;
  c.scaleMarkLines = o.ScaleMarkLines != 0;
  c.noteNamesMode = std::clamp<int>(o.NoteNamesMode, 0, 3);
  c.autoSetPosition = std::clamp<int>(o.AutoSetPosition, 0, 2);
  c.autoPositionBoth = o.AutoPositionBoth != 0;
  c.autoSetOctave = o.AutoSetOctave != 0;
  c.showOutOfRange = o.ShowOutOfRangeNotes != 0;
  c.keySignature = KeySignature;
  c.pitchSemitones = pitchSemitones;
  return c;
}

void StoreGuitarConfig(const GuitarConfig& c) {
  UserSettings.GuitarTuning = c.tuning;
  GuitarBaseChannel = uint8_t(std::clamp(c.baseChannel, 1, 11));
  TOptions& o = Options;
  o.UseIndexFingerPosition = c.useIndexFinger;
  o.ShowAeolianPosition = c.showAeolian;
  o.ShowPhrygianPosition = c.showPhrygian;
  o.NoteNamesMode = uint8_t(std::clamp(c.noteNamesMode, 0, 3));
  o.AutoSetPosition = uint8_t(std::clamp(c.autoSetPosition, 0, 2));
  o.AutoSetOctave = c.autoSetOctave;
  o.ShowOutOfRangeNotes = c.showOutOfRange;
}

TrackNotes ReadTrackNotes(int track) {
  TrackNotes t;
  // An invalid track gives an event count of 0, which ChooseOctave treats as a reason to reset the
  // octave shift to 0.
  if (track < 1 || track > kTrackCount || !TrackVars) return t;
  t.eventCount = TrackVars->TrackEventCount[track];
  int read = 0;
  // The limit counts events walked, not notes kept, so it also bounds the time spent on a long
  // event chain.
  for (NodeIndex n = TrackFirst[track]; n != kNilNode && read < 5000; n = Node(n).next, ++read)
    if (IsSoundingNote(n)) t.sounding.push_back(Node(n).Data1);
  return t;
}

// ---- key and positions ----

bool GuitarModel::StandardTuning() const { return cfg.tuning == kStandardGuitarTuning; }

int GuitarModel::TransposedKeySignature() const { return TransposeKeySignature(cfg.pitchSemitones, cfg.keySignature); }

int GuitarModel::TonicPitchClass() const { return SpellingPitch(KeyTonicSpelling(TransposedKeySignature())); }

// The fret on the lowest string (open E) where the sixth degree of the key lies. For C (0) it is
// fret 5, an A; for B flat (10) it is fret 3, a G. Wrapping at 10 keeps the result in 3..14, so
// the whole box fits the board.
int GuitarModel::AeolianPositionFret() const {
  const int pc = TonicPitchClass();
  return pc < 10 ? pc + 5 : pc - 7;
}

// Like the Aeolian fret, but for the third degree of the key on the lowest string: C (0) gives
// fret 12, an E, and E flat (3) gives fret 3, a G. The range is again 3..14.
int GuitarModel::PhrygianPositionFret() const {
  const int pc = TonicPitchClass();
  return pc < 3 ? pc + 12 : pc;
}

int GuitarModel::AutoPositionFret() const {
  if (cfg.autoSetPosition == 1) return AeolianPositionFret();
  if (cfg.autoSetPosition == 2) return PhrygianPositionFret();
  return IndexFingerFret;
}

void GuitarModel::ValidateAutoPosition() {
  // Once this case is ruled out at least one position can be shown, so the swaps below land on a
  // showable one.
  if (!AeolianShowable() && !PhrygianShowable()) cfg.autoSetPosition = 0;
  else if (cfg.autoSetPosition == 1 && !AeolianShowable()) cfg.autoSetPosition = 2;
  else if (cfg.autoSetPosition == 2 && !PhrygianShowable()) cfg.autoSetPosition = 1;
  // The setting itself holds the checked value (the dialog and the next run read it).
  Options.AutoSetPosition = uint8_t(cfg.autoSetPosition);
}

bool GuitarModel::FretAllowed(int f, int s, int channel) const {
  const int b = IndexFingerFret;
  if (channel != 0 || b < 0) return true;
  const bool finger = cfg.useIndexFinger;
  if (s <= 5) {
    // With the index finger in use the box reaches one fret below the position, except at position
    // 0, where no such fret exists.
    if (finger && b > 0 ? f + 1 < b : f < b) return false;
  }
  if (s >= 2) {
    const int interval = Open(s - 1) - Open(s);
    // The next higher string begins one fret early when the interval is 5 or more, so this string
    // must stop one fret earlier too.
    const int c = finger && b > 0 && interval > 4 ? 1 : 0;
    if (f >= b + interval - c) return false;
  }
  if (s <= 5) {
    const int interval = Open(s) - Open(s + 1);
    // Across an interval below 5 the fret below the position would double a pitch: at position 5,
    // string 2 fret 4 and string 3 fret 8 are both pitch 63.
    if (interval < 5 && finger && f == b - 1) return false;
  }
  return true;
}

// ---- lighting ----

void GuitarModel::Light(int s, int fret, PositionChanges& out) {
  lit_[Idx(s, fret)] = true;
  // Striking the same fret again must not overwrite prev_, or Flash would lose the fret that was
  // flashing before.
  if (last_[size_t(s - 1)] != fret) {
    prev_[size_t(s - 1)] = last_[size_t(s - 1)];
    last_[size_t(s - 1)] = fret;
  }
  out.Add({s, fret}, IsOutsideScale(s, fret) ? PositionLook::LitOutsideScale : PositionLook::Lit);
}

void GuitarModel::Unlight(int s, int fret, PositionChanges& out) {
  lit_[Idx(s, fret)] = false;
  flash_[Idx(s, fret)] = false;
  out.Add({s, fret}, PositionLook::Unlit);
}

std::vector<FretPos> GuitarModel::Positions(int channel, int note) const {
  std::vector<FretPos> out;
  if (note < 0 || note > 127) return out;
  int first = 1, lastString = kGuitarStrings, chan = 0, pitch = note;
  // A string channel fixes the string and ignores OctaveShift: with base channel 11, channel 13 is
  // string 3. Other channels search all six strings, with chan left at 0.
  if (channel >= cfg.baseChannel && channel <= cfg.baseChannel + 5) {
    chan = first = lastString = channel - cfg.baseChannel + 1;
  } else {
    pitch = note - 12 * OctaveShift;
  }
  while (pitch > 127) pitch -= 12;
  while (pitch < 0) pitch += 12;
  if (cfg.showOutOfRange || IndexFingerFret == -1) {
    const int open1 = Open(1), open6 = Open(kGuitarStrings);
    // Folds by whole octaves past the end of the board. In standard tuning the top is 64 + 24 =
    // 88, so pitch 90 drops 12 to 78. Only string 1 or an unbound note folds down here, and only
    // string 6 or an unbound note folds up below.
    if (chan < 2 && pitch > open1 + 24) pitch -= ((pitch - open1 - 24) / 12) * 12 + 12;
    if ((chan == 0 || chan == kGuitarStrings) && pitch < open6) pitch += ((open6 - pitch) / 12) * 12 + 12;
  }
  for (int s = first; s <= lastString; ++s) {
    const int fret = pitch - Open(s);
    if (fret < 0 || fret > 24 || !FretAllowed(fret, s, chan)) continue;
    out.push_back({s, fret});
  }
  return out;
}

// A release recomputes the positions instead of remembering them, so it clears the right cells
// only while tuning, octave and position are as they were at the note's start.
PositionChanges GuitarModel::ShowNote(int channel, int note, int velocity) {
  PositionChanges out;
  for (const FretPos& p : Positions(channel, note)) {
    if (velocity > 0) Light(p.string, p.fret, out);
    else Unlight(p.string, p.fret, out);
  }
  return out;
}

PositionChanges GuitarModel::Flash(int channel) {
  PositionChanges out;
  const int s = channel - cfg.baseChannel + 1;
  if (s < 1 || s > kGuitarStrings) return out;
  const int f = last_[size_t(s - 1)], p = prev_[size_t(s - 1)];
  if (f >= 0) {
    flash_[Idx(s, f)] = true;
    out.Add({s, f}, PositionLook::Flashing);
  }
  // The previous fret stops flashing, but is reported as lit only if its note has not been
  // released meanwhile.
  if (p >= 0 && p != f) {
    flash_[Idx(s, p)] = false;
    if (lit_[Idx(s, p)]) out.Add({s, p}, IsOutsideScale(s, p) ? PositionLook::LitOutsideScale : PositionLook::Lit);
  }
  return out;
}

std::vector<FretPos> GuitarModel::LitPositions() const {
  std::vector<FretPos> v;
  for (int s = 1; s <= kGuitarStrings; ++s)
    for (int f = 0; f < kGuitarFrets; ++f)
      if (lit_[Idx(s, f)]) v.push_back({s, f});
  return v;
}

std::vector<FretPos> GuitarModel::ClearLitPositions() {
  std::vector<FretPos> v = LitPositions();
  lit_.fill(false);
  flash_.fill(false);
  return v;
}

// ---- scale marks and the automatic octave ----

namespace {
using Template = std::array<std::array<uint8_t, 6>, kGuitarStrings>;
// One row per string, highest first; column 0 is the fret below the position. The shapes hold only
// for standard tuning, which is why both Showable tests demand it.
constexpr Template kAeolianTemplate = {{{0, 1, 0, 2, 1, 0},
                                        {0, 1, 2, 0, 1, 0},
                                        {2, 1, 0, 2, 0, 0},
                                        {0, 1, 0, 1, 0, 0},
                                        {0, 2, 0, 1, 2, 0},
                                        {0, 1, 0, 2, 1, 0}}};
constexpr Template kPhrygianTemplate = {{{0, 1, 2, 0, 1, 0},
                                         {0, 2, 1, 0, 2, 0},
                                         {0, 1, 0, 1, 0, 0},
                                         {0, 2, 0, 1, 2, 0},
                                         {0, 1, 0, 2, 1, 0},
                                         {0, 1, 2, 0, 1, 0}}};
constexpr std::array<int, 11> kOctaveWeights = {70, 70, 100, 80, 90, 100, 90, 70, 70, 70, 70};  // shifts -5..+5

// Columns are counted from 1 (column 1 = one fret below the position).
void SetMark(Template& t, int string, int column, uint8_t v) { t[size_t(string - 1)][size_t(column - 1)] = v; }
}  // namespace

std::vector<FretPos> GuitarModel::FillScaleMarks(bool setPosition, const TrackNotes& notes) {
  std::vector<FretPos> cleared;
  // Must run before the marks are wiped, since the old marks decide which lit cells are cleared.
  for (int s = 1; s <= kGuitarStrings; ++s)
    for (int f = 0; f < kGuitarFrets; ++f)
      if (marks_[Idx(s, f)] != 0 && lit_[Idx(s, f)]) {
        lit_[Idx(s, f)] = flash_[Idx(s, f)] = false;
        cleared.push_back({s, f});
      }
  marks_.fill(0);
  auto write = [&](const Template& t, int position, bool onlyEmpty) {
    for (int s = 1; s <= kGuitarStrings; ++s)
      for (int c = 0; c < 6; ++c) {
        const int f = position - 1 + c;
        if (f < 0 || f >= kGuitarFrets) continue;
        uint8_t& cell = marks_[Idx(s, f)];
        if (!onlyEmpty || cell == 0) cell = t[size_t(s - 1)][size_t(c)];
      }
  };
  if (AeolianShowable()) {
    Template t = kAeolianTemplate;
    if (!cfg.useIndexFinger) {
      // Without the index finger's stretch, the note one fret below the position on string 3 moves
      // to string 4, four frets above it, which is the same pitch: 55 + P - 1 = 50 + P + 4. The
      // value is copied before its old cell is emptied.
      SetMark(t, 4, 6, t[2][0]);
      SetMark(t, 3, 1, 0);
    }
    // These cells hold the sixth degree of the key. After the change, 1 marks the notes of the
    // tonic triad and 2 the other scale notes.
    SetMark(t, 1, 2, 2);
    SetMark(t, 4, 4, 2);
    SetMark(t, 6, 2, 2);
    write(t, AeolianPositionFret(), false);
  }
  if (PhrygianShowable()) {
    Template t = kPhrygianTemplate;
    SetMark(t, 3, 4, 2);
    SetMark(t, 5, 2, 2);
    // Fills only empty cells, because the boxes can share a column. With tonic E flat they cover
    // frets 2..7 and 7..12, and the empty last column of this one would erase the Aeolian mark on
    // string 3, fret 7.
    write(t, PhrygianPositionFret(), true);
  }
  if (setPosition) IndexFingerFret = AutoPositionFret();
  ApplyAutoOctave(setPosition, notes);
  return cleared;
}

bool GuitarModel::ChooseOctave(int P, const TrackNotes& notes, int& choice, int& zeroCount) {
  if (!windowShown || !cfg.autoSetOctave) return false;
  // L and H are the lowest and highest pitches within the hand's reach: at position 5 in standard
  // tuning, 44..72 with the index finger and 45..73 without.
  const int L = Open(kGuitarStrings) + P - (P > 0 && cfg.useIndexFinger ? 1 : 0);
  const int H = Open(1) + P + 3 + (cfg.useIndexFinger ? 0 : 1);
  if (notes.eventCount <= 1) {
    OctaveShift = 0;
    return false;
  }
  std::array<int, 11> count{};
  for (uint8_t note : notes.sounding)
    for (int s = -5; s <= 5; ++s) {
      const int p = note + 12 * s;
      if (p >= L && p <= H) count[size_t(s + 5)] += 2;
    }
  // Taken before the weighting: the raw score of the unshifted notes, which ApplyAutoOctave uses
  // to compare the two positions.
  zeroCount = count[5];
  for (int s = -5; s <= 5; ++s)
    count[size_t(s + 5)] = int(RoundEven(count[size_t(s + 5)] * kOctaveWeights[size_t(s + 5)] / 100.0));
  // The choice starts from the shift now in force (OctaveShift is minus the
  // choice), so a track where nothing fits keeps its octave.
  choice = -OctaveShift;
  // Starting at 1 skips shifts where nothing fits. A lone note at weight 70 scores 1.4, rounded to
  // 1, so it merely ties and wins only if its shift is smaller than the present one.
  int best = 1;
  for (int s = -5; s <= 5; ++s) {
    const int c = count[size_t(s + 5)];
    if (c < best) continue;
    // A tie goes to the smaller shift. Ten notes fitting unshifted score 20; eleven fitting one
    // octave up score 22 x 0.9 = 19.8, rounded to 20, so the notes stay unshifted.
    if (c == best) {
      if (std::abs(s) < std::abs(choice)) choice = s;
    } else {
      choice = s;
      best = c;
    }
  }
  return true;
}

void GuitarModel::ApplyAutoOctave(bool positionChoice, const TrackNotes& notes) {
  int choice = 0, zero = 0;
  if (positionChoice && cfg.autoSetPosition != 0 && cfg.autoPositionBoth && AeolianShowable() && PhrygianShowable()) {
    const int a = AeolianPositionFret(), p = PhrygianPositionFret();
    int choiceA = 0, zeroA = 0, choiceP = 0, zeroP = 0;
    // With the automatic octave off, the window hidden or fewer than two events, this returns
    // false and the position stays as set.
    if (!ChooseOctave(a, notes, choiceA, zeroA)) return;
    if (!ChooseOctave(p, notes, choiceP, zeroP)) return;
    choice = choiceA;
    // The position where more notes fit without a shift wins; on a tie the finger stays where it
    // is.
    if (zeroP < zeroA) {
      if (IndexFingerFret == p) IndexFingerFret = a;
    } else if (zeroP > zeroA) {
      if (IndexFingerFret == a) IndexFingerFret = p;
      choice = choiceP;
    }
    if (cfg.autoSetOctave) OctaveShift = -choice;
    return;
  }
  if (ChooseOctave(IndexFingerFret, notes, choice, zero)) OctaveShift = -choice;
}

// ---- names ----

std::string GuitarModel::PitchNameOfNote(int note) const {
  static constexpr const char* kSharp[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  static constexpr const char* kFlat[12] = {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "B "};
  // The second remainder keeps the index in 0..11 for negative notes, where % gives a negative
  // result.
  const int pc = ((note % 12) + 12) % 12;
  return TransposedKeySignature() < 0 ? kFlat[pc] : kSharp[pc];
}

std::string GuitarModel::SpelledName(int note) const {
  const int pc = ((note % 12) + 12) % 12;
  return std::string(SpellingText(SpellPitchInKey(pc, KeyTonicSpelling(TransposedKeySignature()))));
}

int GuitarModel::RelativePitch(int string, int fret) const {
  return ((Open(string) + fret - TonicPitchClass() + 24) % 12 + 12) % 12;
}

bool GuitarModel::IsOutsideScale(int string, int fret) const {
  const int r = RelativePitch(string, fret);
  // The semitones above the tonic that a major scale lacks; F sharp over C gives 6 and is outside.
  return r == 1 || r == 3 || r == 6 || r == 8 || r == 10;
}

// ---- geometry ----

namespace {
constexpr int kAllCellMinWidth = 16;  // its width on a 550-pixel board
}

FretboardLayout LayoutFretboard(int heightValue, int widthValue) {
  FretboardLayout g;
  g.heightValue = std::max(heightValue, 85);
  g.widthValue = std::max(widthValue, 550);
  const int T = FretboardLayout::kTop;
  g.top = T;
  g.bottom = g.heightValue;
  g.length = g.widthValue;
  // The full string length, of which the 24 frets show about three quarters.
  const int R = int(RoundEven(g.length * 1.3));
  g.scale = R;
  const int H = g.bottom - T + 1;
  g.boardHeight = H;
  const int m = H / 15;
  // Six strings leave five gaps between the margins. At height 85, H is 81, the margin 5 and the
  // spacing 14, so the strings lie at 10, 24 and so on to 80.
  const int d = int(RoundEven((H - 2 * m) / 5.0));
  g.margin = m;
  g.spacing = d;
  for (int k = 1; k <= kGuitarStrings; ++k) g.stringY[size_t(k)] = T + m + (k - 1) * d;
  const int y6 = g.stringY[6];
  g.rowTop = y6 + m + 2;
  g.rowBottom = y6 + m + 17;
  const int w = int(RoundEven(R / 17.835));
  g.firstColumn = w;
  int x = FretboardLayout::kNutX;
  // Left of the nut the row holds "All" and the open-string cell. A first
  // column wider than 49 pixels (boards over about 680) would push "All" off
  // the window's left edge, and past 90 out of it: both cells stay inside
  // 0..45, "All" at least as wide as on the smallest board.
  const int allLeft = std::max(49 - w, 0);
  const int openLeft = std::max(x - int(RoundEven(w / 2.0)), allLeft + kAllCellMinWidth);
  g.allCell = {allLeft, g.rowTop, openLeft, g.rowBottom};
  const int half = int(RoundEven(d / 2.0));
  int rest = R, width = w;
  int inlay = 0;
  // x is the right edge of column i and width its width. Column 0, left of the nut, borrows the
  // width of fret 1, so the first step computes that same width again.
  for (int i = 0; i < kGuitarFrets; ++i) {
    g.fretX[size_t(i)] = x;
    g.numberCell[size_t(i)] = {i == 0 ? openLeft : x - width, g.rowTop, x, g.rowBottom};
    for (int s = 1; s <= kGuitarStrings; ++s) {
      const int y = g.stringY[size_t(s)];
      const int r = i == 0 ? half - 1 : int(RoundEven(d / 2.25)) - 1;
      BoardRect n{x - width + 1, y - r, x - 1, y + r};
      if (i == 0) n.left = std::max(n.left, 20);
      // Keeps the markers of the outer strings inside the board's edges.
      n.top = std::max(n.top, T + 1);
      n.bottom = std::min(n.bottom, T + H - 1);
      g.note[size_t(s)][size_t(i)] = n;
      g.hit[size_t(s)][size_t(i)] = {x - width, y - (half - 1), x, y + (half - 1)};
    }
    // The inlay array has eight places, one for each entry of kInlayFrets; the two sizes must
    // change together.
    if (IsInlayFret(i)) {
      const int iw = i <= 11 ? 12 : 10;
      const int left = x - int(RoundEven((width - 2) / 2.0)) - int(RoundEven(iw / 2.0));
      g.inlay[size_t(inlay++)] = {left, g.stringY[2] - half, left + iw, g.stringY[5] + half};
    }
    // Each fret takes 1/17.835 of the string that is left, which halves it at about fret 12, the
    // octave. From 715 the first widths are 40 and 38. Subtracting the rounded width keeps
    // rounding errors from adding up.
    width = int(RoundEven(rest / 17.835));
    if (i < kGuitarFrets - 1) {
      x += width;
      rest -= width;
    }
  }
  g.controlWidth = g.fretX[24] + 1;
  g.controlHeight = g.heightValue + (g.rowBottom - g.rowTop) + 1;
  g.fontSize = g.heightValue <= 80 ? 12 : g.heightValue / 80 + 12;
  for (int k = 1; k <= kGuitarStrings; ++k)
    g.panel[size_t(k)] = {std::max(g.allCell.left - 10, 0), g.stringY[size_t(k)] - 6,
                          std::max(g.allCell.left - 10, 0) + std::min(15, g.allCell.Width() - 1),
                          g.stringY[size_t(k)] + 4};
  return g;
}

void FretboardSizeValues(int windowWidth, int windowHeight, int& heightValue, int& widthValue) {
  // The window's height is the board's bottom, the fret-number row (15
  // pixels) and one more: the inverse of the layout's control height, so a
  // window laid out from its own size keeps it.
  heightValue = std::max(windowHeight - 16, 80);
  widthValue = std::max(windowWidth - 81, 550);
}

int FretboardLayout::CellAt(int x, int y) const {
  // Right and bottom edges are exclusive, so neighbouring cells that share an edge never both
  // match.
  if (y < rowTop || y >= rowBottom) return -2;
  if (x >= allCell.left && x < allCell.right) return -1;
  for (int i = 0; i < kGuitarFrets; ++i)
    if (x >= numberCell[size_t(i)].left && x < numberCell[size_t(i)].right) return i;
  return -2;
}

std::string FretLabel(int column) {
  static constexpr int kDashed[] = {2, 4, 6, 8, 11, 13, 14, 16, 18, 23};
  if (std::find(std::begin(kDashed), std::end(kDashed), column) != std::end(kDashed)) return "-";
  return std::to_string(column);
}
