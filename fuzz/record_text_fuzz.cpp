// Memo and trivia record files over arbitrary bytes: the scan, the cut, the
// memo formatting and the question parser stay inside the data and their
// limits.
#include <cstdlib>
#include <string>

#include "content/RecordText.h"
#include "fuzz/FuzzReplay.h"
#include "shared/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LanguageIndex = size > 0 && data[0] % 2 ? 10 : 0;
  ResetRecordTextState();
  // An exact-size copy, so a read past the data is caught.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t keep = RecordCutPoint(bytes);
  if (keep > bytes.size() || keep > kRecordFileLimit) std::abort();
  bytes.resize(keep);
  ScanRecordBytes(bytes, RecordKind::Memos);
  ScanRecordBytes(bytes, RecordKind::Trivia);
  for (int s = 0; s < kMemoRecords; ++s)
    if (FormatSongMemo(s).size() > kSongMemoLimit) std::abort();
  TTriviaQuestion q;
  for (int n = 1; n <= kMaxTriviaQuestion; ++n) {
    if (TriviaTable[n].empty() || !ParseTriviaQuestion(n, q)) continue;
    if (q.Question.size() > 250 || q.Comment.size() > 500 || q.RightAnswer < 0 || q.RightAnswer > 3 ||
        q.Difficulty < 1 || q.Difficulty > 3)
      std::abort();
    for (const std::string& a : q.Answers)
      if (a.size() > 250) std::abort();
  }
  ResetRecordTextState();
  return 0;
}
