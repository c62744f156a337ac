#include "shared/EntryChecks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/CommonHelpers.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional leading "-" (or nothing, or "-" alone).
bool OnlyDigitsAndLeadingMinus(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i)
    if (!IsDigit(t[i]) && !(t[i] == '-' && i == 0)) return false;
  return true;
}

IntegerEntry CheckDigits(std::string_view t, int64_t lo, int64_t hi) {
  IntegerEntry r;
  if (!OnlyDigitsAndLeadingMinus(t)) {
    r.status = kEntryBadChar;
    return r;
  }
  const bool negative = !t.empty() && t[0] == '-';
  // Accumulate toward the negative side so that INT64_MIN reads too; a text
  // past 64 bits is out of every range.
  int64_t v = 0;
  bool overflow = false;
  for (size_t i = negative ? 1 : 0; i < t.size(); ++i) {
    const int d = t[i] - '0';
    if (v < (INT64_MIN + d) / 10) {
      overflow = true;
      break;
    }
    v = v * 10 - d;
  }
  if (!negative) {
    if (v == INT64_MIN) overflow = true;
    else v = -v;
  }
  if (overflow || v < lo || v > hi) {
    r.status = kEntryOutOfRange;
    return r;
  }
  const bool noDigits = t.empty() || (negative && t.size() == 1);
  r.status = noDigits ? kEntryEmpty : kEntryOk;
  r.value = v;
  return r;
}

}  // namespace

// The whole trimmed text, not its first 12 characters: a longer number cut to
// 12 digits would be a wrong value taken silently. A blank inside the number
// is a bad character: "1 2" reads as no one number.
IntegerEntry CheckIntegerText(std::string_view text, int64_t lo, int64_t hi) {
  return CheckDigits(TrimText(text), lo, hi);
}

IntegerEntry CheckIntegerTextStrict(std::string_view text, int64_t lo, int64_t hi) { return CheckDigits(text, lo, hi); }

std::string RangeErrorText(int64_t lo, int64_t hi) {
  return LoadStringById(32) + " " + LoadStringById(33) + " " + std::to_string(lo) + " " + LoadStringById(34) + " " +
         std::to_string(hi) + ".";
}

std::string RangeErrorText(double lo, double hi) {
  char a[64], b[64];
  std::snprintf(a, sizeof a, "%.0f", lo);
  std::snprintf(b, sizeof b, "%.0f", hi);
  return LoadStringById(32) + " " + LoadStringById(33) + " " + a + " " + LoadStringById(34) + " " + b + ".";
}

void ShowEntryError(int status, int64_t lo, int64_t hi) {
  if (status == kEntryOk) return;
  const std::string text = status == kEntryOutOfRange ? RangeErrorText(lo, hi) : LoadStringById(31);
  ShowMessageCaption(LoadStringById(30), text);
}

int64_t ValidateIntegerText(std::string_view text, int64_t lo, int64_t hi, int64_t current, int& status) {
  const IntegerEntry e = CheckIntegerText(text, lo, hi);
  status = e.status;
  ShowEntryError(e.status, lo, hi);
  switch (e.status) {
    case kEntryOk: return e.value;
    case kEntryEmpty: return 0;
    default: return current;
  }
}

// A "-" only in front and one "." at most, where any order of them passed the
// character check: "1-2" or "1.2.3" reads as no number and is refused here.
FloatEntry CheckFloatText(std::string_view text, double lo, double hi) {
  const std::string t = TrimText(text);
  FloatEntry r;
  size_t digits = 0, dots = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsDigit(t[i])) ++digits;
    else if (t[i] == '.') ++dots;
    else if (!(t[i] == '-' && i == 0)) dots = 2;  // force a refusal
  }
  if (digits == 0 || dots > 1) {
    r.status = kEntryBadChar;
    return r;
  }
  // from_chars ignores the process locale: "." is always the point.
  double x = 0;
  const char* begin = t.data();
  if (*begin == '-') ++begin;  // from_chars takes no sign of its own for "-.5"
  std::from_chars(begin, t.data() + t.size(), x);
  if (t[0] == '-') x = -x;
  if (!std::isfinite(x) || x < lo || x > hi) {
    r.status = kEntryOutOfRange;
    return r;
  }
  r.value = x;
  return r;
}

int ParseNoteName(std::string& text) {
  if (text.empty()) return -1;
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  if (t.size() >= 2 && t[1] != '#' && t[1] != 'b') t.insert(1, 1, ' ');
  else if (t.size() == 1) t += ' ';
  text = t;

  char first = t[0];
  if (first >= 'a' && first <= 'z') first = char(first - 'a' + 'A');
  const char second = t.size() > 1 ? t[1] : '\0';
  struct Name {
    char letter, sign;
    int pitch;
  };
  static constexpr Name kNames[] = {
      {'C', ' ', 0}, {'C', '#', 1}, {'D', 'b', 1},  {'D', ' ', 2},  {'D', '#', 3}, {'E', 'b', 3},
      {'E', ' ', 4}, {'F', ' ', 5}, {'F', '#', 6},  {'G', 'b', 6},  {'G', ' ', 7}, {'G', '#', 8},
      {'A', 'b', 8}, {'A', ' ', 9}, {'A', '#', 10}, {'B', 'b', 10}, {'B', ' ', 11},
      // The names keys of 6 and 7 accidentals give white keys; the octave is
      // the letter's (B#4 is C5, Cb5 is B4).
      {'E', '#', 5}, {'B', '#', 12}, {'C', 'b', -1}, {'F', 'b', 4},
  };
  int pitch = 0;
  bool known = false;
  for (const Name& n : kNames)
    if (n.letter == first && n.sign == second) {
      pitch = n.pitch;
      known = true;
    }
  if (!known) return -1;

  // The octave: one digit, or two with the second 0 or 1.
  const std::string rest = t.substr(2);
  if (rest.empty() || rest.size() > 2 || !IsDigit(rest[0])) return -1;
  if (rest.size() == 2 && rest[1] != '0' && rest[1] != '1') return -1;
  const int octave = std::atoi(rest.c_str());
  const int note = pitch + 12 * octave;
  return note >= 0 && note <= 127 ? note : -1;
}
