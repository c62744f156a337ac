// Printing a song's page bitmaps, as plain decisions: which archive, how many
// sheets, which members go on a sheet, the margins and where each bitmap is
// stretched on the printed page. The printing itself (QPrinter) is in
// mainwindow/ui/BitmapPrinting.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSongTypeRecord;

inline constexpr uint16_t kStrNoBitmaps = 819;       // "Song has no bitmaps to print."
inline constexpr uint16_t kStrZipReadError = 820;    // "Error Reading Zip File"
inline constexpr uint16_t kStrZipEmpty = 821;        // "Zip File doesn't appear to contain any files"
inline constexpr uint16_t kStrUseFullPages = 824;    // "Use full page (high resolution) bitmaps ...?"
inline constexpr uint16_t kStrUnzipError = 832;      // "Error Unzipping Bitmap. ..."
inline constexpr uint16_t kStrPrintJob = 470;        // "Notation"
inline constexpr uint16_t kStrPrinting = 504;        // "Printing"
inline constexpr uint16_t kStrOnThe = 505;           // "on the"

// The printer's own unprintable border, in inches: margins are measured from
// the paper's edge, the printable area starts this far in.
inline constexpr double kPrinterBorderInches = 0.25;
// Margins accepted by the options (inches, from the paper's edge): larger
// ones would leave no room on a letter or A4 sheet and draw the image mirrored.
inline constexpr double kMinMarginInches = 0.0;
inline constexpr double kMaxMarginInches = 4.0;

struct BitmapMargins {
  double left = 0.25, top = 0.25, right = 0.25, bottom = 0.25;
  bool operator==(const BitmapMargins&) const = default;
};
// Kept while the program runs.
extern BitmapMargins BitmapPrintMargins;
void ResetBitmapPrintState();

// True when the song's record names any page archive (screen or full pages, any set).
bool SongHasBitmapArchive(const TSongTypeRecord& record);

struct BitmapArchiveChoice {
  std::string path;        // "" when none was found
  bool fullPages = false;  // members are full pages ("P" archives)
};
// The archive to print from. `fileOf(suffix)` gives the full name of the
// song's file with that suffix ("P2.ZIP" ...) when it exists, else "".
// `askFullPages` asks string 824 (only when the same set also has screen
// pages); a No ends the search for full pages. The set is 1..3 (others read as 1).
BitmapArchiveChoice FindSongBitmapArchive(const TSongTypeRecord& record, int preferredSet, bool fullPagesWanted,
                                          const std::function<std::string(std::string_view suffix)>& fileOf,
                                          const std::function<bool()>& askFullPages);

// Sheets of an archive of `members` members: one per member for full pages,
// two screen pages a sheet otherwise (the last may hold one).
int SheetCount(int members, bool fullPages);

// One bitmap of a sheet: the member's stored name and where it goes
// (0 the whole page, 1 the upper half, 2 the lower half).
struct SheetImage {
  std::string member;
  int mode = 0;
  bool operator==(const SheetImage&) const = default;
};
// What sheet `sheet` (1-based) prints. `base` is the song's base name.
std::vector<SheetImage> SheetImages(const std::string& base, int sheet, int members, bool fullPages);

// The rectangle, in printer pixels of the printable area (pageWidth x
// pageHeight at dpiX, dpiY), that a bitmap of `mode` is stretched into.
struct PrintRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PrintRect&) const = default;
};
PrintRect BitmapTargetRect(int mode, int pageWidth, int pageHeight, double dpiX, double dpiY,
                           const BitmapMargins& margins);

// The first margin outside kMinMarginInches..kMaxMarginInches, as its name
// ("Left" ...), or nothing when all are in range.
std::optional<std::string> MarginOutOfRange(const BitmapMargins& margins);
