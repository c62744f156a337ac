// The real-number entry check of an edit, the number boxes and the wrapped
// text loader.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <sstream>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"

namespace {
TEST(ValidateFloatEdit, ValueRangeAndBadCharacters) {
  // The bounds 0.0 and 2.0 passed below appear in the message as "0" and "2".
  const std::string range = "Number is out of range. The number should be between 0 and 2.";
  const struct {
    const char* text;
    double expected;
    int status;
    const char* message;  // nullptr: no box
  } cases[] = {
      {"1.5", 1.5, 0, nullptr},
      {" 0 ", 0.0, 0, nullptr},
      {"2", 2.0, 0, nullptr},
      {"2.5", 0.75, 2, range.c_str()},  // bounds written without decimals
      {"-0.1", 0.75, 2, range.c_str()},
      {"1,5", 0.75, 1, "An invalid character was typed."},
      {"1.5e0", 0.75, 1, "An invalid character was typed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new sink for each case, so boxes() holds only what this call showed.
    RecordingMessageSink boxes;
    QLineEdit edit(QString::fromUtf8(c.text));
    // A value no case expects, so a call that fails to set the status is noticed.
    int status = -1;
    // 0.75 is the fallback: it comes back whenever the entry is refused, while a valid entry gives
    // its own value.
    EXPECT_DOUBLE_EQ(ValidateFloatEdit(&edit, status, 0.75, 0.0, 2.0), c.expected);
    EXPECT_EQ(status, c.status);
    if (!c.message) {
      EXPECT_TRUE(boxes.boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.message);
    EXPECT_EQ(boxes.boxes()[0].caption, "Data Entry Error");
  }
}

TEST(NumberBoxes, DecimalIntegerAndRealOfTwoDecimalsInNineCharacters) {
  RecordingMessageSink boxes;
  ShowNumberBox(-42);
  // Larger than 32 bits can hold, so the number must stay 64 bits wide on its way to the text.
  ShowNumberBox(5000000000);
  ShowFloatBox(3.14159);
  ShowFloatBox(-1234.5);
  ShowFloatBox(123456789.125);  // wider than nine: nothing is cut
  ASSERT_EQ(boxes.boxes().size(), 5u);
  // Reals are padded on the left to nine characters: "3.14" gets five blanks, "-1234.50" one.
  // 123456789.125 is an exact tie in binary and rounds to the even digit, .12.
  const char* expected[] = {"-42", "5000000000", "     3.14", " -1234.50", "123456789.12"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(boxes.boxes()[i].text, expected[i]);
    EXPECT_EQ(boxes.boxes()[i].caption, "") << "untitled";
    EXPECT_EQ(boxes.boxes()[i].type & 7u, unsigned(MB_OK));
  }
}

TEST(LoadStringWrapped, LongTextsBreakAtSixtyColumns) {
  const std::string text =
      "This program requires a newer version of the MIDI library than the one you are using now, sorry.";
  InstallLanguageTable({{60, text}});
  std::string wrapped = LoadStringWrapped(60);
  std::istringstream lines(wrapped);
  std::string line, words;
  int count = 0;
  while (std::getline(lines, line)) {
    // getline() splits at "\n" only, so a "\r" before it would otherwise count towards the width
    // and end up in the joined words.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 60u) << line;
    words += (words.empty() ? "" : " ") + line;
    ++count;
  }
  // "library" ends at column 57 and "than" would reach 62, so the break falls between them; the
  // remaining 38 characters fit on the second line.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(words, text) << "only breaks between words, nothing lost";
  EXPECT_EQ(LoadStringWrapped(59999), LoadStringById(59999)) << "an unknown id as the plain loader gives it";
  // These tests have no fixture, so the installed table must be removed here or it would reach
  // later tests.
  ResetStringTableState();
}
}  // namespace
