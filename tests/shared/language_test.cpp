/*
 * Covers how the interface language is chosen at start-up and how its texts are loaded.
 * InitLanguage reads a name from the setting file, looks it up in LanguageNames, sets
 * LanguageIndex and TextFileExtension, and then tries to load the module file of that language.
 * LoadStringById answers from the loaded module first and from the built-in English table
 * otherwise. All of this is global state, so the fixture resets it around each test, and tests
 * that start up several times reset the string table in between.
 */
#include <gtest/gtest.h>

#include "settings_test_support.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

using namespace settings_test;

namespace {

class LanguageSelection : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    ResetLanguageState();
    // Only these three entries get names here; the others keep their letter, which the
    // "Language=F" row depends on.
    SetLanguageName(7, "German");
    SetLanguageName(10, "Japanese");
    SetLanguageName(18, "Russian");
    // The order is settings folder, program folder, data folder, prefix. Three separate folders
    // let a test prove which one a file was taken from.
    paths = {settings.Folder(), program.Folder(), data.Folder(), "KF"};
  }
  void TearDown() override {
    ResetLanguageState();
    ResetStringTableState();
  }
  TempFolder settings, program, data;
  SettingsPaths paths;
  RecordingMessageSink boxes;
};

TEST_F(LanguageSelection, NoSettingFileKeepsEnglishAndTheTxtExtension) {
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 0);
  EXPECT_EQ(LanguageModule, 0);
  EXPECT_EQ(TextFileExtension, "TXT") << "an English install must find its memo and trivia files";
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LanguageSelection, SettingLines) {
  // The extension is "TX" and the letter at the language's place in the alphabet: 7 is G, so
  // "TXG". Index 0 is English and keeps "TXT". A line whose key does not match counts as no
  // setting, so "Language =German" raises no message, while an empty value does.
  const struct {
    const char* file;
    int index;
    const char* extension;
    bool reported;  // a value naming no language gets a message
  } cases[] = {
      {"Language=German\r\n", 7, "TXG", false},
      {"LANGUAGE=  German  \n", 7, "TXG", false},          // the value is trimmed
      {"language=Japanese", 10, "TXJ", false},             // the key in any case, no line end
      {"Language =German\n", 0, "TXT", false},             // "language =" is not the key
      {"Language=german\n", 0, "TXT", true},               // names compare case-sensitively
      {"Language=English\n", 0, "TXT", false},
      {"Other=1\nLanguage=Russian\n", 18, "TXR", false},
      {"Language=F\n", 6, "TXF", false},                   // an unnamed entry is its letter
      {"Language=\n", 0, "TXT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ResetStringTableState();
    boxes.Clear();
    // Put back by hand so that a row cannot pass on the extension left by the row before it.
    TextFileExtension = "TXT";
    WriteAll(settings.File("KF_Lang.Ini"), c.file);
    InitLanguage(paths);
    EXPECT_EQ(LanguageIndex, c.index);
    EXPECT_EQ(TextFileExtension, c.extension);
    EXPECT_EQ(LanguageModule, 0) << "no module is installed";
    EXPECT_EQ(boxes.boxes().size(), c.reported ? 1u : 0u);
  }
}

TEST_F(LanguageSelection, TheProgramsNamesAndTheLettersEarlierVersionsWrote) {
  // Drops the names given in SetUp, so the table holds just what BuildLanguageNameTable puts in.
  // That is why entry 18 is "R" here and not "Russian".
  ResetLanguageState();
  BuildLanguageNameTable();
  const struct {
    int index;
    const char* name;
  } named[] = {{0, "English"}, {3, "Chinese"}, {6, "French"}, {7, "German"}, {8, "Finnish"},
               {9, "Italian"}, {10, "Japanese"}, {19, "Spanish"}, {1, "A"}, {18, "R"}, {26, "Z"}};
  for (const auto& n : named) EXPECT_EQ(LanguageNames[size_t(n.index)], n.name) << n.index;

  WriteAll(program.File("KEYFOLIOF.DLL"), "252\tLangue\n");
  // The single letter must still select entry 6 although that entry now has the name "French".
  for (const char* file : {"Language=French\r\n", "Language=F\r\n"}) {
    SCOPED_TRACE(file);
    ResetStringTableState();
    WriteAll(settings.File("KF_Lang.Ini"), file);
    InitLanguage(paths);
    EXPECT_EQ(LanguageIndex, 6);
    EXPECT_EQ(TextFileExtension, "TXF");
    EXPECT_EQ(LoadStringById(252), "Langue") << "the French module is loaded";
  }
  EXPECT_TRUE(boxes.boxes().empty());

  ResetStringTableState();
  WriteAll(settings.File("KF_Lang.Ini"), "Language=Klingon\r\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 0);
  EXPECT_EQ(LanguageModule, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // The message quotes both the unknown value and the file it came from, so the user can find and
  // mend the line.
  EXPECT_NE(boxes.boxes()[0].text.find("\"Klingon\""), std::string::npos) << boxes.boxes()[0].text;
  EXPECT_NE(boxes.boxes()[0].text.find("KF_Lang.Ini"), std::string::npos) << boxes.boxes()[0].text;

  // The dialog's setting is the name, which the next start reads back.
  ASSERT_TRUE(WriteLanguageSetting(paths, 6));
  EXPECT_EQ(ReadAll(settings.File("KF_Lang.Ini")), "Language=French\r\n");
}

TEST_F(LanguageSelection, FileIsFoundIgnoringCaseInTheSettingsThenTheDataFolder) {
  WriteAll(data.File("KF_LANG.INI"), "Language=German\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 7);

  // The data folder's file from the first half stays in place, so the settings folder must win
  // over it.
  ResetStringTableState();
  WriteAll(settings.File("kf_lang.ini"), "Language=Japanese\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 10) << "the settings folder comes first";
}

TEST_F(LanguageSelection, ModuleIsLoadedAndMissingIdsComeFromTheOwnTable) {
  WriteAll(program.File("keyfoliog.dll"), "# German texts\n252\tSprache\r\n270\t\xC4nderung \\\\ \\n\nbad line\n70000\tx\n"
                                             "252\tzweimal\n");  // an id listed twice: its first text
  WriteAll(settings.File("KF_Lang.Ini"), "Language=German\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 7);
  EXPECT_NE(LanguageModule, 0);
  EXPECT_EQ(LoadStringById(252), "Sprache");
  // Byte 0xC4 is "Ä" in Windows-1252 and becomes the two bytes C3 84 in UTF-8.
  EXPECT_EQ(LoadStringById(270), "\xC3\x84nderung \\ \n") << "Windows-1252 decoded, escapes read";
  EXPECT_EQ(LoadStringById(271), "Cancel") << "an id the module lacks";

  // A setting naming a language whose module is missing: the index is set
  // (the content's language files are used) but the texts stay English.
  ResetStringTableState();
  WriteAll(settings.File("KF_Lang.Ini"), "Language=Japanese\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 10);
  EXPECT_EQ(LanguageModule, 0);
  EXPECT_EQ(LoadStringById(252), "Language");
}

TEST_F(LanguageSelection, CodePagesOfTheLanguages) {
  EXPECT_STREQ(LanguageCodePage(0), "CP1252");
  EXPECT_STREQ(LanguageCodePage(10), "CP932");
  EXPECT_STREQ(LanguageCodePage(18), "CP1251");
  // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
  // the two apart.
  EXPECT_EQ(DecodeCodePage("\x80 \xE9", "CP1252"), "\xE2\x82\xAC \xC3\xA9");
  EXPECT_EQ(DecodeCodePage("\xC0\xFF", "CP1251"), "\xD0\x90\xD1\x8F");
  // A lead byte at the end has no second byte: replaced, never dropped silently.
  EXPECT_EQ(DecodeCodePage("A\x81", "CP932"), "A\xEF\xBF\xBD");

  // Shift-JIS second bytes may be 0x5C ("\"): the file is decoded before the
  // escapes are read, so "ソ" (0x83 0x5C) followed by "n" stays "ソn".
  WriteAll(program.File("KEYFOLIOJ.DLL"), "252\t\x8C\xBE\x8C\xEA\n253\t\x83\x5Cn\n");
  ASSERT_TRUE(LoadLanguageModule(program.Folder(), 10));
  EXPECT_EQ(LoadStringById(252), "\xE8\xA8\x80\xE8\xAA\x9E");  // 言語
  EXPECT_EQ(LoadStringById(253), "\xE3\x82\xBDn");

  WriteAll(program.File("KEYFOLIOR.DLL"), "252\t\xDF\xE7\xFB\xEA\n");
  // There is no reset before this second load: the Russian text must take the place of the
  // Japanese one under the same id 252.
  ASSERT_TRUE(LoadLanguageModule(program.Folder(), 18));
  EXPECT_EQ(LoadStringById(252), "\xD0\xAF\xD0\xB7\xD1\x8B\xD0\xBA");  // Язык
}

TEST_F(LanguageSelection, AModuleWithoutTextsIsNotLoaded) {
  WriteAll(program.File("KEYFOLIOG.DLL"), "no texts here\n");
  EXPECT_FALSE(LoadLanguageModule(program.Folder(), 7));
  EXPECT_EQ(LanguageModule, 0);
  // English has no module file, so index 0 cannot be loaded.
  EXPECT_FALSE(LoadLanguageModule(program.Folder(), 0));
}

TEST_F(LanguageSelection, InstalledModulesAndTheWrittenSetting) {
  WriteAll(program.File("KEYFOLIOF.DLL"), "252\tLangue\n");
  WriteAll(program.File("keyfolioz.dll"), "252\tZ\n");
  // Index 0 is listed without a file, because its texts are built in. The others come from the
  // last letter of the file name in either case: F is 6 and Z is 26.
  EXPECT_EQ(InstalledLanguages(program.Folder()), (std::vector<int>{0, 6, 26}));
  EXPECT_EQ(LanguageModuleFileName(6), "KEYFOLIOF.DLL");
  EXPECT_EQ(LanguageModuleFileName(0), "");

  ASSERT_TRUE(WriteLanguageSetting(paths, 7));
  EXPECT_EQ(ReadAll(settings.File("KF_Lang.Ini")), "Language=German\r\n");
  InitLanguage(paths);
  EXPECT_EQ(LanguageIndex, 7);

  // An existing file spelled otherwise is replaced, not doubled.
  std::filesystem::rename(settings.File("KF_Lang.Ini"), settings.File("KF_LANG.INI"));
  ASSERT_TRUE(WriteLanguageSetting(paths, 0));
  // The folder must hold a single file under its existing spelling; a second one differing only in
  // case would leave it open which is read.
  EXPECT_EQ(settings.Names(), (std::vector<std::string>{"KF_LANG.INI"}));
  EXPECT_EQ(ReadAll(settings.File("KF_LANG.INI")), "Language=English\r\n");
}

TEST_F(LanguageSelection, NamesAreCutTo32Characters) {
  SetLanguageName(3, std::string(40, 'x'));
  EXPECT_EQ(LanguageNames[3].size(), 32u);
  SetLanguageName(0, "Not English");
  EXPECT_EQ(LanguageNames[0], "English") << "entry 0 stays English";
}

}  // namespace
