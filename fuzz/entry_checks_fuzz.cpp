// The entry checks of the dialogs over arbitrary text: a value reported good
// lies in its range, the strict check never accepts what the trimming one
// refuses, and a note name read once reads the same again from its
// normalised text.
#include <string>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "shared/EntryChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (auto [lo, hi] : {std::pair<int64_t, int64_t>{0, 127}, {-32766, 32768}, {INT64_MIN / 2, INT64_MAX / 2}}) {
    IntegerEntry e = CheckIntegerText(text, lo, hi);
    if (e.status == kEntryOk) FUZZ_CHECK(e.value >= lo && e.value <= hi);
    IntegerEntry strict = CheckIntegerTextStrict(text, lo, hi);
    if (strict.status == kEntryOk) {
      FUZZ_CHECK(strict.value >= lo && strict.value <= hi);
      FUZZ_CHECK(e.status == kEntryOk && e.value == strict.value);
    }
  }
  FloatEntry f = CheckFloatText(text, -1000.0, 1000.0);
  if (f.status == kEntryOk) FUZZ_CHECK(f.value >= -1000.0 && f.value <= 1000.0);

  std::string note = text;
  int n = ParseNoteName(note);
  FUZZ_CHECK(n >= -1 && n <= 127);
  if (n >= 0) {
    std::string again = note;
    FUZZ_CHECK(ParseNoteName(again) == n);
    FUZZ_CHECK(again == note);
  }
  return 0;
}
