/*
 * Provides zeroed memory blocks, text and number formatting, scroll arithmetic, a blocking wait
 * and walks over double-byte text. The helpers are mostly independent; the double-byte ones all
 * rest on IsLeadByte, whose answer depends on the global LanguageIndex. Those walks must start at
 * the beginning of a text, because a byte alone does not show whether it leads or trails.
 */
#include "shared/CommonHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/ui/Clock.h"
#include "shared/Rounding.h"
#include "shared/StringTable.h"

// At least one byte is requested, since calloc may return nullptr for size 0 and that would look
// like running out of memory.
void* AllocZeroed(size_t size) { return std::calloc(std::max<size_t>(size, 1), 1); }
void FreeZeroed(void* block) { std::free(block); }

ZeroedBlock AllocZeroedBlock(size_t size) { return ZeroedBlock(static_cast<uint8_t*>(AllocZeroed(size))); }

bool AllocGlobalBlock(void*& block, size_t size) {
  block = AllocZeroed(size);
  return block != nullptr;
}

void FreeGlobalBlock(void*& block) {
  if (!block) return;
  FreeZeroed(block);
  block = nullptr;
}

int64_t FreeEventCapacity() { return 1'000'000'000 / 12; }
bool IsMemoryLow() { return false; }

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string PadRightChar(std::string_view text, char fill, int width) {
  std::string out(text);
  const size_t n = Utf8Length(text);
  if (n >= 255) return out;
  // The width is tested for being positive before the cast, as a negative one would become a huge
  // size.
  if (width > 0 && n < size_t(width)) out.append(size_t(width) - n, fill);
  return out;
}

std::string PadRightBlanks(std::string_view text, int width) { return PadRightChar(text, ' ', width); }

std::string PadLeftChar(std::string_view text, char fill, int width) {
  const size_t n = Utf8Length(text);
  if (width <= 0 || n >= size_t(width) || n >= 255) return std::string(text);
  return std::string(size_t(width) - n, fill) + std::string(text);
}

std::string TrimText(std::string_view text) {
  // Without the unsigned cast, bytes from 0x80 up could compare as negative and UTF-8 letters
  // would be trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool TakeTextLine(std::string_view text, size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(pos, end - pos);
  pos = end;
  // Steps over one line break, taking CR LF as a pair: in "a\r\nb" pos goes from 0 to 3. A break
  // at the very end gives no extra empty line.
  if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  return true;
}

std::string Int64ToText(int64_t value) { return std::to_string(value); }

const char* IntToBuffer(int64_t value) {
  static char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return buffer;
}

std::string FloatToText(double x) {
  char buffer[64];
  if (std::isfinite(x) && x != std::trunc(x))
    std::snprintf(buffer, sizeof buffer, "%.2f", x);
  else
    std::snprintf(buffer, sizeof buffer, "%.0f", x);
  return buffer;
}

int64_t PercentOf(int64_t value, int64_t percent) {
  // Multiplying in floating point avoids overflowing 64 bits. 5 at 50 percent is 2.5, which rounds
  // to 2.
  return RoundEven(static_cast<long double>(value) * static_cast<long double>(percent) / 100.0L);
}

int64_t TruncToInt64(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
  // The range is tested before the cast, which is undefined for values that do not fit; 2^63
  // itself is already too large.
  if (x >= kMax) return std::numeric_limits<int64_t>::max();
  if (x <= -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

int ScrollPositionFromCode(int code, int thumb, int page, int line, int position, int min, int max) {
  // 64 bits wide, so adding a line or page near the int limits cannot overflow before the clamp.
  int64_t p = position;
  switch (code) {
    case SB_LINEUP: p -= line; break;
    case SB_LINEDOWN: p += line; break;
    case SB_PAGEUP: p -= page; break;
    case SB_PAGEDOWN: p += page; break;
    case SB_THUMBPOSITION:
    // Only the low 16 bits count: a thumb of 65537 becomes 1.
    case SB_THUMBTRACK: p = static_cast<uint16_t>(thumb); break;
    case SB_ENDSCROLL: return position;
    default: break;
  }
  // std::clamp requires its bounds in order.
  if (max < min) std::swap(min, max);
  return static_cast<int>(std::clamp<int64_t>(p, min, max));
}

void WaitMs(int64_t n) {
  if (n <= 0) return;
  const int64_t end = NowMs() + n;
  for (;;) {
    // Recomputed from the clock on each pass, so sleeps that run long do not add up.
    const int64_t left = end - NowMs();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 1)));
  }
}

bool IsJapaneseCodePage() { return false; }

bool IsLeadByte(uint8_t byte) {
  if (LanguageIndex != 10) return false;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsLeadByteAt(uint8_t byte, size_t position, std::string_view text) {
  if (!IsLeadByte(byte) || position == 0 || position > text.size()) return false;
  // Walks whole characters until reaching or passing the position. For bytes 83 83 41, position 1
  // is a lead byte, but the walk jumps from 1 to 3, so position 2 is not.
  size_t i = 1;
  while (i < position) i += IsLeadByte(static_cast<uint8_t>(text[i - 1])) ? 2 : 1;
  return i == position;
}

size_t PosSkippingDbcs(char c, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (text[i] == c) return i + 1;
    // Skipping both bytes keeps a trail byte equal to c from matching. A lead byte at the very end
    // carries i past the size and ends the loop.
    i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  }
  return 0;
}

size_t LastCharPos(std::string_view text) {
  size_t last = 0;
  for (size_t i = 0; i < text.size();) {
    // For 41 83 41 this takes the values 1 and 2, so the result is 2, the lead byte of the final
    // pair.
    last = i + 1;
    i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  }
  return last;
}
