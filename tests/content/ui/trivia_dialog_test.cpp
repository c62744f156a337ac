// The trivia quiz dialog driven by QTest clicks with a seeded generator, the
// quiz command's messages, the disc wait box and the favourites dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <random>

#include "content/ui/DiscPromptWindows.h"
#include "content/ui/FavoritesDialogs.h"
#include "content/ui/TTRIVIADIALOG.h"
#include "platform/ui/Pump.h"
#include "shared/ui/FileDialogs.h"
#include "tests/content/content_test_support.h"

using namespace content_test;
namespace fs = std::filesystem;

namespace {

// Fixture for the widget tests below. It adds a process-wide QApplication and the content prefix
// to what ContentTest sets up, plus a lookup of child widgets by object name, which is how the
// tests reach every control.
class ContentUi : public ContentTest {
protected:
  void SetUp() override {
    // Qt allows one application object per process, so the first test creates it and later ones
    // find it here. The platform variable has to be set before the constructor, which reads it; a
    // value already in the environment wins.
    if (!QApplication::instance()) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // QApplication keeps a reference to argc and uses argv for as long as it lives, so both must
      // be static and not locals of SetUp.
      static int argc = 1;
      static char name[] = "test_content_ui";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
    ContentTest::SetUp();
    // The names ABTRIV0.TXT and AB003.MID used below start with this prefix.
    ApplyDefineLine("PREFIX=AB");
  }
  template <class T>
  T* Child(QWidget* w, const char* name) {
    // A missing child fails the test under its name. The fatal ASSERT macros cannot be used here
    // because the function returns a value.
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
};

// Six questions; the right answer of question n is letter (n - 1) % 4.
void WriteQuiz(const TempFolder& folder) {
  std::string file;
  // The array is rebuilt on each pass, so only one answer carries the star. For n = 2 the line
  // reads @002, the question, Bach, *Handel, Haydn, Mozart, then the comment and difficulty 1 + 2
  // % 3 = 3. The fixed "@00" gives three digits only while n stays below 10.
  for (int n = 1; n <= 6; ++n) {
    std::string answers[4] = {"Bach", "Handel", "Haydn", "Mozart"};
    answers[(n - 1) % 4].insert(0, "*");
    file += "@00" + std::to_string(n) + " Question number " + std::to_string(n) + "?\\" + answers[0] + "\\" +
            answers[1] + "\\" + answers[2] + "\\" + answers[3] + "^Comment " + std::to_string(n) + ".<" +
            std::to_string(1 + n % 3) + "\r\n";
  }
  WriteAll(folder.File("ABTRIV0.TXT"), file);
}

// Clicks a radio button on its indicator (its middle may lie past the text).
void ClickRadio(QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Copies of the returned function share one engine through the pointer, so they continue one
// sequence. Results run from 0 to n - 1; n must not be 0, since n - 1 would wrap to the largest
// uint32_t.
TriviaGame::Random Seeded(uint32_t seed) {
  auto gen = std::make_shared<std::mt19937>(seed);
  return [gen](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(*gen); };
}

// Plays one game through the dialog. The order of the questions depends on the generator, so the
// expected texts and letters are derived from the current number and not written out.
TEST_F(ContentUi, TriviaAnswersByClicksCountAndScreenshot) {
  WriteQuiz(data);
  InitTrivia(Seeded(7));
  ASSERT_EQ(Trivia.game->QuestionCount(), 6);
  // The names are set before the dialog is built, which shows them in its fields: index 1 appears
  // in PlayerName2.
  Trivia.game->PlayerNames = {"Ann", "Bob", "", ""};
  TTRIVIADIALOG dialog(*Trivia.game);
  dialog.resize(560, 470);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  auto* memo = Child<QPlainTextEdit>(&dialog, "TriviaMemo");
  auto* comment = Child<QLabel>(&dialog, "NoCommentAvailable");
  auto number = [&] { return Trivia.game->CurrentNumber(); };
  EXPECT_EQ(memo->toPlainText().toStdString(), "Question number " + std::to_string(number()) + "?");
  EXPECT_EQ(Child<QLineEdit>(&dialog, "PlayerName2")->text(), "Bob");
  const char* radios[4] = {"RadioButtonID202", "RadioButtonID203", "RadioButtonID204", "RadioButtonID205"};

  // A wrong answer, then the right one: scored at the first, so asked once, correct none.
  int right = (number() - 1) % 4;
  // The letter after the right one is always wrong; the modulo wraps D round to A.
  ClickRadio(Child<QRadioButton>(&dialog, radios[(right + 1) % 4]));
  EXPECT_EQ(comment->text(), "Wrong !");
  ClickRadio(Child<QRadioButton>(&dialog, radios[right]));
  EXPECT_EQ(comment->text().toStdString(),
            std::string(1, char('A' + right)) + ".  is correct. Comment " + std::to_string(number()) + ".");
  // These three labels hold the right answers, the questions asked and the percentage.
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID223")->text(), "0");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID224")->text(), "1");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID225")->text(), "0");

