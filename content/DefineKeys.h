// The key table of the content definition file and its value readers.
//
// A line is compared with every key in table order; a key matches when the
// line's first characters, upper-cased in ASCII, equal it. The key is removed
// and its reader works on the rest, which later keys are compared with. Keys
// are case-insensitive, values case-sensitive (flags excepted). Delimiters
// that are the second byte of a double-byte character do not count.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct DefineLineContext {
  int screenWidth = 1024;
  bool sawPrefix = false;  // the line was a PREFIX= line
  bool bad = false;        // a value of the line was bad
  bool matched = false;    // some key matched the line
};

enum class DefineKind : uint8_t {
  Flag,    // TRUE / FALSE (any case) into get/set
  Range,   // a decimal integer min..max into get/set
  Custom,  // its own reader
};
// A Range's max that stands for the number of parts (NUMBEROFTRACKS=).
inline constexpr int32_t kMaxIsPartCount = -1;
// A Flag's badValue that keeps the setting as it was.
inline constexpr int8_t kKeepOnBad = -1;

struct DefineKey {
  const char* key;  // capitals, "=" included
  DefineKind kind;
  int32_t (*get)();
  void (*set)(int32_t);
  int32_t min, max;  // Range
  int8_t badValue;   // Flag: kKeepOnBad, 0 or 1 (set, with the message)
  void (*read)(std::string& value, DefineLineContext& ctx);  // Custom
};

// The table in matching order.
std::span<const DefineKey> DefineKeyTable();

// Applies one line (trimmed first); false when a value was bad.
bool ApplyDefineLineWith(std::string_view line, DefineLineContext& ctx);

// ---- value readers (on the text after the key) ----
// A decimal integer: optional sign and digits, nothing else.
bool ParseDefineInteger(std::string_view text, int32_t& value);
// The text before the first "=" (at most 5 characters of it) as a number; on
// success it and the "=" are removed.
bool TakeRecordNumber(std::string& value, int32_t& number);
// The text before the first ",", removed with the ","; 0 when it is not a
// number; an empty field empties the whole value.
int32_t TakeFirstInteger(std::string& value);
// The text before `delimiter`, removed with it; the whole rest without one.
std::string TakeField(std::string& value, char delimiter);
// "TRUE" / "FALSE" in any case; nullopt otherwise.
std::optional<bool> ParseDefineFlag(std::string_view value);

// KEY= name to 1..33; 0 for an unknown name (compared exactly).
int SongKeyIndex(std::string_view name);
// `text` cut to at most `limit` bytes, never inside a character: a UTF-8
// character when the text is UTF-8, else a double-byte pair.
std::string CutContentText(std::string_view text, size_t limit);
