// The program's own readers over the demo content set that the build makes
// (build/demo): what the outside checks (tests/demo/) read with other tools,
// the content definition, bar arrays, page buttons, page archives, waves,
// memos and trivia must also read here without a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "audio/WaveFile.h"
#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "platform/archive/MemoryZipObj.h"
#include "tests/content/content_test_support.h"

namespace {
using content_test::ResetContentState;

// Reads one generated folder with the content readers and compares the results with known facts
// about its seven songs. The fixture clears the global content state, points the four folders at
// the set and reads the definition, so a test starts with the prefix, song count and tables filled
// in. Individual tests then add the reader they exercise. The path ends in a slash because file
// names are appended to it directly.
const std::string kDemo = std::string(KF_BINARY_DIR) + "/demo/";

class DemoSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetContentState();
    ContentFolders.Program = ContentFolders.Data = kDemo;
    ContentFolders.Settings = ContentFolders.Cache = kDemo;
    ASSERT_TRUE(ReadDefineFile({kDemo})) << "no DEFINE.TXT in " << kDemo;
  }
  // Bar arrays and page buttons live in global state as well; without these resets the last song
  // read would carry over into the next test.
  void TearDown() override {
    ResetBarArrayState();
    ResetPageButtonState();
    ResetContentState();
  }
  // As a member it is constructed before SetUp runs, so messages from reading the definition can
  // be checked inside the tests.
  RecordingMessageSink boxes;
};

TEST_F(DemoSetTest, ContentDefinitionReadsWithoutAMessage) {
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
  EXPECT_EQ(SongFilePrefix, "KD");
  EXPECT_EQ(SongCount, 7);
  EXPECT_EQ(ListCount, 3);
  for (int s = 1; s <= SongCount; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(SongListTable[0].Members[s], 1);  // list 1 holds every song
    EXPECT_FALSE(SongTitleTable[s].Title.empty());
    EXPECT_FALSE(SongTitleTable[s].SecondName.empty());
  }
  EXPECT_EQ(SongTitleTable[6].Title, SongTitleTable[7].Title);
  EXPECT_EQ(HTMLLoadTable[1].ContentsPage, "Song001.htm");
  EXPECT_EQ(HTMLLoadTable[1].Enabled, 1);
  EXPECT_EQ(GuitarTrackTable[3 * 10 + 3 - 1], 1);
  EXPECT_FALSE(DeveloperMode);
  EXPECT_TRUE(ShowErrorMessages && UsingSongMemos && UsingSongHistory && ContentLayout.UsingSongBitmaps);
  EXPECT_FALSE(MultiDiscContent);
  EXPECT_EQ(MaxAudioTracks, 4);
  EXPECT_EQ(MultiTrackNames[3], "Guitar");
}

TEST_F(DemoSetTest, TheDeveloperVariantDiffersOnlyInDeveloperMode) {
  std::string data = content_test::ReadAll(kDemo + "DEFINE.DEV");
  content_test::TempFolder dev;
  // ReadDefineFile takes a folder, not a file name, so the variant is copied under the standard
  // name into a folder of its own. The reset that follows drops the values SetUp already read.
  content_test::WriteAll(dev.Folder() + "DEFINE.TXT", data);
  ResetContentDefinition();
  ASSERT_TRUE(ReadDefineFile({dev.Folder()}));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_TRUE(DeveloperMode);
  EXPECT_EQ(SongCount, 7);
}

