// The music glyphs of the notation, drawn as paths of Noto Music (QRawFont)
// or composed from its parts.
//
// Each glyph is a role; the byte the drawing code knows it by (its code) is a
// name only and never goes through a text codec. Every path is in pixels at
// the set's size and placed by a reference point, so callers position it the
// same way whatever the font's own origin:
//   x = 0: the left edge of the ink (a head's left side, an accidental's);
//   y = 0: for heads, notes, grace notes, accidentals, dots and the ledger
//          line, the centre of the head's staff step (a line or a space);
//          for the staff, the clefs and the rests, the staff's bottom line.
// (The old drawing put the top of a character cell at the y it was given;
// Qt's glyph origin is the baseline. Neither is used outside this layer.)
//
// Construction reads the font once; a set is immutable afterwards and may be
// read from any thread. Window thread creates it.
#pragma once
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

enum class GlyphRole : uint8_t {
  NoteUpWhole, NoteUpHalf, NoteUpQuarter, NoteUpEighth, NoteUp16, NoteUp32, NoteUp64, NoteUp128,
  NoteDownWhole, NoteDownHalf, NoteDownQuarter, NoteDownEighth, NoteDown16, NoteDown32, NoteDown64, NoteDown128,
  HeadBlack, HeadHollow,
  RestWhole, RestHalf, RestQuarter, RestEighth, Rest16, Rest32, Rest64, Rest128,
  Sharp, Flat, Natural, GraceSharp, GraceFlat, GraceNatural,
  Dot, TrebleClef, BassClef, Staff, GraceUp, GraceDown, Ledger,
  DoubleSharp, GraceDoubleSharp,
  Count
};
inline constexpr int kGlyphRoleCount = int(GlyphRole::Count);

// Where the reference point of a role's path sits.
enum class GlyphAnchor : uint8_t { StepCentre, StaffBottomLine };

struct TGlyphRoleInfo {
  GlyphRole role;
  uint8_t code;         // the drawing code's byte for it
  char32_t codePoint;   // Noto Music character; 0 when composed
  GlyphAnchor anchor;
  const char* name;
};
const TGlyphRoleInfo& GlyphInfo(GlyphRole role);

// Metric ratios of Noto Music, in em (checked against the font by the tests).
inline constexpr double kNotoStaffHeightEm = 1.00;    // the five-line staff glyph
inline constexpr double kNotoBlackHeadWidthEm = 0.30;
inline constexpr double kNotoAscentDescentEm = 1.79;
inline constexpr double kGraceScale = 0.65;           // grace notes and their accidentals
inline constexpr double kLedgerExtensionSpaces = 0.4; // each side of the head

// Role of a note glyph by duration code (1, 2, 4, 8, 16, 32, 64, 65 = 128th;
// 100 filled head, 101 open head) and stem; grace notes take their own.
// nullopt for a code outside the table (nothing is drawn).
std::optional<GlyphRole> NoteRole(int durationCode, bool stemDown, bool grace);
std::optional<GlyphRole> RestRole(int durationCode);
// direction -1 flat, 1 sharp, 2 natural, 3 double sharp.
std::optional<GlyphRole> AccidentalRole(int direction, bool grace);

class NotationGlyphs {
public:
  // The glyphs of `font` (Noto Music) at `pixelSize` (the em; cut to 1..2000).
  // Invalid (valid() false) when the font lacks a character it needs.
  NotationGlyphs(const QRawFont& font, double pixelSize);

  bool valid() const { return valid_; }
  double pixelSize() const { return size_; }
  const QPainterPath& path(GlyphRole role) const { return paths_[size_t(role)]; }
  // The ink's width (the head's width for notes).
  double width(GlyphRole role) const { return paths_[size_t(role)].boundingRect().width(); }

  // Measured from the staff glyph.
  double staffHeight() const { return staffHeight_; }   // outer edges of the staff's lines
  double staffSpace() const { return space_; }          // line centre to line centre
  double lineThickness() const { return line_; }
  double headWidth() const { return headWidth_; }
  double ledgerExtension() const { return ledger_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }

private:
  QPainterPath Glyph(char32_t cp) const;
  void Compose();

  QRawFont font_;
  double size_ = 0;
  bool valid_ = false;
  std::array<QPainterPath, kGlyphRoleCount> paths_{};
  double staffHeight_ = 0, space_ = 0, line_ = 0, headWidth_ = 0, ledger_ = 0, ascent_ = 0, descent_ = 0;
};

// Noto Music through fontconfig (never registered by us). A default QRawFont
// (isValid false) when the face is not installed: fontconfig's substitutes
// do not count. family is for tests of a missing face.
QRawFont FindMusicFont(const QString& family = QStringLiteral("Noto Music"));
