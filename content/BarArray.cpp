/*
 * Holds a song's bars in global state, converts them from and to a little-endian file of one
 * header and fixed-size records, and finds bars by page or sample position. A load clears the old
 * bars, widens the records, counts the valid ones and then collects the sections, which relies on
 * that count. The lookups see only the first BarCount bars, so CountValidBars has to run again
 * after positions or the array change. Bar numbers start at 1, while the vector starts at 0.
 */
#include "content/BarArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

#include "content/LittleEndian.h"
#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

TBarArrayHeader BarArrayHeader;
std::vector<TBarRecord> BarArray;
int16_t BarCount = 0;
std::array<int32_t, kMaxBars> SectionBars{};
int32_t SectionCount = 0;

// The header is kept as raw bytes and only the count and page count are edited in place, so its
// other bytes pass unchanged from a loaded file to a saved one.
int32_t TBarArrayHeader::Count() const { return GetLe32(bytes.data() + 4); }
void TBarArrayHeader::SetCount(int32_t n) { PutLe32(bytes.data() + 4, n); }
int16_t TBarArrayHeader::PageCount() const { return GetLe16(bytes.data() + 14); }
void TBarArrayHeader::SetPageCount(int16_t pages) { PutLe16(bytes.data() + 14, pages); }

void ResetBarArrayState() {
  BarArrayHeader = {};
  BarArray.clear();
  BarCount = 0;
  SectionBars.fill(0);
  SectionCount = 0;
}

namespace {

// Runs at the start of a load, so a load that fails leaves no bars of the previous song. Entries
// left in SectionBars lie beyond the zeroed SectionCount.
void ClearBars() {
  BarArray.clear();
  BarArray.shrink_to_fit();
  BarArrayHeader.SetCount(0);
  BarCount = 0;
  SectionCount = 0;
}

TBarRecord WidenRecord(const uint8_t* p) {
  TBarRecord r;
  r.SamplePosition = GetLe32(p);
  r.SecondValue = GetLe32(p + 4);
  r.Page = GetLe16(p + 8);
  r.Left = GetLe16(p + 10);
  r.Top = GetLe16(p + 12);
  r.Right = GetLe16(p + 14);
  r.Bottom = GetLe16(p + 16);
  // Byte 18 holds the text length. The cap keeps an oversized length from reading beyond the text
  // field.
  size_t length = std::min<size_t>(p[18], kMaxBarTextLength);
  r.Text.assign(reinterpret_cast<const char*>(p + 19), length);
  return r;
}

// The rectangle is wider in memory than in the file. Clamping stores 40000 as 32767, where a plain
// cast would wrap to -25536.
int16_t ClampToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

void NarrowRecord(const TBarRecord& r, uint8_t* p) {
  // Zeroing first leaves no stray bytes behind a short text.
  std::fill(p, p + kBarFileRecordSize, uint8_t{0});
  PutLe32(p, r.SamplePosition);
  PutLe32(p + 4, r.SecondValue);
  PutLe16(p + 8, r.Page);
  PutLe16(p + 10, ClampToInt16(r.Left));
  PutLe16(p + 12, ClampToInt16(r.Top));
  PutLe16(p + 14, ClampToInt16(r.Right));
  PutLe16(p + 16, ClampToInt16(r.Bottom));
  size_t length = std::min<size_t>(r.Text.size(), kMaxBarTextLength);
  p[18] = static_cast<uint8_t>(length);
  std::copy_n(r.Text.data(), length, p + 19);
}

}  // namespace

bool ReadBarArrayBytes(const uint8_t* data, size_t size, bool developerMode) {
  ClearBars();
  if (size < kBarHeaderSize) return false;
  TBarArrayHeader header;
  std::copy_n(data, kBarHeaderSize, header.bytes.begin());
  int32_t n = header.Count();
  if (n == 0) return false;
  if (n < 0) {
    ShowErrorText(LoadStringById(kStrBarCountNegative));
    return false;
  }
  // Too many bars is not fatal: the message is shown and the first kMaxBars are loaded.
  if (n > kMaxBars) {
    ShowErrorText(LoadStringById(224) + " " + std::to_string(kMaxBars) + " " + LoadStringById(225));
    n = kMaxBars;
  }
  std::vector<TBarRecord> bars;
  try {
    bars.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;  // the bar array stays empty
  }
  // The division drops a record cut off at the end of the file. Bars the file is too short for
  // stay default-constructed, and the load still succeeds after a message.
  size_t available = (size - kBarHeaderSize) / kBarFileRecordSize;
  size_t whole = std::min<size_t>(available, static_cast<size_t>(n));
  for (size_t i = 0; i < whole; ++i) bars[i] = WidenRecord(data + kBarHeaderSize + i * kBarFileRecordSize);
  if (whole < static_cast<size_t>(n)) ShowErrorText(LoadStringById(kStrBarFileShort));

  // The count may have been capped above. The globals are set only now, after the allocation that
  // can fail.
  header.SetCount(n);
  BarArrayHeader = header;
  BarArray = std::move(bars);
  CountValidBars();
  CollectSections(developerMode);
  return true;
}

bool ReadBarArrayFile(const std::string& path, bool developerMode) {
  ClearBars();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // At most the header and 1310 records are ever used: read no more.
  constexpr size_t kLimit = kBarHeaderSize + size_t{kMaxBars} * kBarFileRecordSize;
  std::vector<uint8_t> bytes(kLimit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kLimit));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ReadBarArrayBytes(bytes.data(), bytes.size(), developerMode);
}

