#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/ui/Clock.h"
#include "shared/CodePage.h"
#include "shared/CommonHelpers.h"
#include "shared/Rounding.h"
#include "shared/StringTable.h"

namespace {

class DbcsTest : public ::testing::Test {
protected:
  void SetUp() override { ResetStringTableState(); }
  void TearDown() override { ResetStringTableState(); }
};

TEST_F(DbcsTest, ShiftJisLeadRangesExactly) {
  LanguageIndex = 10;
  struct Case {
    int byte;
    bool lead;
  };
  for (Case c : {Case{0x41, false}, Case{0x7F, false}, Case{0x80, false}, Case{0x81, true}, Case{0x9F, true},
                 Case{0xA0, false}, Case{0xDF, false}, Case{0xE0, true}, Case{0xFC, true}, Case{0xFD, false},
                 Case{0xFF, false}}) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(IsLeadByte(uint8_t(c.byte)), c.lead);
  }
  LanguageIndex = 0;
  EXPECT_FALSE(IsLeadByte(0x81));
}

TEST_F(DbcsTest, SearchesSkipSecondBytes) {
  LanguageIndex = 10;
  // 0x95 0x5C is one character whose second byte is "\".
  const std::string text = "\x95\x5C" "a\\b";
  EXPECT_EQ(PosSkippingDbcs('\\', text), 4u);
  EXPECT_EQ(PosSkippingDbcs('a', text), 3u);
  EXPECT_EQ(PosSkippingDbcs('=', text), 0u);
  EXPECT_EQ(LastCharPos(text), 5u);
  EXPECT_EQ(LastCharPos("ab\x82\xA0"), 3u);
  EXPECT_EQ(LastCharPos(""), 0u);
  // A second byte that has a lead byte's value is no character start.
  const std::string pair = "\x81\x81\x41";
  EXPECT_TRUE(IsLeadByteAt(0x81, 1, pair));
  EXPECT_FALSE(IsLeadByteAt(0x81, 2, pair));
  LanguageIndex = 0;
  EXPECT_EQ(PosSkippingDbcs('\\', text), 2u);
}

