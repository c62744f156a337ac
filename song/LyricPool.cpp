#include "song/LyricPool.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include "shared/StringTable.h"

std::array<TLyricSlot, kLyricSlotCount + 1> LyricPool;
uint16_t LyricHighWater = 0;
// The highest slot stored since the last reset: a reset clears only the slots
// up to it, not the whole pool at every song load.
static uint16_t gStoredHigh = 0;
int16_t LyricsInUse = 0;

namespace {
constexpr std::string_view kPoolFull = "MaxLyricsExceeded";
constexpr std::string_view kTagStart = "[TEXT=";
constexpr int kNoPosition = -32000;

// Freed slots (length -1) as bits, with a summary word of the words that
// hold any: the lowest freed slot is found in a few steps, however full the
// pool is (a file of millions of lyrics asks for one with every lyric).
constexpr int kFreeWords = (kLyricSlotCount + 1 + 63) / 64;
constexpr int kSummaryWords = (kFreeWords + 63) / 64;
std::array<uint64_t, kFreeWords> gFreed{};
std::array<uint64_t, kSummaryWords> gFreedSummary{};

void MarkFreed(uint16_t slot, bool freed) {
  uint64_t& w = gFreed[slot / 64];
  if (freed) w |= uint64_t(1) << (slot % 64);
  else w &= ~(uint64_t(1) << (slot % 64));
  uint64_t bit = uint64_t(1) << ((slot / 64) % 64);
  if (w) gFreedSummary[slot / 64 / 64] |= bit;
  else gFreedSummary[slot / 64 / 64] &= ~bit;
}

// The lowest freed slot, or 0.
uint16_t LowestFreed() {
  for (int i = 0; i < kSummaryWords; ++i) {
    if (!gFreedSummary[i]) continue;
    int word = i * 64 + __builtin_ctzll(gFreedSummary[i]);
    return uint16_t(word * 64 + __builtin_ctzll(gFreed[size_t(word)]));
  }
  return 0;
}

bool InUse(uint16_t slot) { return slot >= 1 && slot <= kLyricSlotCount && LyricPool[slot].text; }

bool Store(uint16_t slot, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), std::numeric_limits<int16_t>::max());
  std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
  if (!copy) return false;
  std::memcpy(copy.get(), text.data(), n);
  copy[n] = '\0';
  LyricPool[slot].text = std::move(copy);
  LyricPool[slot].length = int16_t(n);
  MarkFreed(slot, false);
  return true;
}

// Shift-JIS lead bytes; only language 10 is double-byte.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Position of the first '=' or ']' (or only `delims`), skipping the second
// byte of double-byte characters; npos when none.
size_t FindDelimiter(std::string_view s, std::string_view delims = "=]") {
  bool dbcs = LanguageIndex == 10;
  for (size_t i = 0; i < s.size(); ++i) {
    if (dbcs && IsLeadByte(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    if (delims.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

// A whole field as an integer: optional sign and digits only, else 0.
int FieldValue(std::string_view f) {
  size_t i = 0;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  if (i == f.size()) return 0;
  long v = 0;
  for (; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return 0;
    v = std::min(v * 10 + (f[i] - '0'), 1000000L);
  }
  return int(negative ? -v : v);
}

// Takes the next field off the working text: up to the next delimiter, which
// goes too. An empty field empties the working text; no delimiter takes all.
int ReadTagNumber(std::string_view& work) {
  size_t d = FindDelimiter(work);
  if (d == 0) {
    work = {};
    return 0;
  }
  std::string_view field = work.substr(0, d);
  work = d == std::string_view::npos ? std::string_view{} : work.substr(d + 1);
  return FieldValue(field);
}

bool StartsWithTag(std::string_view s) {
  if (s.size() < kTagStart.size()) return false;
  for (size_t i = 0; i < kTagStart.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != kTagStart[i]) return false;
  return true;
}

std::string_view Stored(uint16_t slot) { return InUse(slot) ? std::string_view(LyricPool[slot].text.get(), size_t(LyricPool[slot].length)) : std::string_view{}; }
}  // namespace

uint16_t AddLyric(std::string& text) {
  if (text.size() > kMaxLyricLength) text.resize(kMaxLyricLength);
  uint16_t slot = 0;
  if (LyricHighWater < kLyricSlotCount) {
    slot = uint16_t(LyricHighWater + 1);
  } else {
    slot = LowestFreed();
  }
  if (slot == 0 || !Store(slot, text)) return 0;
  LyricHighWater = std::max(LyricHighWater, slot);
  gStoredHigh = std::max(gStoredHigh, slot);
  ++LyricsInUse;
  return slot;
}

std::string_view GetLyricText(uint16_t slot) {
  if (slot == 0) return kPoolFull;
  return Stored(slot);
}

void FreeLyric(uint16_t slot) {
  if (!InUse(slot)) return;
  LyricPool[slot].text.reset();
  LyricPool[slot].length = -1;
  MarkFreed(slot, true);
  if (--LyricsInUse <= 0) {
    LyricsInUse = 0;
    LyricHighWater = 0;  // a new song numbers its texts from slot 1 again
  }
}

void ReplaceLyricText(uint16_t slot, std::string_view text) {
  if (!InUse(slot)) return;
  std::string copy(text);  // text may point into the slot itself
  LyricPool[slot].text.reset();
  if (!Store(slot, copy)) {
    // Out of memory: the slot is left without a text, as a freed one.
    LyricPool[slot].length = -1;
    MarkFreed(slot, true);
    if (--LyricsInUse <= 0) LyricsInUse = 0;
  }
}

int GetTextTagMode(uint16_t slot) {
  std::string_view work = Stored(slot);
  if (!StartsWithTag(work)) return -1;
  work.remove_prefix(kTagStart.size());
  return ReadTagNumber(work);
}

bool HasTextTag(uint16_t slot) { return GetTextTagMode(slot) != -1; }

int GetTextTagPosition(uint16_t slot) {
  std::string_view work = Stored(slot);
  if (!StartsWithTag(work)) return kNoPosition;
  work.remove_prefix(kTagStart.size());
  if (ReadTagNumber(work) >= 3) return kNoPosition;
  ReadTagNumber(work);
  return ReadTagNumber(work);
}

std::string GetLyricDisplayText(uint16_t slot) {
  std::string_view text = Stored(slot);
  if (text.empty() || !StartsWithTag(text)) return std::string(text);
  size_t close = FindDelimiter(text, "]");
  size_t behind = close == std::string_view::npos ? 0 : text.size() - close - 1;
  std::string_view work = text.substr(kTagStart.size());
  int mode = ReadTagNumber(work);
  ReadTagNumber(work);
  ReadTagNumber(work);
  while (work.size() > behind) {
    size_t d = FindDelimiter(work);
    if (d == std::string_view::npos) break;
    work.remove_prefix(d + 1);
  }
  if (mode >= 3) return {};
  bool printable = std::any_of(work.begin(), work.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  return printable ? std::string(work) : std::string();
}

void ResetLyricPool() {
  for (size_t i = 0; i <= gStoredHigh; ++i) {
    LyricPool[i].text.reset();
    LyricPool[i].length = 0;
  }
  gStoredHigh = 0;
  LyricHighWater = 0;
  LyricsInUse = 0;
  gFreed.fill(0);
  gFreedSummary.fill(0);
}