// Saves every bar in the vector, including those after the valid run. No bars give no bytes, which
// makes WriteBarArrayFile return false before it touches the file.
std::vector<uint8_t> BarArrayFileBytes() {
  if (BarArray.empty()) return {};
  std::vector<uint8_t> out(kBarHeaderSize + BarArray.size() * kBarFileRecordSize);
  TBarArrayHeader header = BarArrayHeader;
  header.SetCount(static_cast<int32_t>(BarArray.size()));
  std::copy(header.bytes.begin(), header.bytes.end(), out.begin());
  for (size_t i = 0; i < BarArray.size(); ++i) NarrowRecord(BarArray[i], out.data() + kBarHeaderSize + i * kBarFileRecordSize);
  return out;
}

bool WriteBarArrayFile(const std::string& path) {
  std::vector<uint8_t> bytes = BarArrayFileBytes();
  if (bytes.empty()) return false;
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// The valid run ends before the first later bar whose position is 0 or smaller than its
// predecessor's. Positions 1000, 5000, 5000, 3000 give 3, since equal ones pass. The first bar
// counts whatever its position.
void CountValidBars() {
  BarCount = 0;
  if (BarArray.empty()) return;
  int count = 1;
  while (count < static_cast<int>(BarArray.size())) {
    const TBarRecord& bar = BarArray[static_cast<size_t>(count)];
    if (bar.SamplePosition == 0 || bar.SamplePosition < BarArray[static_cast<size_t>(count - 1)].SamplePosition) break;
    ++count;
  }
  BarCount = static_cast<int16_t>(count);
}

// A trailing '*' marks the start of a section. Outside developer mode it is removed, so "Verse*"
// becomes "Verse" and a second run would no longer find that section.
void CollectSections(bool developerMode) {
  SectionBars.fill(0);
  SectionCount = 0;
  // Each pass overwrites the page count, so the last valid bar decides it: a Page of 3 there gives
  // 4 pages.
  for (int i = 1; i <= BarCount; ++i) {
    TBarRecord& bar = BarArray[static_cast<size_t>(i - 1)];
    if (!bar.Text.empty() && bar.Text.back() == '*') {
      SectionBars[static_cast<size_t>(SectionCount++)] = i;
      if (!developerMode) bar.Text.pop_back();
    }
    // A bar on the last page a 16-bit number can name still counts as one page.
    BarArrayHeader.SetPageCount(static_cast<int16_t>(std::min<int>(bar.Page + 1, INT16_MAX)));
  }
}

bool ResizeBarArray(int32_t m) {
  m = std::clamp<int32_t>(m, 0, kMaxBars);
  try {
    // The copy is completed before it replaces the array, so a failed allocation leaves the old
    // bars in place. Growing adds default bars, shrinking drops the last ones.
    std::vector<TBarRecord> bars(static_cast<size_t>(m));
    std::copy_n(BarArray.begin(), std::min<size_t>(BarArray.size(), bars.size()), bars.begin());
    BarArray = std::move(bars);
  } catch (const std::bad_alloc&) {
    ShowErrorBox(LoadStringById(232));
    return false;
  }
  BarArrayHeader.SetCount(m);
  CountValidBars();
  return true;
}

namespace {
const TBarRecord& Bar(int i) { return BarArray[static_cast<size_t>(i - 1)]; }
}  // namespace

int FirstBarOfShownPage(int shownPage, int fallback) {
  for (int i = 1; i <= BarCount; ++i)
    if (Bar(i).Page == shownPage) return i;
  return fallback;
}

// Returns the end of the page's first unbroken run: for pages 0, 0, 1, 0, page 0 gives bar 2. The
// test for the last bar must come first, as it guards Bar(i + 1).
int LastBarOfShownPage(int shownPage, int fallback) {
  for (int i = 1; i <= BarCount; ++i)
    if (Bar(i).Page == shownPage && (i == BarCount || Bar(i + 1).Page != shownPage)) return i;
  return fallback;
}

int64_t ShownPageEndPosition(int shownPage, int64_t waveDataSize) {
  // Bars start at 1, so 0 can stand for a page without bars. Such a page, like the last one, ends
  // where the wave data ends.
  int last = LastBarOfShownPage(shownPage, 0);
  if (last == 0 || last == BarCount) return waveDataSize;
  return Bar(last + 1).SamplePosition;
}

// The strict comparison lets the earlier bar win a tie: with bars at 1000 and 2000, position 1500
// gives bar 1. Without bars the result is still 1.
int NearestBar(int64_t samplePosition) {
  int best = 1;
  int64_t bestDistance = -1;
  for (int i = 1; i <= BarCount; ++i) {
    int64_t d = std::llabs(samplePosition - Bar(i).SamplePosition);
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// A bar lasts until the next one's position: with bars at 1000 and 2000, 1999 gives bar 1 and 2000
// gives bar 2. A position before the first bar also gives 1; only an empty array gives 0.
int BarAtPosition(int64_t samplePosition) {
  if (BarCount <= 0) return 0;
  for (int i = 1; i < BarCount; ++i)
    if (samplePosition < Bar(i + 1).SamplePosition) return i;
  return BarCount;
}
