// The demo content set built into build/demo reads without a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "content_test_support.h"

using namespace content_test;

namespace {

// Points the program and data folders at the generated content, then runs the definition, song
// type, memo and trivia readers over it in turn. The steps share the global content tables, so the
// song count from the definition drives the later loops. The inherited setup runs before the
// folders are assigned.
class DemoContent : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    demo = std::string(KF_BINARY_DIR) + "/demo/";
    ASSERT_TRUE(std::filesystem::exists(demo + "DEFINE.TXT")) << "the build makes the demo set";
    ContentFolders.Program = ContentFolders.Data = demo;
  }
  std::string demo;
};

TEST_F(DemoContent, DefinitionMemosTriviaAndTypesReadCleanly) {
  // After the read with true just the prefix is checked; counts, lists and titles wait for the
  // read with false.
  ASSERT_TRUE(ReadDefineFile({demo, true}));
  EXPECT_EQ(SongFilePrefix, "KD");
  ASSERT_TRUE(ReadDefineFile({demo, false}));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(SongCount, 7);
  EXPECT_EQ(ListCount, 3);
  EXPECT_FALSE(ProgramTitle.empty());
  for (int s = 1; s <= SongCount; ++s) EXPECT_FALSE(SongTitleTable[s].Title.empty()) << s;
  for (int s = 1; s <= SongCount; ++s) EXPECT_EQ(SongListTable[0].Members[s], 1) << "list 1 holds song " << s;

  ScanSongTypes();
  for (int s = 1; s <= SongCount; ++s) EXPECT_EQ(SongTypeOf(s).MidiPresent, 1) << s;
  EXPECT_EQ(SongTypeOf(1).AudioTracks, 1);
  EXPECT_EQ(SongTypeOf(6).Video, 1);

  ASSERT_TRUE(LoadSongMemos());
  InitTrivia();
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_GT(Trivia.game->QuestionCount(), 0);
  TTriviaQuestion q;
  for (int n = 1; n <= Trivia.game->QuestionCount(); ++n) {
    ASSERT_TRUE(ParseTriviaQuestion(n, q)) << n;
    EXPECT_FALSE(q.Question.empty()) << n;
  }
}

}  // namespace
