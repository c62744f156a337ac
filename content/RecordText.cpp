/*
 * Loads numbered text records from files and serves them as formatted song memos and as quiz
 * questions. LoadRecordTextFiles keeps each buffer in loadedFiles, and ScanRecordBytes fills
 * SongMemoTable or TriviaTable with views into it, so the buffers must outlive the tables. Nothing
 * is parsed at load time: FormatSongMemo and ParseTriviaRecord decode a record when asked, both
 * through FieldWriter. TriviaGame works on question numbers and reads TriviaTable at each step, so
 * the trivia files have to be loaded and counted before NewGame; InitTrivia keeps that order.
 */
#include "content/RecordText.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <random>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "shared/ContentPath.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

std::array<std::string_view, kMemoRecords> SongMemoTable;
std::array<std::string_view, kTriviaRecords> TriviaTable;
std::string SongMemoText;
TriviaState Trivia;

namespace {

// The loaded files; a deque keeps every buffer where it is.
std::deque<std::string> loadedFiles;

constexpr size_t kTriviaRecordLimit = 2000;
constexpr size_t kQuestionLimit = 250;
constexpr size_t kAnswerLimit = 250;
constexpr size_t kCommentLimit = 500;

int RecordNumberAt(std::string_view bytes, size_t at) {
  int n = 0;
  for (size_t k = 1; k <= 3; ++k) {
    // Positions past the end read as '0', so a mark at the very end of the bytes gives 0, which
    // ScanRecordBytes drops. "@1x7" gives 1, 0, 7 and so 107.
    char c = at + k < bytes.size() ? bytes[at + k] : '0';
    n = n * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return n;
}

bool IsDigit(std::string_view bytes, size_t i) { return i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; }

// Trivia numbers above 999 are written with four digits ("@1234"); three
// characters cannot name them. Only 1000..1999 exist, so a number that does
// not start with 1 has three digits ("@0011984" is record 1).
bool FourDigitNumberAt(std::string_view bytes, size_t at) {
  if (at + 1 >= bytes.size() || bytes[at + 1] != '1') return false;
  for (size_t k = 1; k <= 4; ++k)
    if (!IsDigit(bytes, at + k)) return false;
  return true;
}

// Positions of the record marks, in order.
std::vector<size_t> RecordMarks(std::string_view bytes) {
  std::vector<size_t> marks;
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (RecordLeadByte(b)) {
      // Stepping over both bytes keeps a trail byte equal to '@' from being taken for a mark.
      i += 2;
      continue;
    }
    if (b == '@') marks.push_back(i);
    ++i;
  }
  return marks;
}

// Appends one character to a field under the shared blank rules. `single`
// is false for a double-byte pair.
class FieldWriter {
public:
  FieldWriter(std::string& out, size_t limit) : out_(out), limit_(limit) {}
  void Pair(char lead, char trail) {
    // A pair goes in whole or not at all, so a field with one byte left drops it.
    if (out_.size() + 2 > limit_) return;
    out_ += lead;
    out_ += trail;
    lastBackslash_ = false;
  }
  void Single(char c) {
    if (c == '\r' || c == '\n') c = ' ';  // a line end inside a text is a blank, whatever the file's line ends
    if (c == ' ') {
      // Drops a leading blank, and a blank that follows another blank.
      if (out_.empty() || lastBlank_ || out_.size() >= limit_) return;
      Put(c);
      return;
    }
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative and be dropped with the controls.
    if (static_cast<uint8_t>(c) < '!') return;
    if (c == 'p' && lastBackslash_) {
      // One more byte is enough, because the backslash already stored becomes the CR and only the
      // LF is added. "a\pb" is stored as a, CR, LF, b. In a full field the backslash stays and the
      // p is dropped.
      if (out_.size() + 1 > limit_) return;
      out_.back() = '\r';
      out_ += '\n';
      lastBackslash_ = false;
      lastBlank_ = false;
      return;
    }
    if (out_.size() >= limit_) return;
    Put(c);
  }

private:
  void Put(char c) {
    out_ += c;
    lastBlank_ = c == ' ';
    lastBackslash_ = c == '\\';
  }
  std::string& out_;
  size_t limit_;
  bool lastBlank_ = false;
  bool lastBackslash_ = false;
};

}  // namespace