TEST(TextHelpersTest, TrimPadAndNumbers) {
  EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimText(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(PadRightChar("ab", '.', 5), "ab...");
  EXPECT_EQ(PadRightBlanks("\xC3\xA9", 3), "\xC3\xA9  ");  // widths count characters
  EXPECT_EQ(PadRightChar(std::string(255, 'x'), '.', 300).size(), 255u);
  EXPECT_EQ(PadLeftChar("7", '0', 3), "007");
  EXPECT_EQ(PadLeftChar("1234", '0', 3), "1234");
  EXPECT_EQ(UpperCaseText("abc.mid"), "ABC.MID");
  EXPECT_EQ(FloatToText(1.5), "1.50");
  EXPECT_EQ(FloatToText(2.0), "2");
  EXPECT_EQ(FloatToText(-0.25), "-0.25");
  EXPECT_STREQ(IntToBuffer(-42), "-42");
  EXPECT_EQ(Int64ToText(INT64_MIN), "-9223372036854775808");
}

// Text files of every origin: a UTF-8 mark at the start, lines ending in
// CR LF, LF or CR alike, a last line without an end, empty lines kept.
TEST(TextHelpersTest, LinesOfAnyEndingAfterAByteOrderMark) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBFKEY=1"), "KEY=1");
  EXPECT_EQ(WithoutByteOrderMark("KEY=\xEF\xBB\xBF"), "KEY=\xEF\xBB\xBF") << "only at the start";
  const std::string_view text = "a\r\nb\nc\rd\r\n\r\ne";
  std::vector<std::string> lines;
  size_t pos = 0;
  for (std::string_view line; TakeTextLine(text, pos, line);) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

TEST(TextHelpersTest, RoundingAndTruncation) {
  EXPECT_EQ(RoundEven(2.5), 2);
  EXPECT_EQ(RoundEven(3.5), 4);
  EXPECT_EQ(RoundEven(-0.5), 0);
  EXPECT_EQ(RoundEven(std::nan("")), 0);
  EXPECT_EQ(RoundEven(1e30), INT64_MAX);
  EXPECT_EQ(PercentOf(5, 50), 2);  // 2.5 goes to the even neighbour
  EXPECT_EQ(PercentOf(7, 50), 4);
  EXPECT_EQ(PercentOf(200, 33), 66);
  EXPECT_EQ(TruncToInt64(-2.7), -2);
  EXPECT_EQ(TruncToInt64(std::nan("")), 0);
  EXPECT_EQ(TruncToInt64(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(TruncToInt64(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(ScrollCodeTest, MovesAndClamps) {
  struct Case {
    int code, thumb, position, expected;
  };
  // page 10, line 1, range 0..50
  for (Case c : {Case{SB_LINEUP, 0, 5, 4}, Case{SB_LINEDOWN, 0, 5, 6}, Case{SB_PAGEUP, 0, 5, 0},
                 Case{SB_PAGEDOWN, 0, 45, 50}, Case{SB_THUMBTRACK, 30, 5, 30}, Case{SB_THUMBPOSITION, 0x10020, 5, 32},
                 Case{SB_TOP, 0, 70, 50}, Case{SB_ENDSCROLL, 0, 70, 70}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ScrollPositionFromCode(c.code, c.thumb, 10, 1, c.position, 0, 50), c.expected);
  }
}

TEST(MemoryTest, ZeroFilledBlocks) {
  ZeroedBlock block = AllocZeroedBlock(64);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  void* p = nullptr;
  ASSERT_TRUE(AllocGlobalBlock(p, 128));
  EXPECT_EQ(static_cast<unsigned char*>(p)[127], 0);
  FreeGlobalBlock(p);
  EXPECT_EQ(p, nullptr);
  FreeGlobalBlock(p);  // a nil pointer is skipped
  EXPECT_EQ(FreeEventCapacity(), 83'333'333);
}

TEST(WaitMsTest, WaitsOnTheVirtualClockPastTheInt32Range) {
  // Far past 2^31 ms of uptime a wait still lasts its full length.
  VirtualClock clock(int64_t(5'000'000'000) * 1000);
  const int64_t start = NowMs();
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done.load(std::memory_order_acquire)) {
      clock.AdvanceMs(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  WaitMs(40);
  const int64_t waited = NowMs() - start;
  done.store(true, std::memory_order_release);
  mover.join();
  EXPECT_GE(waited, 40);
}

TEST(CodePageTest, ContentBytesToUtf8) {
  EXPECT_EQ(ContentTextToUtf8("\x82\xA0", "CP932"), "\xE3\x81\x82");  // hiragana a
  EXPECT_EQ(ContentTextToUtf8("caf\xE9", "CP1252"), "caf\xC3\xA9");
  EXPECT_EQ(ContentTextToUtf8("\xC0\xE1", "CP1251"), "\xD0\x90\xD0\xB1");
  EXPECT_EQ(ContentTextToUtf8("caf\xC3\xA9", "CP1252"), "caf\xC3\xA9");  // already UTF-8
  EXPECT_STREQ(CodePageOfLanguage(10), "CP932");
  EXPECT_STREQ(CodePageOfLanguage(18), "CP1251");
  EXPECT_STREQ(CodePageOfLanguage(0), "CP1252");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xE0\x9F\xBF"));      // U+07FF overlong in three bytes
  EXPECT_FALSE(IsValidUtf8("\xF0\x8F\xBF\xBF"));  // U+FFFF overlong in four
  // Such bytes are code page text: a grave, Y diaeresis, inverted question mark in CP1252.
  EXPECT_EQ(ContentTextToUtf8("\xE0\x9F\xBF", "CP1252"), "\xC3\xA0\xC5\xB8\xC2\xBF");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE3\x81"));      // cut short
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x8E\xB5"));
}

// Typed text back to a content file's bytes: one code page's bytes per
// character, cut between characters, refused for a character the code page
// has not.
TEST(CodePageTest, Utf8ToCodePageCutsBetweenCharactersAndRefusesWhatIsMissing) {
  const std::string kanji = "\xE6\x97\xA5";  // U+65E5, 93 FA in CP932
  std::string sixteen, fifteenBytes;
  for (int i = 0; i < 16; ++i) sixteen += kanji;
  for (int i = 0; i < 15; ++i) fifteenBytes += "\x93\xFA";
  struct Case {
    std::string text;
    const char* codePage;
    size_t limit;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Caf\xC3\xA9*", "CP1252", 31, std::string("Caf\xE9*")},
      {"\xE2\x82\xAC", "CP1252", 31, std::string("\x80")},             // the euro sign
      {"\xD0\x90\xD0\xB1", "CP1251", 31, std::string("\xC0\xE1")},
      {"\xE3\x81\x82" + kanji, "CP932", 31, std::string("\x82\xA0\x93\xFA")},
      {sixteen, "CP932", 31, fifteenBytes},  // 30 bytes: the 16th would be split
      {"a" + sixteen, "CP932", 31, "a" + fifteenBytes},
      {std::string(40, 'x'), "CP1252", 31, std::string(31, 'x')},
      {"", "CP1252", 31, std::string()},
      {kanji, "CP1252", 31, std::nullopt},
      {"\xD0\x96", "CP1252", 31, std::nullopt},                       // Cyrillic Zhe
      {"Caf\xC3\xA9", "CP1251", 31, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.codePage);
    std::optional<std::string> got = Utf8ToCodePage(c.text, c.codePage, c.limit);
    ASSERT_EQ(got.has_value(), c.bytes.has_value());
    if (got) EXPECT_EQ(*got, *c.bytes);
  }
}

}  // namespace
