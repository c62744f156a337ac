/*
 * Works out what to print for a song's page bitmaps and leaves the drawing to the caller.
 * FindSongBitmapArchive picks an archive from the record's flags, the files on disk and the user's
 * answer; its fullPages result is the layout flag that SheetCount and SheetImages take. Each
 * SheetImage carries a mode, which BitmapTargetRect turns into a rectangle. The margins in
 * BitmapPrintMargins are the only state kept here.
 */
#include "mainwindow/BitmapPrint.h"

#include <cmath>
#include <cstdio>

#include "content/SongLibrary.h"
#include "shared/Rounding.h"

BitmapMargins BitmapPrintMargins;

void ResetBitmapPrintState() { BitmapPrintMargins = BitmapMargins{}; }

bool SongHasBitmapArchive(const TSongTypeRecord& r) {
  return r.ScreenZip1 || r.PageZip1 || r.ScreenZip2 || r.PageZip2 || r.ScreenZip3 || r.PageZip3;
}

BitmapArchiveChoice FindSongBitmapArchive(const TSongTypeRecord& r, int set, bool fullPagesWanted,
                                          const std::function<std::string(std::string_view)>& fileOf,
                                          const std::function<bool()>& askFullPages) {
  if (set < 1 || set > 3) set = 1;
  // Slot 0 is filler so that the set number indexes all four arrays directly.
  const uint8_t screen[4] = {0, r.ScreenZip1, r.ScreenZip2, r.ScreenZip3};
  const uint8_t pages[4] = {0, r.PageZip1, r.PageZip2, r.PageZip3};
  const char* screenName[4] = {"", "B.ZIP", "B2.ZIP", "B3.ZIP"};
  const char* pageName[4] = {"", "P.ZIP", "P2.ZIP", "P3.ZIP"};

  BitmapArchiveChoice choice;
  bool declined = false;
  // A full-page archive of set s: in the record, on disk, and wanted over the
  // same set's screen pages.
  auto fullPage = [&](int s) {
    // One No covers both tries: without this flag a refusal for set 3 would bring the same
    // question again for set 1.
    if (declined || !pages[s]) return false;
    std::string path = fileOf(pageName[s]);
    if (path.empty()) return false;
    // The question comes after the file was found, so the user is not asked about an archive that
    // isn't there.
    if (screen[s] && askFullPages && !askFullPages()) {
      declined = true;
      return false;
    }
    choice = {path, true};
    return true;
  };
  auto screenPage = [&](int s) {
    if (!screen[s]) return false;
    std::string path = fileOf(screenName[s]);
    if (path.empty()) return false;
    choice = {path, false};
    return true;
  };
  // For set 3 with full pages wanted the order is P3.ZIP, P.ZIP, B3.ZIP, B.ZIP.
  if (fullPagesWanted && (fullPage(set) || (set != 1 && fullPage(1)))) return choice;
  if (screenPage(set) || (set != 1 && screenPage(1))) return choice;
  return {};
}

int SheetCount(int members, bool fullPages) {
  if (members <= 0) return 0;
  return fullPages ? members : (members + 1) / 2;
}

std::vector<SheetImage> SheetImages(const std::string& base, int sheet, int members, bool fullPages) {
  char number[16];
  if (fullPages) {
    std::snprintf(number, sizeof number, "P%02d", sheet);
    return {{base + number + ".BMP", 0}};
  }
  std::vector<SheetImage> images;
  // Sheet 3 of 5 screen pages starts at member 2 x 3 - 1 = 5; member 6 does not exist, so the
  // lower half stays empty.
  const int first = 2 * sheet - 1;
  std::snprintf(number, sizeof number, "%03d", first);
  images.push_back({base + number + ".BMP", 1});
  if (2 * sheet <= members) {
    std::snprintf(number, sizeof number, "%03d", 2 * sheet);
    images.push_back({base + number + ".BMP", 2});
  }
  return images;
}

PrintRect BitmapTargetRect(int mode, int pageWidth, int pageHeight, double dpiX, double dpiY,
                           const BitmapMargins& m) {
  // Coordinates start at the printable area, so the border comes off each margin: 0.75 inch at 300
  // dpi gives 150 pixels, and a margin of 0 gives -75.
  const int x0 = int(RoundEven(dpiX * (m.left - kPrinterBorderInches)));
  const int y0 = int(RoundEven(dpiY * (m.top - kPrinterBorderInches)));
  const int rm = int(RoundEven(dpiX * (m.right - kPrinterBorderInches)));
  const int bm = int(RoundEven(dpiY * (m.bottom - kPrinterBorderInches)));
  const int half = int(RoundEven(pageHeight / 2.0));
  const int width = pageWidth - x0 - rm;
  switch (mode) {
    case 1: return {x0, y0, width, half - y0};  // the top margin is part of the upper half
    case 2: return {x0, half, width, half - bm};
    default: return {x0, y0, width, pageHeight - y0 - bm};
  }
}

std::optional<std::string> MarginOutOfRange(const BitmapMargins& m) {
  const std::pair<const char*, double> all[] = {{"Top", m.top}, {"Bottom", m.bottom}, {"Left", m.left}, {"Right", m.right}};
  // The test is negated so that a NaN margin, which fails both comparisons, is reported too.
  for (auto [name, value] : all)
    if (!(value >= kMinMarginInches && value <= kMaxMarginInches)) return std::string(name);
  return std::nullopt;
}
