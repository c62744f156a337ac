/*
 * Plays a trivia quiz on a borrowed TriviaGame, which holds the question, counts, scores and
 * player names. Showing the dialog loads a first question; after that a difficulty or answer click
 * changes the game first, and ShowQuestion, ShowResult or ShowCounts then redraws the controls
 * from it. Typed scores reach the game as soon as they are in range, while names are stored only
 * once OkQuit has accepted all four scores. RunTriviaQuiz has to set the game up before it builds
 * a dialog on it.
 */
#include "content/ui/TTRIVIADIALOG.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "content/ContentDefinition.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "ui_TTRIVIADIALOG.h"

namespace {
// OkQuit's message spells this limit out as text, so both have to change together.
constexpr int32_t kMaxScore = 20000;

QString Shown(const std::string& bytes) { return QString::fromStdString(ContentText(bytes)); }
}  // namespace

TTRIVIADIALOG::TTRIVIADIALOG(TriviaGame& game, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TTRIVIADIALOG>()), game_(game) {
  ui_->setupUi(this);
  lastDifficulty_ = game_.Difficulty();
  for (int i = 0; i < 4; ++i) {
    connect(AnswerButton(i), &QAbstractButton::clicked, this, [this, i] { ChooseAnswer(i); });
    ScoreBox(i)->installEventFilter(this);
    // textEdited fires for typing but not for setText. A bad value leaves the last good one in the
    // game for OkQuit to put back: typing 20001 stores 2, 20, 200 and 2000, then rejects the fifth
    // digit, so Scores holds 2000.
    connect(ScoreBox(i), &QLineEdit::textEdited, this, [this, i](const QString& text) {
      bool ok = false;
      int v = text.trimmed().toInt(&ok);
      if (ok && v >= 0 && v <= kMaxScore) game_.Scores[i] = v;
    });
  }
  for (int d = 0; d <= 3; ++d)
    connect(DifficultyButton(d), &QAbstractButton::clicked, this, [this, d] { ChooseDifficulty(d); });
  connect(ui_->Reveal, &QPushButton::clicked, this, &TTRIVIADIALOG::RevealAnswer);
  connect(ui_->NewGame, &QPushButton::clicked, this, &TTRIVIADIALOG::StartNewGame);
  connect(ui_->OKQuit, &QPushButton::clicked, this, &TTRIVIADIALOG::OkQuit);
  connect(ui_->HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TTRIVIADIALOG::~TTRIVIADIALOG() = default;

QLineEdit* TTRIVIADIALOG::ScoreBox(int i) const {
  QLineEdit* boxes[4] = {ui_->ScoreSpin0, ui_->ScoreSpin1, ui_->ScoreSpin2, ui_->ScoreSpin3};
  return boxes[i];
}
QLineEdit* TTRIVIADIALOG::NameBox(int i) const {
  QLineEdit* names[4] = {ui_->PlayerName1, ui_->PlayerName2, ui_->PlayerName3, ui_->PlayerName4};
  return names[i];
}
QAbstractButton* TTRIVIADIALOG::AnswerButton(int i) const {
  QAbstractButton* b[4] = {ui_->RadioButtonID202, ui_->RadioButtonID203, ui_->RadioButtonID204, ui_->RadioButtonID205};
  return b[i];
}
// The index is also the difficulty value given to the game: 0 Any, 1 Easy, 2 Med, 3 Hard.
QAbstractButton* TTRIVIADIALOG::DifficultyButton(int d) const {
  QAbstractButton* b[4] = {ui_->Any, ui_->Easy, ui_->Med, ui_->Hard};
  return b[d];
}

void TTRIVIADIALOG::Localize() {
  if (!LocalizeCaptions) return;
  auto text = [](uint16_t id) { return QString::fromStdString(LoadStringById(id)); };
  setWindowTitle(text(306));
  ui_->NewGame->setText(text(307));
  ui_->OKQuit->setText(text(308));
  ui_->HelpButton->setText(text(272));
  ui_->Reveal->setText(text(309));
  ui_->Easy->setText(text(310));
  ui_->Med->setText(text(311));
  ui_->Hard->setText(text(312));
  ui_->Any->setText(text(313));
  ui_->ScoresBox->setTitle(text(314));
  ui_->CorrectLabel->setText(text(325));
  ui_->NextLabel->setText(text(326));
  QLabel* letters[4] = {ui_->LabelA, ui_->LabelB, ui_->LabelC, ui_->LabelD};
  for (int i = 0; i < 4; ++i) letters[i]->setText(text(uint16_t(327 + i)));
}

void TTRIVIADIALOG::showEvent(QShowEvent* event) {
  Localize();
  game_.Scores = {};
  for (int i = 0; i < 4; ++i) {
    ScoreBox(i)->setText("0");
    NameBox(i)->setText(QString::fromStdString(game_.PlayerNames[i]));
  }
  game_.NextQuestion(0);
  ShowQuestion();
  ShowCounts();
  TXQForm::showEvent(event);
}

bool TTRIVIADIALOG::eventFilter(QObject* watched, QEvent* event) {
  // A mouse release in a score box hands the focus back to the chosen difficulty button. The event
  // still goes on to the base class filter.
  if (event->type() == QEvent::MouseButtonRelease)
    for (int i = 0; i < 4; ++i)
      if (watched == ScoreBox(i)) DifficultyButton(lastDifficulty_)->setFocus();
  return TXQForm::eventFilter(watched, event);
}

void TTRIVIADIALOG::ShowQuestion() {
  const TTriviaQuestion& q = game_.Current();
  ui_->TriviaMemo->setPlainText(Shown(q.Question));
  for (int i = 0; i < 4; ++i) {
    AnswerButton(i)->setText(Shown(q.Answers[i]));
    AnswerButton(i)->setChecked(false);
  }
  ui_->NoCommentAvailable->setText(" ");
  DifficultyButton(lastDifficulty_)->setFocus();
}

void TTRIVIADIALOG::ShowCounts() {
  ui_->LabelID223->setText(QString::number(game_.Correct()));
  ui_->LabelID224->setText(QString::number(game_.Asked()));
  ui_->LabelID225->setText(QString::number(game_.PercentCorrect()));
}

void TTRIVIADIALOG::ShowResult(const std::string& text) {
  ui_->NoCommentAvailable->setText(Shown(text));
  ShowCounts();
}

void TTRIVIADIALOG::ChooseDifficulty(int difficulty) {
  // Set before ShowQuestion, which moves the focus to the button of this index.
  lastDifficulty_ = difficulty;
  game_.SetDifficulty(difficulty);
  game_.NextQuestion(difficulty);
  ShowQuestion();
}

void TTRIVIADIALOG::ChooseAnswer(int answer) {
  std::string text;
  if (!game_.Answer(answer, text)) QApplication::beep();
  for (int i = 0; i < 4; ++i) AnswerButton(i)->setChecked(i == answer);
  ShowResult(text);
}

void TTRIVIADIALOG::RevealAnswer() {
  std::string text = game_.Reveal();
  for (int i = 0; i < 4; ++i) AnswerButton(i)->setChecked(i == game_.Current().RightAnswer);
  ShowResult(text);
}

void TTRIVIADIALOG::StartNewGame() {
  game_.NewGame();
  for (int i = 0; i < 4; ++i) ScoreBox(i)->setText("0");
  game_.NextQuestion(lastDifficulty_);
  ShowQuestion();
  ShowCounts();
}

void TTRIVIADIALOG::OkQuit() {
  for (int i = 0; i < 4; ++i) {
    QLineEdit* box = ScoreBox(i);
    bool ok = false;
    // Parsed as 64 bits so that a number such as 3000000000 still gets the range message with its
    // value; an empty box or letters fail the parse and get the other message.
    int64_t v = box->text().trimmed().toLongLong(&ok);
    if (!ok) {
      AppMessageBox(nullptr, LoadStringById(320), LoadStringById(321), MB_OK | MB_ICONWARNING);
    } else if (v < 0 || v > kMaxScore) {
      QApplication::beep();
      AppMessageBox(nullptr, LoadStringById(318) + "0 to 20000" + LoadStringById(319) + std::to_string(v),
                    LoadStringById(317), MB_OK | MB_ICONWARNING);
    } else {
      game_.Scores[i] = static_cast<int32_t>(v);
      continue;
    }
    // Reached only for a bad box: the last good score returns and the dialog stays open. Boxes
    // before this one have already been stored, later ones are not looked at.
    box->setText(QString::number(game_.Scores[i]));
    box->setFocus();
    return;
  }
  // The cut is eight UTF-16 units, made before the conversion to UTF-8, so a stored name can be
  // longer than eight bytes.
  for (int i = 0; i < 4; ++i) game_.PlayerNames[i] = NameBox(i)->text().left(8).toStdString();
  done(mrOk);
}

void RunTriviaQuiz(QWidget* owner, TriviaGame::Random random) {
  InitTrivia(std::move(random));
  if (Trivia.outOfMemory) {
    ShowMessageText(LoadStringById(322));
    return;
  }
  if (!Trivia.game || Trivia.game->QuestionCount() == 0) {
    ShowMessageText(LoadStringById(696));
    return;
  }
  TTRIVIADIALOG dialog(*Trivia.game, owner);
  dialog.exec();
}
