/*
 * Pins how typed text becomes a value: integers, floating-point numbers and note names, with
 * refusals told by a status or by -1. The table cases call the checkers directly, while the tests
 * on ValidateTextTest also watch the message boxes that a refusal raises, caught by a recording
 * sink. Box and range texts come from a global string table, so that fixture resets the table on
 * both sides of each of its tests. The float test has no fixture but compares an English range
 * text, so it relies on the table being left in its reset state.
 */
#include <gtest/gtest.h>

#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {

// Both ends of lo..hi belong to the range: 2147483647 passes with hi equal to it.
struct IntCase {
  const char* text;
  int64_t lo, hi;
  int status;
  int64_t value;  // checked when status is 0 or 3
};

class IntegerTextTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerTextTest, StatusAndValue) {
  const IntCase& c = GetParam();
  const IntegerEntry e = CheckIntegerText(c.text, c.lo, c.hi);
  EXPECT_EQ(e.status, c.status);
  // A refused text has no value to compare, so the 0 in those rows is only a filler.
  if (c.status == kEntryOk || c.status == kEntryEmpty) {
    EXPECT_EQ(e.value, c.value);
  }
}

// Held in 64 bits like the parser's own bounds, so a row can set the 32-bit limits as an ordinary
// range.
constexpr int64_t kI32Min = -2147483648LL, kI32Max = 2147483647LL;

// A minus sign is legal even when the range has no negatives, so "-3" in 1..16 is out of range and
// not a bad character. The long numbers are chosen to look valid after wrapping: 4294967297 is
// 2^32 + 1 and 18446744073709551617 is 2^64 + 1, so both would come out as 1. The last two rows
// share the digits 9223372036854775808, which fit in 64 bits only with the minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerTextTest,
    ::testing::Values(IntCase{"12", 1, 16, kEntryOk, 12}, IntCase{" \t12 \r\n", 1, 16, kEntryOk, 12},
                      IntCase{"007", 0, 16, kEntryOk, 7}, IntCase{"-3", -5, 5, kEntryOk, -3},
                      IntCase{"12a", 1, 16, kEntryBadChar, 0}, IntCase{"-3", 1, 16, kEntryOutOfRange, 0},
                      IntCase{"3-", 1, 16, kEntryBadChar, 0},
                      // Inner blanks are no longer read as a number.
                      IntCase{"1 2", 1, 16, kEntryBadChar, 0}, IntCase{"- 3", -5, 5, kEntryBadChar, 0},
                      IntCase{"1.2.3", 0, 16, kEntryBadChar, 0}, IntCase{".", 0, 16, kEntryBadChar, 0},
                      IntCase{"1-2", 0, 16, kEntryBadChar, 0}, IntCase{"+3", 0, 16, kEntryBadChar, 0},
                      // Empty and "-" alone are range-checked as 0 first.
                      IntCase{"", 1, 16, kEntryOutOfRange, 0}, IntCase{"", 0, 16, kEntryEmpty, 0},
                      IntCase{"-", 1, 16, kEntryOutOfRange, 0}, IntCase{"-", 0, 16, kEntryEmpty, 0},
                      // Long numbers never wrap back into range.
                      IntCase{"4294967297", 1, 16, kEntryOutOfRange, 0},
                      IntCase{"999999999999", kI32Min, kI32Max, kEntryOutOfRange, 0},
                      IntCase{"18446744073709551617", 0, 16, kEntryOutOfRange, 0},
                      IntCase{"2147483647", kI32Min, kI32Max, kEntryOk, kI32Max},
                      IntCase{"-9223372036854775808", INT64_MIN, INT64_MAX, kEntryOk, INT64_MIN},
                      IntCase{"9223372036854775808", INT64_MIN, INT64_MAX, kEntryOutOfRange, 0}));

// Unlike CheckIntegerText, the strict form refuses blanks at either end. The limit 999999 shows
// that the seventh digit counts: "1000000" cut to six digits would be 100000 and pass.
TEST(IntegerTextStrictTest, ReadsTheWholeTextAndNoBlanks) {
  EXPECT_EQ(CheckIntegerTextStrict("1000000", 0, 9999999).value, 1000000);
  EXPECT_EQ(CheckIntegerTextStrict("1000000", 0, 999999).status, kEntryOutOfRange);
  EXPECT_EQ(CheckIntegerTextStrict(" 12", 0, 99).status, kEntryBadChar);
  EXPECT_EQ(CheckIntegerTextStrict("12 ", 0, 99).status, kEntryBadChar);
  EXPECT_EQ(CheckIntegerTextStrict("-12", -99, 99).value, -12);
}

class ValidateTextTest : public ::testing::Test {
protected:
  void SetUp() override { ResetStringTableState(); }
  void TearDown() override { ResetStringTableState(); }
  RecordingMessageSink sink;
};

