/*
 * Checks how a string id becomes text: an installed language table is asked first, then the
 * program's own table, and an id found in neither gets a fallback. Three loaders share this lookup
 * but differ in result type, fallback and length limit. ShowStringIds, MarkTableStrings and
 * LanguageIndex are globals that alter later results, so the fixture resets the string table state
 * around each test. WrapText, which breaks text into lines, is checked from literal input.
 */
#include <gtest/gtest.h>

#include "shared/StringTable.h"

namespace {
class StringTableTest : public ::testing::Test {
protected:
  void SetUp() override { ResetStringTableState(); }
  void TearDown() override { ResetStringTableState(); }
};

TEST_F(StringTableTest, OwnTableAnswersWithoutAModule) {
  EXPECT_EQ(LoadStringById(28), "Error");
  EXPECT_STREQ(LoadStringBuffer(271), "Cancel");
  EXPECT_STREQ(LoadTitleBuffer(30), "Data Entry Error");
}

TEST_F(StringTableTest, FallbacksForAnUnknownId) {
  // Must be an id the own table lacks; the ASSERT below stops the test if that ever changes, since
  // the fallbacks would then not be reached.
  const uint16_t unknown = 65000;
  ASSERT_FALSE(HasStringId(unknown));
  EXPECT_EQ(LoadStringById(unknown), "1");
  EXPECT_STREQ(LoadStringBuffer(unknown), "");
  EXPECT_STREQ(LoadTitleBuffer(unknown), "");
  ShowStringIds = true;
  EXPECT_EQ(LoadStringById(unknown), "65000");
  EXPECT_STREQ(LoadStringBuffer(unknown), "65000");
  EXPECT_STREQ(LoadTitleBuffer(unknown), "65000");
}

TEST_F(StringTableTest, ModuleFirstOwnTableForMissingIds) {
  InstallLanguageTable({{28, "Fehler"}});
  EXPECT_EQ(LoadStringById(28), "Fehler");
  EXPECT_EQ(LoadStringById(271), "Cancel");
  // Unloading brings the own text of id 28 back, so installing a table hides own entries and does
  // not overwrite them.
  UnloadLanguageTable();
  EXPECT_EQ(LoadStringById(28), "Error");
}

// One table text with its two marked forms. With L digits in the id, withIds drops an "&" found in
// the first L characters, then puts the id over the first L characters left: 12 on "&Open" gives
// "Open", then "12en". A text shorter than the id becomes the bare id.
struct AidCase {
  uint16_t id;
  const char* text;
  const char* withIds;
  const char* withAsterisk;
};

TEST_F(StringTableTest, TranslatorAids) {
  const AidCase cases[] = {
      {28, "Error", "28ror", "*Error"},
      {30, "Data Entry Error", "30ta Entry Error", "*Data Entry Error"},
      {12, "&Open", "12en", "*&Open"},
      {28, "X", "28", "*X"},
      {28, "Er", "28", "*Er"},
      {123, "A&bcdef", "123def", "*A&bcdef"},  // "&" within the first L characters is removed
      {12, "Abc&d", "12c&d", "*Abc&d"},        // a later "&" stays
      {271, "Cancel", "271cel", "*Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    InstallLanguageTable({{c.id, c.text}});
    ShowStringIds = true;
    EXPECT_EQ(LoadStringById(c.id), c.withIds);
    EXPECT_STREQ(LoadStringBuffer(c.id), c.withIds);
    // The title loader shows the id alone, without the rest of the text. The std::string makes
    // this a comparison of contents, not of pointers.
    EXPECT_EQ(std::string(LoadTitleBuffer(c.id)), std::to_string(c.id));
    ShowStringIds = false;
    MarkTableStrings = true;
    EXPECT_EQ(LoadStringById(c.id), c.withAsterisk);
    EXPECT_STREQ(LoadStringBuffer(c.id), c.withAsterisk);
    EXPECT_STREQ(LoadTitleBuffer(c.id), c.withAsterisk);
    // The id aid wins when both markers are present.
    ShowStringIds = true;
    EXPECT_EQ(LoadStringById(c.id), c.withIds);
    ShowStringIds = MarkTableStrings = false;
  }
}

TEST_F(StringTableTest, LimitsCutWholeCharacters) {
  std::string longText(300, 'a');
  std::string umlauts;
  for (int i = 0; i < 1200; ++i) umlauts += "\xC3\xA4";  // 1,200 two-byte characters
  // The limits count characters, not bytes: 1,200 umlauts are cut to 1,000 by LoadStringById,
  // which is 2,000 bytes, and to 512 by the title loader.
  InstallLanguageTable({{5000, longText}, {5001, umlauts}});
  EXPECT_EQ(std::string(LoadStringBuffer(5000)).size(), 259u);
  EXPECT_EQ(Utf8Length(LoadStringById(5001)), 1000u);
  EXPECT_EQ(LoadStringById(5001).size(), 2000u);
  EXPECT_EQ(Utf8Length(LoadTitleBuffer(5001)), 512u);
  MarkTableStrings = true;
  // The asterisk counts towards the limit: one marker plus 258 letters.
  EXPECT_EQ(std::string(LoadStringBuffer(5000)).size(), 259u);
  EXPECT_EQ(LoadStringBuffer(5000)[0], '*');
}

TEST_F(StringTableTest, ShortBufferIsShared) {
  const char* first = LoadStringBuffer(28);
  const char* second = LoadStringBuffer(271);
  // Compares the pointers themselves. A caller that needs a text after the next LoadStringBuffer
  // call must copy it first.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Cancel");
}

TEST_F(StringTableTest, WrapText) {
  struct Case {
    const char* in;
    int width;
    bool indent;
    const char* out;
  } cases[] = {
      {"", 60, false, ""},
      {"short text", 60, false, "short text"},
      {"aaaa bbbb cccc", 10, false, "aaaa bbbb\ncccc"},
      {"aaaa bbbb cccc", 10, true, "aaaa bbbb\n cccc "},
      {"one\ntwo", 60, true, "one\n two "},
      {"a|b", 60, false, "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WrapText(c.in, c.width, c.indent), c.out);
  }
  // With index 10 the text stays on one line although its 14 characters exceed the width of 10;
  // with index 3 the "|" is not turned into "/".
  LanguageIndex = 10;
  EXPECT_EQ(WrapText("aaaa bbbb cccc", 10, false), "aaaa bbbb cccc");
  LanguageIndex = 3;
  EXPECT_EQ(WrapText("a|b", 10, false), "a|b");
}
}  // namespace
