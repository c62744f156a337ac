// Checks of numbers and note names typed into dialogs, with the program's
// standard "Data Entry Error" messages.
//
// Numbers are read as 64-bit integers over the whole trimmed text: a text too
// long for 64 bits counts as out of range (it never wraps back into range),
// and a blank inside the number is a bad character. The control-based
// variants (focus back, range error as a timed alert) are in
// shared/ui/UiHelpers.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Status of an entry check: 0 valid.
enum EntryStatus : int {
  kEntryOk = 0,
  kEntryBadChar = 1,     // a character other than a digit or a leading "-"
  kEntryOutOfRange = 2,  // outside lo..hi (also: too many digits for 64 bits)
  kEntryEmpty = 3,       // empty or "-" alone (0 was in range)
};

struct IntegerEntry {
  int status = kEntryOk;
  int64_t value = 0;  // valid only when status is kEntryOk or kEntryEmpty (then 0)
};

// The check without messages. The text is trimmed (codes 0..32 at both ends);
// what remains must be digits with an optional leading "-". The empty text and
// "-" alone read as 0 and are range-checked as 0 first: out of range gives
// kEntryOutOfRange, in range kEntryEmpty.
IntegerEntry CheckIntegerText(std::string_view text, int64_t lo, int64_t hi);

// The same check with no trimming and no blank allowed anywhere (the quiet
// item reader).
IntegerEntry CheckIntegerTextStrict(std::string_view text, int64_t lo, int64_t hi);

// "Number is out of range. The number should be between <lo> and <hi>."
// (strings 32, 33, 34) in the current language.
std::string RangeErrorText(int64_t lo, int64_t hi);
std::string RangeErrorText(double lo, double hi);  // bounds written without decimals

// Shows the message of a failed check in a box titled string 30: string 31 for
// a bad character or an empty entry, the range text for kEntryOutOfRange.
void ShowEntryError(int status, int64_t lo, int64_t hi);

// Checks a text and shows the message on an error. Returns the value (status
// 0), current (status 1 or 2) or 0 (status 3).
int64_t ValidateIntegerText(std::string_view text, int64_t lo, int64_t hi, int64_t current, int& status);

struct FloatEntry {
  int status = kEntryOk;  // 0 valid, 1 not a number, 2 out of range
  double value = 0;
};

// A real number: the trimmed text must be an optional leading "-", digits and
// at most one "." with at least one digit ("1.2.3", "-", ".", "1-2" and the
// empty text are refused as bad characters).
FloatEntry CheckFloatText(std::string_view text, double lo, double hi);

// A note name such as "C#4" or "Db 4" (middle C is C5 = 60); E#, B#, Cb and
// Fb too, in the octave of their letter (B#4 = 60, Cb5 = 59). The text is
// normalised in place (blanks removed, a blank after a natural note's letter:
// "C4" becomes "C 4"); only the comparison upper-cases the letter. The octave
// is one digit, or two whose second is 0 or 1; the note must lie in 0..127.
// Returns the note, or -1 when invalid.
int ParseNoteName(std::string& text);