// The fourth argument, 5, is what a refused entry returns. The sink keeps its boxes from call to
// call, so the sizes 1, 2, 3 and 3 mean one box for each of the first three calls and none for the
// accepted " 9 ".
TEST_F(ValidateTextTest, MessagesAndResults) {
  int status = -1;
  EXPECT_EQ(ValidateIntegerText("12a", 1, 16, 5, status), 5);
  EXPECT_EQ(status, kEntryBadChar);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].caption, "Data Entry Error");
  EXPECT_EQ(sink.boxes()[0].text, "An invalid character was typed.");

  EXPECT_EQ(ValidateIntegerText("-3", 1, 16, 5, status), 5);
  EXPECT_EQ(status, kEntryOutOfRange);
  ASSERT_EQ(sink.boxes().size(), 2u);
  EXPECT_EQ(sink.boxes()[1].text, "Number is out of range. The number should be between 1 and 16.");

  // An empty entry returns 0 and not the fallback 5, because 0 lies in 0..16, yet it still raises
  // the bad-character box.
  EXPECT_EQ(ValidateIntegerText("", 0, 16, 5, status), 0);
  EXPECT_EQ(status, kEntryEmpty);
  ASSERT_EQ(sink.boxes().size(), 3u);
  EXPECT_EQ(sink.boxes()[2].text, "An invalid character was typed.");

  EXPECT_EQ(ValidateIntegerText(" 9 ", 1, 16, 5, status), 9);
  EXPECT_EQ(status, kEntryOk);
  EXPECT_EQ(sink.boxes().size(), 3u);
}

TEST_F(ValidateTextTest, RangeTextFollowsTheLanguageTable) {
  // The range text is built as string 32, string 33, low bound, string 34, high bound and a full
  // stop, so a translation can change the words but not the order.
  InstallLanguageTable({{32, "Zahl ausserhalb."}, {33, "Erlaubt:"}, {34, "bis"}});
  EXPECT_EQ(RangeErrorText(int64_t(-8), int64_t(8)), "Zahl ausserhalb. Erlaubt: -8 bis 8.");
  // Floating-point bounds are shown without decimals, so 0.4 appears as 0.
  EXPECT_EQ(RangeErrorText(0.4, 2.0), "Zahl ausserhalb. Erlaubt: 0 bis 2.");
}

TEST(FloatTextTest, NumbersRangesAndRefusals) {
  EXPECT_DOUBLE_EQ(CheckFloatText("1.5", 0, 2).value, 1.5);
  EXPECT_DOUBLE_EQ(CheckFloatText(" -.5 ", -1, 1).value, -0.5);
  EXPECT_DOUBLE_EQ(CheckFloatText("2.", 0, 2).value, 2.0);
  EXPECT_EQ(CheckFloatText("2.5", 0, 2).status, kEntryOutOfRange);
  // Empty text is a bad character here even though 0 lies in -10..10, where the integer check
  // would report it as empty. Exponents and decimal commas are refused too.
  for (const char* bad : {"1.2.3", "-", ".", "1-2", "", "1e5", "1,5", "- 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CheckFloatText(bad, -10, 10).status, kEntryBadChar);
  }
  EXPECT_EQ(RangeErrorText(0.0, 2.0), "Number is out of range. The number should be between 0 and 2.");
}

// A note of -1 means the name is refused.
struct NoteCase {
  const char* in;
  int note;
  const char* normalised;  // nullptr: not checked
};

class NoteNameTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteNameTest, Parses) {
  const NoteCase& c = GetParam();
  // ParseNoteName takes a string it can change and leaves the normalised spelling in it, so the
  // row's literal is copied first.
  std::string text = c.in;
  EXPECT_EQ(ParseNoteName(text), c.note);
  if (c.normalised) {
    EXPECT_EQ(text, c.normalised);
  }
}

// A note is 12 * octave + the letter's step, plus or minus 1 for the sign: "c#4" is 48 + 0 + 1 =
// 49 and "B#4" is 48 + 11 + 1 = 60. The result must stay in 0..127, so "G10" (120 + 7) is the
// highest, while "A10" (129) and "Cb0" (-1) are refused. A natural gets a blank where the sign
// would stand, as in "C 5". A flat is a small b only, hence "DB4" fails. The octave 4294967301 is
// 2^32 + 5 and would wrap to a valid 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteNameTest,
    ::testing::Values(NoteCase{"C5", 60, "C 5"}, NoteCase{"c#4", 49, "c#4"}, NoteCase{"Db 4", 49, "Db4"},
                      NoteCase{"C 0", 0, "C 0"}, NoteCase{"G10", 127, "G 10"}, NoteCase{"Bb3", 46, "Bb3"},
                      NoteCase{"C 01", 12, nullptr}, NoteCase{"C", -1, nullptr}, NoteCase{"C#", -1, nullptr},
                      NoteCase{"", -1, nullptr}, NoteCase{"A10", -1, nullptr}, NoteCase{"B11", -1, nullptr},
                      NoteCase{"C12", -1, nullptr}, NoteCase{"DB4", -1, nullptr}, NoteCase{"H4", -1, nullptr},
                      // The names of keys with 6 and 7 signs; the octave is the letter's.
                      NoteCase{"E#3", 41, nullptr}, NoteCase{"Cb4", 47, nullptr}, NoteCase{"B#4", 60, nullptr},
                      NoteCase{"Fb5", 64, nullptr}, NoteCase{"Cb0", -1, nullptr}, NoteCase{"B#10", -1, nullptr},
                      // The octave is one digit or two; nothing may follow it.
                      NoteCase{"C10x", -1, nullptr}, NoteCase{"C1x", -1, nullptr}, NoteCase{"C100", -1, nullptr},
                      NoteCase{"C4294967301", -1, nullptr}, NoteCase{"C-1", -1, nullptr},
                      NoteCase{"C#-5", -1, nullptr}));

}  // namespace
