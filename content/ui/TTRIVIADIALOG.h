// The music trivia quiz dialog and the quiz command.
//
// The dialog plays the game held in Trivia (content/RecordText.h): the
// question in TriviaMemo (item 201), the answers as the captions of
// RadioButtonID202..205, the result and comment in NoCommentAvailable (206),
// the counts in LabelID223..225, four players' names and scores.
//
// Window thread only.
#pragma once
#include <QPointer>
#include <memory>

#include "content/RecordText.h"
#include "shared/ui/TXQForm.h"

class QAbstractButton;
class QLineEdit;

namespace Ui {
class TTRIVIADIALOG;
}

class TTRIVIADIALOG : public TXQForm {
  Q_OBJECT
public:
  // `game` is borrowed and outlives the dialog.
  explicit TTRIVIADIALOG(TriviaGame& game, QWidget* owner = nullptr);
  ~TTRIVIADIALOG() override;

  // Difficulty buttons and answers, as the controls do.
  void ChooseDifficulty(int difficulty);
  void ChooseAnswer(int answer);
  void RevealAnswer();
  void StartNewGame();
  // OKQuit: checks the four score boxes (0..20000); closes when all are good.
  void OkQuit();

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowQuestion();
  void ShowCounts();
  void ShowResult(const std::string& text);
  void Localize();
  QLineEdit* ScoreBox(int i) const;
  QLineEdit* NameBox(int i) const;
  QAbstractButton* AnswerButton(int i) const;
  QAbstractButton* DifficultyButton(int d) const;

  std::unique_ptr<Ui::TTRIVIADIALOG> ui_;
  TriviaGame& game_;
  int lastDifficulty_ = 0;
};

// The quiz command: sets the quiz up on the first call (string 322 when
// memory ran out, string 696 when there are no questions), then runs the
// dialog modally. `random` is used by the set-up only (a seeded generator
// for tests).
void RunTriviaQuiz(QWidget* owner, TriviaGame::Random random = {});
