// The page-bitmap print plan: the archive chosen among the six, the sheets
// and their members, the rectangles on the page, the margins accepted.
#include <gtest/gtest.h>

#include <map>

#include "content/SongLibrary.h"
#include "mainwindow/BitmapPrint.h"

namespace {

struct ArchiveCase {
  const char* name;
  std::string inRecord;  // letters of the record's flags: b B c (B, B2, B3), p q r (P, P2, P3)
  std::string onDisk;    // the same letters for files that exist
  int set;
  bool answer;           // to string 824
  std::string chosen;    // suffix, "" none
  bool fullPages;
  int asked;
};

TEST(BitmapPrintPlan, ArchiveChoiceOverTheThreeSets) {
  const ArchiveCase cases[] = {
      {"set 1, screen only", "b", "b", 1, true, "B.ZIP", false, 0},
      {"set 1, both: asked, yes", "bp", "bp", 1, true, "P.ZIP", true, 1},
      {"set 1, both: asked, no", "bp", "bp", 1, false, "B.ZIP", false, 1},
      {"set 1, full pages alone: not asked", "p", "p", 1, false, "P.ZIP", true, 0},
      {"set 2 takes P2", "Bq", "Bq", 2, true, "P2.ZIP", true, 1},
      {"set 2 falls back to P", "Bp", "Bp", 2, true, "P.ZIP", true, 0},
      {"set 2, no full pages: B2", "bB", "bB", 2, true, "B2.ZIP", false, 0},
      {"set 2, B2 missing on disk: B", "bB", "b", 2, true, "B.ZIP", false, 0},
      {"set 3, screen 3 only (no B.ZIP or P.ZIP)", "c", "c", 3, true, "B3.ZIP", false, 0},
      {"set 3 declined: no second question for P", "crp", "crp", 3, false, "B3.ZIP", false, 1},
      {"in the record, not on disk", "bp", "", 1, true, "", false, 0},
      {"on disk, not in the record", "", "bp", 1, true, "", false, 0},
      {"set 9 reads as 1", "bB", "bB", 9, true, "B.ZIP", false, 0},
  };
  const std::map<char, std::string> suffix = {{'b', "B.ZIP"}, {'B', "B2.ZIP"}, {'c', "B3.ZIP"},
                                              {'p', "P.ZIP"}, {'q', "P2.ZIP"}, {'r', "P3.ZIP"}};
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSongTypeRecord r;
    auto has = [&](char k) { return uint8_t(c.inRecord.find(k) != std::string::npos); };
    r.ScreenZip1 = has('b'), r.ScreenZip2 = has('B'), r.ScreenZip3 = has('c');
    r.PageZip1 = has('p'), r.PageZip2 = has('q'), r.PageZip3 = has('r');
    EXPECT_EQ(SongHasBitmapArchive(r), !c.inRecord.empty());
    int asked = 0;
    BitmapArchiveChoice choice = FindSongBitmapArchive(
        r, c.set, true,
        [&](std::string_view s) -> std::string {
          for (char k : c.onDisk)
            if (suffix.at(k) == s) return "/data/KD001" + std::string(s);
          return {};
        },
        [&] {
          ++asked;
          return c.answer;
        });
    EXPECT_EQ(choice.path, c.chosen.empty() ? "" : "/data/KD001" + c.chosen);
    EXPECT_EQ(choice.fullPages, c.fullPages);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(BitmapPrintPlan, SheetsAndTheirMembers) {
  EXPECT_EQ(SheetCount(7, false), 4);
  EXPECT_EQ(SheetCount(8, false), 4);
  EXPECT_EQ(SheetCount(7, true), 7);
  EXPECT_EQ(SheetCount(0, false), 0);
  EXPECT_EQ(SheetImages("KD001", 1, 7, false), (std::vector<SheetImage>{{"KD001001.BMP", 1}, {"KD001002.BMP", 2}}));
  EXPECT_EQ(SheetImages("KD001", 4, 7, false), (std::vector<SheetImage>{{"KD001007.BMP", 1}}))
      << "the last sheet holds member 7 in the upper half only";
  EXPECT_EQ(SheetImages("KD001", 3, 7, true), (std::vector<SheetImage>{{"KD001P03.BMP", 0}}));
}

TEST(BitmapPrintPlan, RectanglesFromTheMargins) {
  // Letter at 600 dpi less the 0.25-inch border: 8 x 10.5 inches printable.
  const int w = 4800, h = 6300;
  BitmapMargins quarter;
  EXPECT_EQ(BitmapTargetRect(0, w, h, 600, 600, quarter), (PrintRect{0, 0, w, h})) << "fills the printable area";
  BitmapMargins inch = quarter;
  inch.left = 1.0;
  EXPECT_EQ(BitmapTargetRect(0, w, h, 600, 600, inch), (PrintRect{450, 0, w - 450, h})) << "0.75 inch in";
  BitmapMargins m{1.0, 0.75, 0.5, 1.25};
  EXPECT_EQ(BitmapTargetRect(0, w, h, 600, 600, m), (PrintRect{450, 300, 4800 - 450 - 150, 6300 - 300 - 600}));
  // The halves meet at the middle; the top margin belongs to the upper half.
  EXPECT_EQ(BitmapTargetRect(1, w, h, 600, 600, m), (PrintRect{450, 300, 4200, 3150 - 300}));
  EXPECT_EQ(BitmapTargetRect(2, w, h, 600, 600, m), (PrintRect{450, 3150, 4200, 3150 - 600}));
  // A printer of 600 x 300 dpi: left and right margins in x pixels, top and
  // bottom in y pixels (the printable area is 4800 x 3150).
  const int hy = 3150;
  EXPECT_EQ(BitmapTargetRect(0, w, hy, 600, 300, m), (PrintRect{450, 150, 4800 - 450 - 150, hy - 150 - 300}));
  EXPECT_EQ(BitmapTargetRect(1, w, hy, 600, 300, m), (PrintRect{450, 150, 4200, 1575 - 150}));
  EXPECT_EQ(BitmapTargetRect(2, w, hy, 600, 300, m), (PrintRect{450, 1575, 4200, 1575 - 300}));
}

TEST(BitmapPrintPlan, MarginsOutsideTheirRangeAreNamed) {
  EXPECT_EQ(MarginOutOfRange({}), std::nullopt);
  EXPECT_EQ(MarginOutOfRange({4.0, 4.0, 4.0, 4.0}), std::nullopt);
  EXPECT_EQ(MarginOutOfRange({-1, 0.25, 0.25, 0.25}), "Left");
  EXPECT_EQ(MarginOutOfRange({0.25, 20, 0.25, 0.25}), "Top");
  EXPECT_EQ(MarginOutOfRange({0.25, 0.25, 0.25, -0.01}), "Bottom");
  EXPECT_EQ(MarginOutOfRange({0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(MarginOutOfRange({0.25, 0.25, 1e308 * 10, 0.25}), "Right");
}

}  // namespace
