// Small services every window uses: memory blocks, text and number
// formatting, the busy wait, scroll codes and the double-byte text helpers.
//
// Path helpers are in shared/FileNames.h, entry checks in shared/EntryChecks.h,
// the waits that pump events in platform/ui/Pump.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// ---- Memory ---------------------------------------------------------------

// A zero-filled block of `size` bytes (at least one), or nullptr when memory
// runs out; never throws. Free it with FreeZeroed.
void* AllocZeroed(size_t size);
void FreeZeroed(void* block);

struct FreeZeroedDeleter {
  void operator()(void* p) const { FreeZeroed(p); }
};
// The owning form of AllocZeroed (nullptr when memory runs out).
using ZeroedBlock = std::unique_ptr<uint8_t[], FreeZeroedDeleter>;
ZeroedBlock AllocZeroedBlock(size_t size);

// The engine blocks' allocation: a zero-filled block; false and nullptr when
// it cannot be had. FreeGlobalBlock frees it and sets the pointer to nullptr
// (nothing when it is already nullptr).
bool AllocGlobalBlock(void*& block, size_t size);
void FreeGlobalBlock(void*& block);

// How many 12-byte event nodes still fit: a fixed 1,000,000,000 bytes / 12.
int64_t FreeEventCapacity();
// Asked before each event node is allocated; memory is never reported low.
bool IsMemoryLow();

// ---- Text and numbers -----------------------------------------------------
// Widths count characters (UTF-8 code points), never bytes.

// ASCII letters upper-cased; other characters unchanged.
std::string UpperCaseText(std::string_view text);
// Pads on the right with `fill` up to `width` characters; a text of 255 or
// more characters is returned unpadded.
std::string PadRightChar(std::string_view text, char fill, int width);
std::string PadRightBlanks(std::string_view text, int width);
// Pads on the left; only a text shorter than both width and 255 characters.
std::string PadLeftChar(std::string_view text, char fill, int width);
// Removes the characters 0..32 at both ends.
std::string TrimText(std::string_view text);
// The text without a UTF-8 byte-order mark at its start.
std::string_view WithoutByteOrderMark(std::string_view text);
// The next line of a text from `pos` (which moves past its end): lines end in
// CR LF, LF or CR alike. False when no line is left.
bool TakeTextLine(std::string_view text, size_t& pos, std::string_view& line);

std::string Int64ToText(int64_t value);
// Decimal text in a static buffer, overwritten by the next call.
const char* IntToBuffer(int64_t value);
// Two decimals when x has a fraction (1.5 gives "1.50"), else none ("2").
std::string FloatToText(double x);
inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int64_t MaxInt64(int64_t a, int64_t b) { return a > b ? a : b; }
// round(value x percent / 100), halves to the even neighbour.
int64_t PercentOf(int64_t value, int64_t percent);
// x truncated toward zero; NaN gives 0 and values past the 64-bit range are
// clamped to it.
int64_t TruncToInt64(double x);

// ---- Scroll codes ---------------------------------------------------------

enum ScrollCode : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};
// Applies a scroll code to a position: lines and pages move by `line` and
// `page`, thumb codes take `thumb` (a 16-bit position), other codes keep the
// position; the result is clamped into min..max. SB_ENDSCROLL returns the
// position unchanged and unclamped.
int ScrollPositionFromCode(int code, int thumb, int page, int line, int position, int min, int max);

// ---- Waits ----------------------------------------------------------------

// Waits n milliseconds on NowMs() without dispatching anything (the caller's
// thread sleeps in short steps). n <= 0 returns at once.
void WaitMs(int64_t n);

// ---- Double-byte text (language 10) ---------------------------------------
// These walk texts still in the content's code page (Shift-JIS bytes when
// LanguageIndex is 10). UTF-8 texts need none of this: an ASCII byte never
// occurs inside a UTF-8 sequence.

// Linux has no keyboard code page: always false.
bool IsJapaneseCodePage();
// For language 10 the Shift-JIS (CP932) lead bytes 0x81..0x9F and 0xE0..0xFC;
// for every other language no byte leads a double-byte character.
bool IsLeadByte(uint8_t byte);
// IsLeadByte(byte), and `position` (1-based) starts a character when the text
// is walked from its start (a lead byte advances by 2, any other by 1).
bool IsLeadByteAt(uint8_t byte, size_t position, std::string_view text);
// 1-based position of a single-byte character, never matching the second byte
// of a double-byte character; 0 when absent.
size_t PosSkippingDbcs(char c, std::string_view text);
// 1-based position of the last character's first byte (0 for an empty text).
size_t LastCharPos(std::string_view text);
