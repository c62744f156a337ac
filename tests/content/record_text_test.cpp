// Record text files: memos and trivia, with Shift-JIS texts made by iconv,
// the size limit, the last song and the last questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "content_test_support.h"
#include "content_tools.h"

using namespace content_test;

namespace {

// The base set-up runs first, then the prefix AB makes the loaders look for ABMEMO and ABTRIV
// files, numbered from 0.
class RecordText : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    ApplyDefineLine("PREFIX=AB");
  }
  // Switches the text handling to double-byte characters. The tests still write .TXT files, which
  // are loaded when no TXJ file exists.
  void Japanese() {
    LanguageIndex = 10;
    TextFileExtension = "TXJ";
  }
};

// A \p becomes a line break, and runs of blanks, tabs and line ends shrink to one blank. The
// letter in @1a5 counts as the digit 0, which gives record 105. Record 7 exists without text and
// yields an empty string, whereas the absent record 8 yields the not-found text.
TEST_F(RecordText, MemoFormattingAndRecordNumbers) {
  WriteAll(data.File("abmemo0.txt"),
           "@012  Line one\\pLine   two\r\n\tend @1a5 one-a-five @400 the last song\r\n@007");
  ASSERT_TRUE(LoadSongMemos());
  EXPECT_EQ(FormatSongMemo(12), "Line one\r\nLine two end ");
  EXPECT_EQ(FormatSongMemo(105), "one-a-five ");
  EXPECT_EQ(FormatSongMemo(400), "the last song ");
  EXPECT_EQ(FormatSongMemo(7), "");
  EXPECT_EQ(FormatSongMemo(8), "Memo Not Found. ");
  EXPECT_EQ(FormatSongMemo(0), "Memo Not Found. ");
}

TEST_F(RecordText, ShiftJisTrailBytesAreNeverMarksOrEscapes) {
  Japanese();
  // 表 is 95 5C (a "\" trail), the ideographic space 81 40 (an "@" trail).
  std::string memo = ToShiftJis("@013表p\u3000200円です@014次");
  // Checks the test data itself: unless the trail bytes really are 5C and 40, the expectations
  // below would prove nothing.
  ASSERT_NE(memo.find("\x95\x5Cp"), std::string::npos);
  ASSERT_NE(memo.find("\x81\x40"
                      "200"),
            std::string::npos);
  WriteAll(data.File("ABMEMO0.TXT"), memo);
  ASSERT_TRUE(LoadSongMemos());
  EXPECT_EQ(FormatSongMemo(13), ToShiftJis("表p\u3000200円です"));
  EXPECT_EQ(SongMemoTable[200], "") << "the trail @ started no record";
  EXPECT_EQ(ContentText(FormatSongMemo(14)), "次");
}

// A memo holds at most 2000 bytes. After 1999 single bytes the pair would end at 2001 and is
// dropped whole; after 1998 it ends at exactly 2000 and stays.
TEST_F(RecordText, MemoLimitNeverSplitsADoubleBytePair) {
  Japanese();
  std::string pair = ToShiftJis("表");
  WriteAll(data.File("ABMEMO0.TXT"), "@001" + std::string(1999, 'x') + pair + "@002" + std::string(1998, 'y') + pair);
  ASSERT_TRUE(LoadSongMemos());
  EXPECT_EQ(FormatSongMemo(1), std::string(1999, 'x'));
  EXPECT_EQ(FormatSongMemo(2), std::string(1998, 'y') + pair);
}