  // The next question answered right at once, A to D clicked after it: still one of two.
  QTest::mouseClick(Child<QPushButton>(&dialog, "Any"), Qt::LeftButton);
  // The question has changed, so the right letter has to be worked out again.
  right = (number() - 1) % 4;
  ClickRadio(Child<QRadioButton>(&dialog, radios[right]));
  for (const char* r : radios) ClickRadio(Child<QRadioButton>(&dialog, r));
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID223")->text(), "1");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID224")->text(), "2");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID225")->text(), "50");

  // Hard questions only (difficulty 3: numbers 2 and 5), then a reveal.
  QTest::mouseClick(Child<QPushButton>(&dialog, "Hard"), Qt::LeftButton);
  int shown = number();
  if (Trivia.game->Position() != 1) {
    EXPECT_EQ(Trivia.game->Current().Difficulty, 3) << shown;
  }
  // The reveal counts the question as asked but not as right, so the totals go from 1 of 2 to 1 of
  // 3, shown as 33.
  QTest::mouseClick(Child<QPushButton>(&dialog, "Reveal"), Qt::LeftButton);
  EXPECT_TRUE(Child<QRadioButton>(&dialog, radios[(shown - 1) % 4])->isChecked());
  ClickRadio(Child<QRadioButton>(&dialog, radios[(shown - 1) % 4]));  // after the reveal: nothing scores
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID223")->text(), "1");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID224")->text(), "3");
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID225")->text(), "33");

  QApplication::processEvents();  // the layout catches up with the new texts
  // Saving an image does not create missing folders.
  fs::create_directories(std::string(KF_BINARY_DIR) + "/screenshots");
  EXPECT_TRUE(dialog.grab().save(QString(KF_BINARY_DIR) + "/screenshots/TTRIVIADIALOG.png"));

  // New game: counts back to 0, a fresh order.
  QTest::mouseClick(Child<QPushButton>(&dialog, "NewGame"), Qt::LeftButton);
  EXPECT_EQ(Child<QLabel>(&dialog, "LabelID224")->text(), "0");
  EXPECT_EQ(Trivia.game->Asked(), 0);
}

