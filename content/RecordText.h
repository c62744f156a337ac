// Record text files: song memos (prefix + "MEMO") and trivia questions
// (prefix + "TRIV"), up to seven files of each kind, digit 0..6 + "." + the
// language's text extension.
//
// A record starts with "@" and three characters giving its number (a
// character other than a digit counts as 0) and runs to the next "@". Trivia
// numbers 1000..1999 are written with four digits. An "@"
// that is the second byte of a double-byte character is not a mark. The files
// stay loaded for the whole run; the tables point into them.
//
// Texts are bytes of the content's code page (ContentText() shows them).
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class RecordKind { Memos, Trivia };

inline constexpr size_t kRecordFileLimit = 64900;  // bytes read of one file
inline constexpr int kMemoRecords = 401;           // songs 1..400
inline constexpr int kTriviaRecords = 2001;        // questions 1..1999
inline constexpr int kMaxTriviaQuestion = 1999;
inline constexpr size_t kSongMemoLimit = 2000;     // bytes of a formatted memo

// Each entry views one record from its "@" to the end of the record (without
// the next "@"); empty = none.
extern std::array<std::string_view, kMemoRecords> SongMemoTable;
extern std::array<std::string_view, kTriviaRecords> TriviaTable;
extern std::string SongMemoText;  // the formatted memo of the song last formatted

// A lead byte of a double-byte character in a record file: none unless the
// language is 10, then 0x80..0x9F and 0xE0..0xFF.
bool RecordLeadByte(uint8_t b);

// Scans one file's bytes into the kind's table (for the loader, tools and
// fuzzing). `bytes` must stay alive as long as the table is used. Records
// after kRecordFileLimit were cut by the caller.
void ScanRecordBytes(std::string_view bytes, RecordKind kind);

// Cuts a file's bytes that exceed kRecordFileLimit at its last whole record
// within the limit; returns the number of bytes kept (the full size when it
// fits).
size_t RecordCutPoint(std::string_view bytes);

// Loads the files of a kind from the program folder (language extension),
// else the data folder (".TXT", through the locator); stops at the first
// missing or empty file. A file over the limit is cut at a record boundary
// with one message. False only when memory runs out.
bool LoadRecordTextFiles(RecordKind kind);

// Memos: every entry first reads "Memo Not Found.", then the files are loaded.
// Called once, after start-up settled the prefix, the language and the disc.
bool LoadSongMemos();
// Fills SongMemoText from the song's record: blanks collapsed, no leading
// blank, controls dropped, "\p" a line break (CR LF), at most 2000 bytes and
// never half a double-byte pair. Returns SongMemoText.
const std::string& FormatSongMemo(int song);

struct TTriviaQuestion {
  std::string Question;               // up to 250 bytes
  std::array<std::string, 4> Answers; // up to 250 bytes each
  int RightAnswer = 0;                // 0..3
  std::string Comment;                // up to 500 bytes
  int Difficulty = 1;                 // 1..3
};
// Parses question n (1..1999); false when it does not exist or is longer than
// 2000 bytes.
bool ParseTriviaQuestion(int n, TTriviaQuestion& q);
// Parses a record's text (from its "@") as above.
bool ParseTriviaRecord(std::string_view record, TTriviaQuestion& q);

// The quiz: questions, the shuffled order, the scores. `random(n)` gives
// 0..n-1 (seeded from the clock unless a test sets one).
class TriviaGame {
public:
  using Random = std::function<uint32_t(uint32_t n)>;
  explicit TriviaGame(Random random = {});

  // The number of questions: records 1..n that exist without a gap.
  static int CountQuestions();

  void SetQuestionCount(int n) { count_ = n; }
  int QuestionCount() const { return count_; }
  // Position 1, a new order (a permutation of 1..n in positions 1..n), scores and counts 0.
  void NewGame();
  // Moves to the next question of difficulty d (0 any) after the current
  // position; at the end of the order it starts over at position 1. A
  // question that cannot be parsed is passed over for the next that can;
  // false when none can (then no question is shown and answers count nothing).
  bool NextQuestion(int difficulty);
  // Answers 0..3: true when right. The text for the comment box in `text`.
  // Only the first answer to a question, before any reveal, is scored.
  bool Answer(int answer, std::string& text);
  // The right letter, string 316 and the comment.
  std::string Reveal();

  const TTriviaQuestion& Current() const { return current_; }
  int CurrentNumber() const { return order_.empty() ? 0 : order_[position_]; }
  int Position() const { return position_; }
  const std::vector<int>& Order() const { return order_; }
  int Asked() const { return asked_; }
  int Correct() const { return correct_; }
  int PercentCorrect() const { return asked_ == 0 ? 0 : correct_ * 100 / asked_; }
  bool Unanswered() const { return unanswered_; }
  bool HasQuestion() const { return hasQuestion_; }
  int Difficulty() const { return difficulty_; }
  void SetDifficulty(int d) { difficulty_ = d; }
  std::array<int32_t, 4> Scores{};
  std::array<std::string, 4> PlayerNames;

private:
  Random random_;
  int count_ = 0;
  std::vector<int> order_;  // [0] = 0, [1..n] a permutation of 1..n
  int position_ = 1;
  int asked_ = 0;
  int correct_ = 0;
  int difficulty_ = 0;
  bool unanswered_ = false;
  bool hasQuestion_ = false;  // a parsed question is shown
  TTriviaQuestion current_;
};

// Quiz set-up state kept for the run (InitTrivia runs once).
struct TriviaState {
  bool initialised = false;
  bool outOfMemory = false;
  std::unique_ptr<TriviaGame> game;
};
extern TriviaState Trivia;
// Loads the trivia files, counts the questions and starts a game when there
// are any (once per run).
void InitTrivia(TriviaGame::Random random = {});

// Loaded buffers and tables back to none. For tests.
void ResetRecordTextState();