// The language file in the program folder replaces the .TXT file of the same number instead of
// adding to it, so memo 2 is not found. File 1 is missing, which ends the search before file 2,
// and neither case is worth a message.
TEST_F(RecordText, LanguageFileFromTheProgramFolderAndAGapEndsTheFiles) {
  TextFileExtension = "TXG";
  WriteAll(program.File("ABMEMO0.TXG"), "@001 deutsch");
  WriteAll(data.File("ABMEMO0.TXT"), "@001 english @002 zwei");
  WriteAll(data.File("ABMEMO2.TXT"), "@003 after the gap");
  ASSERT_TRUE(LoadSongMemos());
  EXPECT_EQ(FormatSongMemo(1), "deutsch");
  EXPECT_EQ(FormatSongMemo(2), "Memo Not Found. ");
  EXPECT_EQ(FormatSongMemo(3), "Memo Not Found. ") << "no TRIV1: TRIV2 is never read";
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RecordText, FileOverTheLimitIsCutAtItsLastWholeRecordWithOneMessage) {
  std::string file;
  int n = 0;
  while (file.size() < 70000) {
    char head[8];
    std::snprintf(head, sizeof head, "@%03d", ++n % 1000);
    // Each record is 4 bytes of number and 96 of text, exactly 100 in all, so the last whole
    // record follows from a plain division by 100.
    file += head + std::string(96, char('a' + n % 26));
  }
  ASSERT_EQ(file.size(), 70000u);
  WriteAll(data.File("ABTRIV0.TXT"), file);
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  const int whole = int(kRecordFileLimit / 100);  // records 1..649 end within 64,900 bytes
  // The table keeps the @ number with the text, hence 100 and not 96.
  EXPECT_EQ(TriviaTable[whole].size(), 100u);
  EXPECT_EQ(TriviaTable[whole + 1], "");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("ABTRIV0.TXT"), std::string::npos);
  EXPECT_NE(boxes.boxes()[0].text.find(std::to_string(whole + 1)), std::string::npos) << boxes.boxes()[0].text;
}