// Mark scanning, memo formatting and trivia parsing share this test. If they disagreed, a trail
// byte could be read as '@', '\' or another control character in one place and as text in another.
bool RecordLeadByte(uint8_t b) {
  if (LanguageIndex != 10) return false;
  return (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
}

void ScanRecordBytes(std::string_view bytes, RecordKind kind) {
  std::vector<size_t> marks = RecordMarks(bytes);
  for (size_t m = 0; m < marks.size(); ++m) {
    size_t at = marks[m];
    size_t end = m + 1 < marks.size() ? marks[m + 1] : bytes.size();
    int n = RecordNumberAt(bytes, at);
    // The first three digits are already in n, so "@1234" goes from 123 to 1234.
    if (kind == RecordKind::Trivia && FourDigitNumberAt(bytes, at)) n = n * 10 + (bytes[at + 4] - '0');
    std::string_view record = bytes.substr(at, end - at);
    if (kind == RecordKind::Memos) {
      // A later record with the same number replaces the earlier one, also across files, as these
      // are loaded in the order 0 to 6. Number 0 is never stored.
      if (n >= 1 && n < kMemoRecords) SongMemoTable[n] = record;
    } else if (n >= 1 && n <= kMaxTriviaQuestion) {
      TriviaTable[n] = record;
    }
  }
}

size_t RecordCutPoint(std::string_view bytes) {
  if (bytes.size() <= kRecordFileLimit) return bytes.size();
  // The last mark at or before the limit: everything before it is whole records.
  size_t cut = 0;
  // The extra byte lets a mark exactly at the limit count, which keeps the full 64900 bytes before
  // it. With marks at 0, 64000 and 65000 the cut is 64000. If the only mark within the limit is at
  // 0, nothing is kept.
  for (size_t m : RecordMarks(bytes.substr(0, kRecordFileLimit + 1))) cut = m;
  return cut;
}

bool LoadRecordTextFiles(RecordKind kind) {
  const std::string& base = kind == RecordKind::Memos ? MemoFileBase : TriviaFileBase;
  if (base.empty()) return true;
  for (int d = 0; d <= 6; ++d) {
    std::string name = base + std::to_string(d) + "." + TextFileExtension;
    auto path = FindContentFile(ContentFolders.Program, name);
    if (!path) {
      name = base + std::to_string(d) + ".TXT";
      std::string folder = FindDataFileFolderQuietly(name);
      if (!folder.empty()) path = FindContentFile(folder, name);
    }
    if (!path) break;
    std::ifstream in(*path, std::ios::binary);
    if (!in) break;
    std::string bytes(kRecordFileLimit + 5, '\0');  // and the number of a record cut off
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.erase(0, 3);  // a UTF-8 mark is no text
    if (bytes.empty()) break;
    size_t keep = RecordCutPoint(bytes);
    if (keep < bytes.size()) {
      // The number is read before the resize, while the mark at the cut and its digits are still
      // in the buffer.
      ShowMessageText(name + ": " + LoadStringById(9471) + " " + std::to_string(RecordNumberAt(bytes, keep)));
      bytes.resize(keep);
      if (bytes.empty()) break;
    }
    bytes += '@';  // the end mark (a mark already there only adds an empty record 0)
    // Moved into the deque before scanning, because the views must point at the stored string;
    // moving a short string can change the address of its bytes.
    loadedFiles.push_back(std::move(bytes));
    ScanRecordBytes(loadedFiles.back(), kind);
  }
  return true;
}

bool LoadSongMemos() {
  SongMemoTable = {};
  SongMemoText.clear();
  return LoadRecordTextFiles(RecordKind::Memos);
}

namespace {

void FormatRecordText(std::string_view record, std::string& out) {
  out.clear();
  FieldWriter w(out, kSongMemoLimit);
  // Input is capped as well as output. Text starts at 4, after "@" and the three number
  // characters, and a shorter record gives an empty memo.
  size_t end = std::min(record.size(), 4 + kSongMemoLimit);
  for (size_t i = 4; i < end;) {
    uint8_t b = static_cast<uint8_t>(record[i]);
    if (RecordLeadByte(b)) {
      if (i + 1 >= end) break;  // the pair would cross the limit
      w.Pair(record[i], record[i + 1]);
      i += 2;
      continue;
    }
    w.Single(record[i]);
    ++i;
  }
}

}  // namespace

const std::string& FormatSongMemo(int song) {
  std::string_view record;
  if (song >= 1 && song < kMemoRecords) record = SongMemoTable[song];
  if (record.empty()) {
    // The "@000" stands in for a record head, since FormatRecordText skips the first four bytes.
    std::string missing = "@000" + LoadStringById(9472);
    FormatRecordText(missing, SongMemoText);
  } else {
    FormatRecordText(record, SongMemoText);
  }
  return SongMemoText;
}

bool ParseTriviaRecord(std::string_view record, TTriviaQuestion& q) {
  q = TTriviaQuestion{};
  // Past "@", the number and one separator; a digit there is the question's own.
  size_t start = FourDigitNumberAt(record, 0) ? 5 : 4;
  // In "@005 Who" the blank at 4 is skipped; in "@0011984" the '1' at 4 is kept, so the question
  // begins "1984".
  if (start < record.size() && !IsDigit(record, start)) ++start;
  if (record.size() > start + kTriviaRecordLimit) return false;
  enum { Question, Answers, Comment } state = Question;
  int answer = 0;
  FieldWriter question(q.Question, kQuestionLimit);
  // Each field has its own writer, so its blank and backslash state is kept apart from the other
  // fields.
  std::array<FieldWriter, 4> answers = {FieldWriter(q.Answers[0], kAnswerLimit), FieldWriter(q.Answers[1], kAnswerLimit),
                                        FieldWriter(q.Answers[2], kAnswerLimit), FieldWriter(q.Answers[3], kAnswerLimit)};
  FieldWriter comment(q.Comment, kCommentLimit);
  // "@005 2+2?\3\4*\5\6^Sum<2" gives the question "2+2?", answers 3, 4, 5 and 6, right answer 1
  // (the '*' marks the answer being read), comment "Sum" and difficulty 2. Backslashes are
  // separators until '^', so "\p" makes a line break only in the comment.
  for (size_t i = start; i < record.size();) {
    uint8_t b = static_cast<uint8_t>(record[i]);
    FieldWriter& w = state == Question ? question : state == Answers ? answers[answer] : comment;
    if (RecordLeadByte(b)) {
      if (i + 1 >= record.size()) break;
      w.Pair(record[i], record[i + 1]);
      i += 2;
      continue;
    }
    char c = record[i++];
    if (state == Question && c == '\\') {
      state = Answers;
    } else if (state == Answers && c == '\\') {
      answer = (answer + 1) % 4;
    } else if (state == Answers && c == '*') {
      q.RightAnswer = answer;
    } else if (state == Answers && c == '^') {
      state = Comment;
    } else if (state == Comment && c == '<') {
      char d = i < record.size() ? record[i] : '1';
      q.Difficulty = d >= '1' && d <= '3' ? d - '0' : 1;
      return true;
    } else {
      w.Single(c);
    }
  }
  return true;
}

bool ParseTriviaQuestion(int n, TTriviaQuestion& q) {
  if (n < 1 || n > kMaxTriviaQuestion || TriviaTable[n].empty()) return false;
  return ParseTriviaRecord(TriviaTable[n], q);
}

// ---- the game ----

TriviaGame::TriviaGame(Random random) : random_(std::move(random)) {
  if (!random_) {
    auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Held by shared pointer so that copies of the std::function draw from one generator instead
    // of repeating its sequence.
    auto gen = std::make_shared<std::mt19937>(seed);
    // The test for 0 keeps n - 1 from wrapping to the largest uint32_t.
    random_ = [gen](uint32_t n) { return n == 0 ? 0u : std::uniform_int_distribution<uint32_t>(0, n - 1)(*gen); };
  }
}

int TriviaGame::CountQuestions() {
  int n = 0;
  while (n < kMaxTriviaQuestion && !TriviaTable[n + 1].empty()) ++n;
  return n;
}

void TriviaGame::NewGame() {
  position_ = 1;
  order_.assign(count_ + 1, 0);
  std::vector<int> unused(count_);
  for (int i = 0; i < count_; ++i) unused[i] = i;
  // Draws without replacement. With three questions and draws 1, 1, 0, unused goes from 0,1,2 to
  // 0,2 to 0, and the order becomes 2, 3, 1.
  for (int i = 0; i < count_; ++i) {
    uint32_t r = random_(static_cast<uint32_t>(count_ - i));
    // Keeps the erase in range if a supplied random returns too large a number.
    if (r >= unused.size()) r = static_cast<uint32_t>(unused.size() - 1);
    order_[i + 1] = unused[r] + 1;
    unused.erase(unused.begin() + r);
  }
  Scores = {};
  asked_ = correct_ = 0;
  unanswered_ = hasQuestion_ = false;
  current_ = TTriviaQuestion{};
}

bool TriviaGame::NextQuestion(int difficulty) {
  unanswered_ = false;
  hasQuestion_ = false;
  current_ = TTriviaQuestion{};
  // The size test catches a question count changed since the last NewGame.
  if (count_ == 0 || order_.size() != static_cast<size_t>(count_) + 1) return false;
  int p = position_ + 1;
  TTriviaQuestion q;
  for (; p <= count_; ++p) {
    if (difficulty == 0) break;
    if (ParseTriviaQuestion(order_[p], q) && q.Difficulty == difficulty) break;
  }
  position_ = p <= count_ ? p : 1;
  // A question that cannot be parsed is never shown: the next one that can is.
  for (int tries = 0; tries < count_; ++tries) {
    if (ParseTriviaQuestion(order_[position_], current_)) {
      hasQuestion_ = unanswered_ = true;
      return true;
    }
    // Steps in 1..count_: with 5 questions, 4 goes to 5 and 5 goes to 1.
    position_ = position_ % count_ + 1;
  }
  current_ = TTriviaQuestion{};
  return false;
}

bool TriviaGame::Answer(int answer, std::string& text) {
  if (!hasQuestion_) {
    text.clear();
    return false;
  }
  bool right = answer == current_.RightAnswer;
  // Scored once, at the first answer; after a reveal nothing more counts.
  if (unanswered_) {
    ++asked_;
    if (right) ++correct_;
  }
  unanswered_ = false;
  if (right) {
    text = std::string(1, static_cast<char>('A' + answer)) + LoadStringById(316) + current_.Comment;
    return true;
  }
  text = LoadStringById(315);
  return false;
}

std::string TriviaGame::Reveal() {
  if (!hasQuestion_) return {};
  // A reveal before any answer counts as asked but not as correct, so it lowers PercentCorrect.
  if (unanswered_) ++asked_;
  unanswered_ = false;
  return std::string(1, static_cast<char>('A' + current_.RightAnswer)) + LoadStringById(316) + current_.Comment;
}

void InitTrivia(TriviaGame::Random random) {
  if (Trivia.initialised) return;
  Trivia.initialised = true;
  Trivia.outOfMemory = !LoadRecordTextFiles(RecordKind::Trivia);
  Trivia.game = std::make_unique<TriviaGame>(std::move(random));
  // The count has to be set first, because NewGame sizes the order from it.
  Trivia.game->SetQuestionCount(TriviaGame::CountQuestions());
  if (Trivia.game->QuestionCount() > 0) Trivia.game->NewGame();
}

void ResetRecordTextState() {
  // The tables are emptied before the buffers they view are freed.
  SongMemoTable = {};
  TriviaTable = {};
  SongMemoText.clear();
  loadedFiles.clear();
  Trivia = TriviaState{};
}
