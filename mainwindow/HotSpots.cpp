/*
 * Scales the shown page's buttons to window coordinates, finds the line between the upper and
 * lower half page, and names the glyph for a button type; no state is kept between calls.
 */
#include "mainwindow/HotSpots.h"

#include "song/Rounding.h"

std::vector<HotSpotPlacement> PlaceHotSpots(const PageButtonTable& buttons, int shownPage, const HotSpotArea& area) {
  std::vector<HotSpotPlacement> out;
  if (shownPage < 0) return out;
  // A tool bar of 40 and a free height of 600 put this limit at 625.
  const int lowest = area.toolbarHeight + area.freeHeight - 15;
  for (int i = 0; i < buttons.Count(); ++i) {
    const TButtonRecord& b = buttons.At(i);
    if (b.Page < shownPage) continue;
    // Stopping here relies on the table being sorted by page; a button stored after one of a later
    // page would be missed.
    if (b.Page > shownPage) break;
    if (static_cast<int>(out.size()) == kMaxHotSpots) break;
    HotSpotPlacement p;
    p.buttonIndex = i;
    p.tag = i + 1;
    p.type = b.Type;
    p.x = ScalePageX(b.Left, area.size) + area.pageOriginX;
    p.y = ScalePageY(b.Top, area.size) + area.pageOriginY;
    if (p.y > lowest) p.y = lowest;
    out.push_back(p);
  }
  return out;
}

int HalfPageLine(const PageDisplaySize& size, int pageOriginY) {
  return static_cast<int>(RoundEven(size.pageHeight / 2.0L)) + pageOriginY - 10;
}

const char* HotSpotGlyphName(int type) {
  static const char* const names[] = {"TEXTBITMAP", "AUDIOBITMAP", "VIDEOBITMAP", "MIDIBITMAP", "HTMLBITMAP",
                                      "NOTEBITMAP", "COMMANDBITMAP", "COMMANDBITMAP", ""};
  if (type < 0 || type > 8) return "";
  return names[type];
}