TEST_F(ContentUi, TriviaQuitChecksTheScoresAndKeepsTheNames) {
  WriteQuiz(data);
  InitTrivia(Seeded(1));
  TTRIVIADIALOG dialog(*Trivia.game);
  dialog.show();
  auto* score = Child<QLineEdit>(&dialog, "ScoreSpin1");
  struct Case {
    const char* text;
    const char* caption;
  } cases[] = {{"lots", "Invalid # was typed in "}, {"20001", "Value entered was out of range"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each case, so that the count of 1 and index 0 refer to this click alone.
    boxes.Clear();
    score->setText(c.text);
    QTest::mouseClick(Child<QPushButton>(&dialog, "OKQuit"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(score->text(), "0") << "the old value comes back";
  }
  // Still the box of the last case, 20001.
  EXPECT_EQ(boxes.boxes()[0].text, " Acceptable range = 0 to 20000. You entered 20001");
  // Typed keys are inserted into the text already there, so the restored 0 is removed first.
  score->clear();
  QTest::keyClicks(score, "250");
  Child<QLineEdit>(&dialog, "PlayerName3")->setText("Carolina");
  boxes.Clear();
  QTest::mouseClick(Child<QPushButton>(&dialog, "OKQuit"), Qt::LeftButton);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_FALSE(dialog.isVisible());
  // The numbering differs: ScoreSpin1 fills Scores[1], while PlayerName3 fills PlayerNames[2].
  EXPECT_EQ(Trivia.game->Scores[1], 250);
  EXPECT_EQ(Trivia.game->PlayerNames[2], "Carolina");
}

TEST_F(ContentUi, QuizWithoutQuestionsSaysSo) {
  // No quiz file was written in this test, so the command ends with its message.
  RunTriviaQuiz(nullptr, Seeded(1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Trivia Questions Not Found."}));
}

TEST_F(ContentUi, DiscWaitBoxShowsAndEndsWhenTheVolumeAppears) {
  TempFolder disc;
  WriteAll(disc.File("DEFINE.TXT"), "PREFIX=AB\n");
  WriteAll(disc.File("AB003.MID"), "x");
  DiscPromptWindows windows;
  windows.stepMs = 5;
  int probes = 0;
  bool sawBox = false;
  // Each probe also notes whether the box was visible, because it no longer exists once the wait
  // is over. The first two probes report no volume and the third reports the disc folder, so the
  // wait has to last through two empty answers.
  windows.volumes = [&] {
    sawBox = sawBox || (windows.Box() && windows.Box()->isVisible());
    return ++probes < 3 ? std::vector<std::string>{} : std::vector<std::string>{disc.Folder()};
  };
  SetDiscPromptUi(&windows);
  EXPECT_EQ(GetDataFileFolder("AB003.MID"), disc.Folder());
  // Unregistered before the local windows object goes out of scope.
  SetDiscPromptUi(nullptr);
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(windows.Box(), nullptr) << "the box is gone after the wait";
  EXPECT_EQ(probes, 3);
}

void ChooseFile(QFileDialog* d);
// The hook receives only the dialog, so the path to choose travels through this global and must be
// set before a dialog opens.
std::string gChoice;
void ChooseFile(QFileDialog* d) {
  d->selectFile(QString::fromStdString(gChoice));
  // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
  // dialog's own version still runs.
  static_cast<QDialog*>(d)->accept();
}

TEST_F(ContentUi, FavouritesSaveAsCapitalisesTheNameAndAsksBeforeOverwriting) {
  SetFileDialogTestHook(ChooseFile);
  gChoice = data.File("mine.fav");
  FavoriteFlags[4] = 1;
  ASSERT_TRUE(SaveFavoritesAs());
  EXPECT_EQ(CurrentFavoritesFile, data.File("MINE.fav"));
  EXPECT_EQ(ReadAll(data.File("MINE.fav")).size(), 401u);

  // The flag now differs from the saved byte, so an unwanted overwrite would show as 0 at index 4.
  FavoriteFlags[4] = 0;
  boxes.SetAnswer(IDNO);
  EXPECT_FALSE(SaveFavoritesAs());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("File Already Exists.  Overwrite?"), std::string::npos);
  EXPECT_EQ(ReadAll(data.File("MINE.fav"))[4], 1) << "not overwritten";

  // A name that differs only in case is the same file: asked about, and
  // written over under its stored name, never a second file beside it.
  FavoriteFlags[4] = FavoriteFlags[7] = 1;
  boxes.Clear();
  boxes.SetAnswer(IDYES);
  gChoice = data.File("MINE.FAV");
  ASSERT_TRUE(SaveFavoritesAs());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(data.Names(), (std::vector<std::string>{"MINE.fav"}));
  EXPECT_EQ(CurrentFavoritesFile, data.File("MINE.fav"));
  EXPECT_EQ(ReadAll(data.File("MINE.fav"))[7], 1);

  // Flags and file name are cleared so that the values checked next can only come from loading.
  FavoriteFlags = {};
  CurrentFavoritesFile.clear();
  gChoice = data.File("MINE.fav");
  ASSERT_TRUE(LoadFavoritesFrom());
  EXPECT_EQ(FavoriteFlags[4], 1);
  EXPECT_EQ(FavoriteFlags[7], 1);
  EXPECT_EQ(CurrentFavoritesFile, data.File("MINE.fav"));
  // The hook outlives the test unless removed, and would answer file dialogs opened later.
  SetFileDialogTestHook(nullptr);
}

}  // namespace
