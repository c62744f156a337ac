// A sheet of every music glyph on a staff at several sizes: the developer's
// check of the glyph layer (tools/glyphsheet writes it as PNG) and the
// fixture of the pixel checks of its metrics.
#pragma once
#include <QImage>
#include <QRawFont>

#include <vector>

struct TGlyphSheetRow {
  double pixelSize = 0;
  double staffBottomY = 0;  // image y of the bottom line's centre
  double space = 0;         // line centre to line centre
  double headX = 0;         // left edge of the head standing on a ledger line (middle C)
  double headY = 0;         // its centre
  double headWidth = 0;
  double lineThickness = 0;
};

struct TGlyphSheet {
  QImage image;  // black on white, antialiased
  std::vector<TGlyphSheetRow> rows;
};

// One row per pixel size (each cut to 1..2000): a staff with a treble clef,
// then every role in role order (step-centred roles on the middle line,
// staff-placed roles on the staff), then a filled head on middle C with its
// ledger line. An empty image when the font is not usable.
TGlyphSheet RenderGlyphSheet(const QRawFont& musicFont, const std::vector<double>& pixelSizes);
