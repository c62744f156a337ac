// The canvas a line of notation is drawn into first: it keeps every
// operation and turns each into a placement record (its kind from the tag,
// its ink box from the glyph layer and the text faces, its column), so that
// ResolveMarks (NotePlacement.h) can move accidentals, rests, tuplet
// brackets and bar numbers apart. Replay then paints the operations, each
// moved as its record says, onto the real canvas: the painting places
// nothing.
//
// A note glyph that carries its stem and flag gives two records: its head,
// and the stem with the flag. Window thread only.
#pragma once
#include <QFontMetrics>

#include <array>
#include <optional>
#include <vector>

#include "notation/NotePlacement.h"
#include "notation/ui/StaffCanvas.h"

struct TNotationFonts;

class TMarkCanvas : public IStaffCanvas {
public:
  explicit TMarkCanvas(const TNotationFonts& fonts) : fonts_(fonts) {}
  void Add(const TDrawOp& op) override;
  void Clear();
  // Moves the movable records apart.
  void Resolve(const TPlacementRules& rules);
  // Paints every operation in the order it came, moved by its record.
  void Replay(IStaffCanvas& to) const;

  const std::vector<TDrawOp>& ops() const { return ops_; }
  const TLineMarks& marks() const { return marks_; }
  TLineMarks& marks() { return marks_; }
  // The ink box of an operation (empty for clips and what has no ink).
  TBox BoxOf(const TDrawOp& op) const;

private:
  const QFontMetrics& Metrics(TTextFace face) const;

  const TNotationFonts& fonts_;
  std::vector<TDrawOp> ops_;
  TLineMarks marks_;
  std::vector<uint32_t> opOfMark_;
  // The record whose move an operation takes (-1: it stays).
  std::vector<int32_t> moverOfOp_;
  mutable std::array<std::optional<QFontMetrics>, 16> metrics_;
};

// The ink box of a glyph drawn at (x, y); of a note glyph's head alone (the
// glyph's box for other glyphs). What the line's records hold, for a drawing
// that measures its ink before it draws.
TBox GlyphInk(const TNotationFonts& fonts, GlyphRole role, int x, int y, double scale = 1);
TBox NoteHeadInk(const TNotationFonts& fonts, GlyphRole role, int x, int y, double scale = 1);
// A record's kind by the operation's tag and kind.
TPlaceKind PlaceKindOf(const TDrawOp& op);
// The placement rules for a staff of these metrics.
struct TNotationMetrics;
TPlacementRules PlacementRulesFor(const TNotationMetrics& m);