// A backslash opens each answer, * marks the right one (counted from 0), ^ opens the comment and <
// the difficulty. Missing answers stay empty, a missing or unreadable difficulty becomes 1, and a
// fifth answer is joined to the first, which turns "a" and "e" into "ae".
TEST_F(RecordText, TriviaQuestionParsing) {
  Japanese();
  struct Case {
    std::string record;
    TTriviaQuestion expected;
  } cases[] = {
      {"@001 Who wrote it? \\ Bach\\*Handel \\Haydn\\Mozart^Born in  Halle.<2",
       {"Who wrote it? ", {"Bach", "Handel ", "Haydn", "Mozart"}, 1, "Born in Halle.", 2}},
      {"@002 No difficulty\\a\\b\\c\\*d^c<x", {"No difficulty", {"a", "b", "c", "d"}, 3, "c", 1}},
      {"@003 Ends early\\a\\b", {"Ends early", {"a", "b", "", ""}, 0, "", 1}},
      {"@004 Wraps\\a\\b\\c\\d\\e^<3", {"Wraps", {"ae", "b", "c", "d"}, 0, "", 3}},
      {"@005 " + ToShiftJis("表\\*能\\ソ\\x\\y^表<1"),
       {ToShiftJis("表"), {ToShiftJis("能"), ToShiftJis("ソ"), "x", "y"}, 0, ToShiftJis("表"), 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TTriviaQuestion q;
    ASSERT_TRUE(ParseTriviaRecord(c.record, q));
    EXPECT_EQ(q.Question, c.expected.Question);
    EXPECT_EQ(q.Answers, c.expected.Answers);
    EXPECT_EQ(q.RightAnswer, c.expected.RightAnswer);
    EXPECT_EQ(q.Comment, c.expected.Comment);
    EXPECT_EQ(q.Difficulty, c.expected.Difficulty);
  }
  TTriviaQuestion q;
  EXPECT_FALSE(ParseTriviaRecord("@006 " + std::string(2001, 'z'), q));
  EXPECT_FALSE(ParseTriviaQuestion(6, q));
}

// Questions 1..n, difficulty cycling 1, 2, 3; written over as many files as needed.
void WriteQuestions(const TempFolder& folder, int n) {
  std::string file;
  int digit = 0;
  for (int i = 1; i <= n; ++i) {
    char rec[80];
    // The number widens to four digits from 1000 on. Question 1 gets difficulty 2, question 2 gets
    // 3 and question 3 gets 1.
    std::snprintf(rec, sizeof rec, "@%03d Q%d\\a\\*b\\c\\d^c%d<%d\r\n", i, i, i, 1 + i % 3);
    file += rec;
    // Writing out just past 60000 bytes keeps a file below the loader's size limit, and the test
    // for i == n saves the remainder.
    if (file.size() > 60000 || i == n) {
      WriteAll(folder.File("ABTRIV" + std::to_string(digit++) + ".TXT"), file);
      file.clear();
    }
  }
}

// Question 4 lies in file 2, which is not read because file 1 is missing. Question 5 is loaded but
// stands behind the gap, so the count is 3.
TEST_F(RecordText, TriviaCountStopsAtTheFirstGap) {
  WriteAll(data.File("ABTRIV0.TXT"), "@001 a\\b^<1@002 a\\b^<1@003 a\\b^<1@005 a\\b^<1");
  WriteAll(data.File("ABTRIV2.TXT"), "@004 a\\b^<1");
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  EXPECT_EQ(TriviaGame::CountQuestions(), 3);
}

TEST_F(RecordText, WalkWrapsAndAnswersCountOnce) {
  WriteAll(data.File("ABTRIV0.TXT"),
           "@001 one\\*a\\b^c1<3@002 two\\a\\*b^c2<1@003 three\\a\\b\\*c^c3<1@004 four\\a\\b\\c\\*d^c4<2");
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  TriviaGame game([](uint32_t) { return 0u; });  // order 1, 2, 3, 4
  // The count has to be set before NewGame, which builds the order from it.
  game.SetQuestionCount(TriviaGame::CountQuestions());
  game.NewGame();
  // Slot 0 is a filler, so positions count from 1 like the question numbers.
  EXPECT_EQ(game.Order(), (std::vector<int>{0, 1, 2, 3, 4}));

  // NewGame stands on position 1 and NextQuestion moves on before it shows anything, so question 2
  // comes first. The argument 0 accepts any difficulty; another value looks for that one, as the
  // call with 2 skips question 3.
  ASSERT_TRUE(game.NextQuestion(0));
  EXPECT_EQ(game.CurrentNumber(), 2);
  std::string text;
  EXPECT_FALSE(game.Answer(0, text));
  EXPECT_EQ(text, "Wrong !");
  EXPECT_TRUE(game.Answer(1, text));
  EXPECT_EQ(text, "B.  is correct. c2");
  EXPECT_TRUE(game.Answer(1, text));
  EXPECT_EQ(game.Asked(), 1) << "answering twice counts once";
  EXPECT_EQ(game.Correct(), 0) << "scored at the first answer, which was wrong";

  ASSERT_TRUE(game.NextQuestion(2));
  EXPECT_EQ(game.CurrentNumber(), 4);
  EXPECT_EQ(game.Reveal(), "D.  is correct. c4");
  EXPECT_EQ(game.Asked(), 2);
  EXPECT_EQ(game.PercentCorrect(), 0);

  ASSERT_TRUE(game.NextQuestion(3)) << "no hard question left: back to the first of the order";
  EXPECT_EQ(game.Position(), 1);
  EXPECT_EQ(game.CurrentNumber(), 1);
  EXPECT_EQ(game.Current().Difficulty, 3);
}

TEST_F(RecordText, AllOf1999QuestionsAreReachableInAShuffledOrder) {
  WriteQuestions(data, kMaxTriviaQuestion);
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  EXPECT_TRUE(boxes.boxes().empty());
  TTriviaQuestion q;
  ASSERT_TRUE(ParseTriviaQuestion(1999, q));
  EXPECT_EQ(q.Question, "Q1999");
  EXPECT_EQ(q.Comment, "c1999");

  std::mt19937 gen(20261216);
  // The callback must return a value from 0 to n - 1. The fixed seed repeats the same shuffle on
  // each run.
  TriviaGame game([&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen); });
  game.SetQuestionCount(TriviaGame::CountQuestions());
  ASSERT_EQ(game.QuestionCount(), 1999);
  game.NewGame();
  std::vector<int> order(game.Order().begin() + 1, game.Order().end());
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 1999; ++i) ASSERT_EQ(sorted[i], i + 1) << "a permutation of 1..1999";
  EXPECT_NE(order, sorted) << "shuffled";

  std::set<int> seen;
  for (int i = 0; i < 1999; ++i) {
    ASSERT_TRUE(game.NextQuestion(0));
    EXPECT_EQ(game.Current().Question, "Q" + std::to_string(game.CurrentNumber()));
    seen.insert(game.CurrentNumber());
  }
  EXPECT_EQ(seen.size(), 1999u) << "positions 2..1999, then back to 1";
  EXPECT_EQ(game.Position(), 1);
}

}  // namespace

