/*
 * Composes every size before painting, because the image needs the widest row and the sum of the
 * row heights first. A second pass then draws each size as one row and stores where it put the
 * staff and the middle C head, so that a check can compare pixels with the metrics. Rows follow
 * the order of the sizes given, and one unusable size empties the whole sheet.
 */
#include "notation/ui/GlyphSheet.h"

#include <QPainter>

#include <algorithm>

#include "notation/ui/NotationGlyphs.h"

TGlyphSheet RenderGlyphSheet(const QRawFont& musicFont, const std::vector<double>& pixelSizes) {
  TGlyphSheet sheet;
  std::vector<NotationGlyphs> sets;
  double width = 0, height = 0;
  for (double size : pixelSizes) {
    sets.emplace_back(musicFont, size);
    if (!sets.back().valid()) return {};
    const NotationGlyphs& g = sets.back();
    double w = g.pixelSize();  // margin
    for (int r = 0; r < kGlyphRoleCount; ++r) w += g.width(GlyphRole(r)) + g.staffSpace();
    // The three extra ems leave room for the last head and its ledger line.
    width = std::max(width, w + 3 * g.pixelSize());
    height += 3.2 * g.pixelSize();
  }
  sheet.image = QImage(int(width) + 1, int(height) + 1, QImage::Format_RGB32);
  sheet.image.fill(Qt::white);
  QPainter p(&sheet.image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);

  double top = 0;
  for (const NotationGlyphs& g : sets) {
    const double em = g.pixelSize();
    TGlyphSheetRow row;
    row.pixelSize = em;
    row.space = g.staffSpace();
    row.lineThickness = g.lineThickness();
    row.headWidth = g.headWidth();
    row.staffBottomY = top + 2.0 * em;
    // The third of the five lines, two spaces up: a bottom line at 200 with spaces of 10 gives
    // 180.
    const double middle = row.staffBottomY - 2 * row.space;
    // The staff, tiled across the row.
    const double staffWidth = g.width(GlyphRole::Staff);
    // Copies overlap by one pixel so that their antialiased ends show no seam.
    for (double x = 0; x < width; x += staffWidth - 1) p.drawPath(g.path(GlyphRole::Staff).translated(x, row.staffBottomY));
    double x = 0.2 * em;
    for (int r = 0; r < kGlyphRoleCount; ++r) {
      const GlyphRole role = GlyphRole(r);
      if (role == GlyphRole::Staff) continue;
      const double y = GlyphInfo(role).anchor == GlyphAnchor::StaffBottomLine ? row.staffBottomY : middle;
      p.drawPath(g.path(role).translated(x, y));
      x += g.width(role) + g.staffSpace();
    }
    // Middle C: two steps (one space) below the bottom line, on a ledger line.
    x += g.staffSpace();
    row.headX = x;
    row.headY = row.staffBottomY + row.space;
    p.drawPath(g.path(GlyphRole::Ledger).translated(x - g.ledgerExtension(), row.headY));
    p.drawPath(g.path(GlyphRole::HeadBlack).translated(x, row.headY));
    sheet.rows.push_back(row);
    top += 3.2 * em;
  }
  return sheet;
}