TEST_F(DemoSetTest, BarArraysAndTheirPageArchives) {
  for (int song : {1, 4, 7}) {
    SCOPED_TRACE(song);
    ASSERT_TRUE(ReadBarArrayFile(kDemo + SongFileName(song, ".BRY"), false));
    EXPECT_EQ(BarCount, BarArrayHeader.Count());  // every bar usable
    EXPECT_GE(SectionCount, 1);
    EXPECT_EQ(SectionBars[0], 1);
    EXPECT_NE(BarArray[0].Text.back(), '*');  // stars dropped outside developer mode
    MemoryZipObj screens;
    ASSERT_GT(screens.LoadIntoMemory(kDemo + SongFileName(song, "B.ZIP")), 0);
    EXPECT_EQ(screens.CountEntries(), BarArrayHeader.PageCount());
    for (int page = 1; page <= BarArrayHeader.PageCount(); ++page) {
      char member[16];
      // Song and page are padded to three digits: song 4, page 2 gives KD004002.BMP, twelve
      // characters plus the terminator.
      std::snprintf(member, sizeof member, "KD%03d%03d.BMP", song, page);
      ASSERT_NE(screens.ExtractToMemory(member), 0) << member;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(screens.Data()), 2), "BM");
    }
    MemoryZipObj full;
    ASSERT_GT(full.OpenFromFile(kDemo + SongFileName(song, "P.ZIP")), 0);
    // Half the page count, rounded up: five pages need three entries, and the last one then serves
    // a single page.
    EXPECT_EQ(full.CountEntries(), (BarArrayHeader.PageCount() + 1) / 2);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DemoSetTest, PageButtonsOfEveryTypeAndTheLinksCommandStrings) {
  ASSERT_TRUE(ReadButtonFile(kDemo + SongFileName(1, ".ZBC")));
  std::set<int> types;
  // The set drops repeats, so the comparison requires types 0 to 8 to occur at least once and no
  // other type to occur.
  for (const TButtonRecord& b : PageButtons.All()) types.insert(b.Type);
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // A command string of the demo pages and the record it stands for.
  ParsedCommand c = ParseCommandString("=4=10=20=300=200=0=0=0=0=0=0=0=0=Lesson.htm;Lesson notes");
  EXPECT_FALSE(c.placeholderSeen);
  // The first number is the type and Data starts after it, so 10, 20 and 300 are Data[0] to
  // Data[2]. The text keeps its semicolon.
  EXPECT_EQ(c.record.Type, 4);
  EXPECT_EQ(c.record.Data[2], 300);
  EXPECT_EQ(c.record.Text, "Lesson.htm;Lesson notes");
}

TEST_F(DemoSetTest, WaveHeadersOfTheSongAudio) {
  struct Case {
    int song;
    uint8_t channels;
    uint16_t tag;  // sox writes more than two channels with the extensible header
  };
  for (const Case& c : {Case{1, 2, kWaveTagPcm}, Case{4, 4, kWaveTagExtensible}, Case{5, 2, kWaveTagPcm}}) {
    SCOPED_TRACE(c.song);
    TWaveFileInfo info;
    std::string error;
    ASSERT_TRUE(ReadWaveFileInfo(kDemo + SongFileName(c.song, ".WAV"), &info, &error)) << error;
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.formatTag, c.tag);
    // The data must hold whole sample blocks; four channels of 16 bits make 8 bytes. The next
    // check requires the data to run to the end of the file, with no chunk after it.
    EXPECT_EQ(info.dataSize % info.BlockBytes(), 0);
    EXPECT_EQ(info.dataOffset + info.dataSize, info.fileSize);
    EXPECT_LE(int(c.channels), MaxAudioTracks);
  }
}

TEST_F(DemoSetTest, MemosAndTrivia) {
  ASSERT_TRUE(LoadSongMemos());
  for (int s = 1; s <= SongCount; ++s) {
    SCOPED_TRACE(s);
    std::string memo = FormatSongMemo(s);
    EXPECT_EQ(memo.find("Memo Not Found"), std::string::npos);
    EXPECT_EQ(memo.find("  "), std::string::npos);
  }
  // Words across a line end stay apart.
  EXPECT_NE(FormatSongMemo(1).find("every kind of button"), std::string::npos);
  // The callback returns 0 on every call, so nothing drawn from it can vary between runs.
  InitTrivia([](uint32_t) { return 0u; });
  int count = TriviaGame::CountQuestions();
  EXPECT_EQ(count, 6);
  std::set<int> levels;
  for (int n = 1; n <= count; ++n) {
    TTriviaQuestion q;
    ASSERT_TRUE(ParseTriviaQuestion(n, q)) << n;
    EXPECT_FALSE(q.Answers[q.RightAnswer].empty());
    levels.insert(q.Difficulty);
  }
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3}));
}
}  // namespace