namespace {

// One step of a walk through the quiz and the counts after it.
struct TriviaStep {
  const char* action;  // "next", "reveal", "A".."D"
  int asked, correct;
};

}  // namespace

// Scored once per question, at its first answer; a reveal scores it wrong and
// later clicks count nothing; an unparseable record is passed over.
TEST_F(RecordText, TriviaWalkWithRevealScoresEachQuestionOnce) {
  // The record is too long to parse but is still loaded, so it counts as one of the four questions
  // and leaves no gap.
  std::string tooLong = "@003 " + std::string(2100, 'x') + "\\a\\*b^c<1";
  WriteAll(data.File("ABTRIV0.TXT"), "@001 one\\*a\\b\\c\\d^c1<1@002 two\\a\\*b\\c\\d^c2<1" + tooLong +
                                         "@004 four\\a\\b\\c\\*d^c4<1");
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  TriviaGame game([](uint32_t) { return 0u; });  // order 1, 2, 3, 4
  game.SetQuestionCount(TriviaGame::CountQuestions());
  ASSERT_EQ(game.QuestionCount(), 4);
  game.NewGame();
  const TriviaStep walk[] = {
      {"next", 0, 0},                                   // question 2 (position 2)
      {"B", 1, 1}, {"A", 1, 1}, {"B", 1, 1},             // right first: one right answer
      {"next", 1, 1},                                   // 3 cannot be parsed: 4
      {"A", 2, 1}, {"B", 2, 1}, {"C", 2, 1}, {"D", 2, 1},  // A to D in turn: wrong, not 100 %
      {"next", 2, 1},                                   // wraps to 1
      {"reveal", 3, 1}, {"A", 3, 1},                     // the right one after a reveal: nothing
      {"next", 3, 1}, {"reveal", 4, 1}, {"reveal", 4, 1},
  };
  std::vector<int> shown;
  for (const TriviaStep& step : walk) {
    SCOPED_TRACE(step.action);
    std::string a = step.action, text;
    if (a == "next") {
      ASSERT_TRUE(game.NextQuestion(0));
      shown.push_back(game.CurrentNumber());
    } else if (a == "reveal") {
      EXPECT_FALSE(game.Reveal().empty());
    } else {
      // The result is ignored because a late click on the right answer may still return true; only
      // the totals matter here.
      game.Answer(a[0] - 'A', text);
    }
    EXPECT_EQ(game.Asked(), step.asked);
    EXPECT_EQ(game.Correct(), step.correct);
    EXPECT_GE(game.Asked(), game.Correct());
  }
  // Question 2 comes round again at the end and is scored anew, so four questions were asked and
  // one was right: 25 %.
  EXPECT_EQ(shown, (std::vector<int>{2, 4, 1, 2}));
  EXPECT_EQ(game.PercentCorrect(), 25);
}

TEST_F(RecordText, NoParseableQuestionShowsNothingAndScoresNothing) {
  WriteAll(data.File("ABTRIV0.TXT"), "@001 " + std::string(2100, 'x') + "\\*a^<1");
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  TriviaGame game([](uint32_t) { return 0u; });
  game.SetQuestionCount(TriviaGame::CountQuestions());
  game.NewGame();
  // With no question it can parse, the search has to give up after one round instead of wrapping
  // for ever.
  EXPECT_FALSE(game.NextQuestion(0));
  EXPECT_FALSE(game.HasQuestion());
  EXPECT_TRUE(game.Current().Question.empty());
  std::string text;
  EXPECT_FALSE(game.Answer(0, text));
  EXPECT_EQ(game.Reveal(), "");
  EXPECT_EQ(game.Asked(), 0);
  EXPECT_EQ(game.Correct(), 0);
}
