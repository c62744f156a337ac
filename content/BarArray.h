// The song's bar array (".BRY"): for every bar the sample position where it
// starts in the song's audio (44,100 samples per second), the page bitmap it
// stands on (from 0), its rectangle on that page in page-bitmap pixels, and
// a short text; a text ending in "*" starts a section.
//
// File, little-endian: a 16-byte header (bytes 0..3 and 8..13 are kept as
// read and written back unchanged; 4..7 the record count n, int32; 14..15 the
// page count, int16), then n records of 50 bytes: sample position int32,
// second value int32 (not interpreted), page int16, Left, Top, Right, Bottom
// int16, text (a length byte and up to 31 bytes).
//
// Bar texts are the file's bytes (the content set's code page); display code
// converts them with ContentTextToUtf8.
//
// The bar array belongs to the current song (module globals below, window
// thread only). Bars are numbered from 1: bar i is BarArray[i - 1]. Only the
// usable bars 1..BarCount take part in playback, the page follower and the
// sections.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMaxBars = 1310;
inline constexpr int kBarFileRecordSize = 50;
inline constexpr int kBarHeaderSize = 16;
inline constexpr int kMaxBarTextLength = 31;

// Ids of the bar array's own texts (resources/strings/pages.txt).
inline constexpr uint16_t kStrBarCountNegative = 9750;
inline constexpr uint16_t kStrBarFileShort = 9751;

struct TBarArrayHeader {
  std::array<uint8_t, kBarHeaderSize> bytes{};  // as last read; n and the page count kept in step

  int32_t Count() const;
  void SetCount(int32_t n);
  int16_t PageCount() const;
  void SetPageCount(int16_t pages);
};

struct TBarRecord {
  int32_t SamplePosition = 0;  // sample frame at 44.1 kHz where the bar starts
  int32_t SecondValue = 0;     // not interpreted; kept for the file
  int16_t Page = 0;            // page bitmap, from 0
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // pixels on the page bitmap
  std::string Text;            // at most 31 bytes
  bool operator==(const TBarRecord&) const = default;
};

// ---- the current song's bar array ----
extern TBarArrayHeader BarArrayHeader;
extern std::vector<TBarRecord> BarArray;   // n records, n == BarArrayHeader.Count()
extern int16_t BarCount;                   // usable bars (CountValidBars)
extern std::array<int32_t, kMaxBars> SectionBars;  // 1-based bar numbers, ascending
extern int32_t SectionCount;

// Empty bar array, header zero, no bars, no sections.
void ResetBarArrayState();

// Replaces the bar array by the file's. False (empty bar array) when the file
// cannot be opened, its header cannot be read, or n is 0 or negative (the
// negative count shows a message). n above 1310 shows string 224 "1310"
// string 225 and reads the first 1310 bars. A file shorter than its header
// says leaves the missing records zero (so they are not usable) and shows a
// message. Text lengths above 31 are clamped. Calls CountValidBars and
// CollectSections(developerMode). True when a bar array is present.
bool ReadBarArrayFile(const std::string& path, bool developerMode);
// Reads from bytes already in memory (the file reader and the fuzz target).
bool ReadBarArrayBytes(const uint8_t* data, size_t size, bool developerMode);

// Writes the current bar array atomically (header as held, records narrowed
// to 50 bytes: rectangle to int16 with clamping, text to 31 bytes). False when
// there is no bar array or the file cannot be written.
bool WriteBarArrayFile(const std::string& path);
// The file's bytes for the current bar array (empty when there is none).
std::vector<uint8_t> BarArrayFileBytes();

// BarCount := 0 for no records; else bar 1, then every following bar while
// its sample position is not 0 and not below the previous bar's.
void CountValidBars();
// SectionBars/SectionCount from the usable bars whose text ends in "*"
// (the "*" is removed unless developerMode); the header's page count becomes
// the last usable bar's page + 1 (unchanged without usable bars).
void CollectSections(bool developerMode);
// Reallocates BarArray to m records (0..1310, others are clamped), keeping the
// first min(m, n); the header count follows; CountValidBars. Sections are not
// collected again. Returns false when memory ran out (string 232 shown, nothing changed).
bool ResizeBarArray(int32_t m);

// ---- lookups over the usable bars 1..BarCount ----
// The first bar on `shownPage`; fallback when none.
int FirstBarOfShownPage(int shownPage, int fallback);
// The last bar on `shownPage` (its next bar is on another page, or it is the
// last usable bar); fallback when none.
int LastBarOfShownPage(int shownPage, int fallback);
// The sample position of the bar after the page's last bar; waveDataSize (the
// song wave's data size in bytes, converted by the caller) when the page's
// last bar is the last usable bar or the page has no bar.
int64_t ShownPageEndPosition(int shownPage, int64_t waveDataSize);
// The bar whose start is nearest to the sample position (the first of equal
// distances); 1 when there are no bars.
int NearestBar(int64_t samplePosition);
// The "current bar" rule every caller uses: the first bar i in 1..BarCount-1
// whose successor starts after the position, else BarCount; 0 without usable
// bars. A position before bar 1's start gives bar 1.
int BarAtPosition(int64_t samplePosition);
