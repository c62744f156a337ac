// Every file of the public MIDI torture set loads or is refused with a
// message, and leaves a sound model either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "SongTestSupport.h"

namespace {
namespace fs = std::filesystem;

// Takes each regular file whatever its extension, which is why LICENSE.md and a .syx dump are
// among the cases. Directory order is unspecified, so the names are sorted to keep the test order
// the same from run to run.
std::vector<std::string> TortureFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(fs::path(KF_TESTDATA) / "smf"))
    if (e.is_regular_file()) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// What some files must give; the others only have to load cleanly or be
// refused with a message.
struct Expected {
  MidiLoadResult result;
  int tracks;  // tracks holding events
  // Empty means no text is compared. Otherwise only the first box shown has to match.
  std::string message;
};
const std::map<std::string, Expected>& Expectations() {
  // Built on the first call, which comes from inside a test body, so LoadStringById does not run
  // during static initialization.
  static const std::map<std::string, Expected> e = {
      {"test-2-tracks-type-2.mid", {MidiLoadResult::Refused, 0, LoadStringById(43)}},
      {"test-not-a-midi-file.mid", {MidiLoadResult::Refused, 0, LoadStringById(42)}},
      {"test-empty-file.mid", {MidiLoadResult::Refused, 0, LoadStringById(42)}},
      {"test-syx-7e-06-01-id-request.syx", {MidiLoadResult::Refused, 0, LoadStringById(42)}},
      {"LICENSE.md", {MidiLoadResult::Refused, 0, LoadStringById(42)}},
      {"test-corrupt-file-missing-byte.mid", {MidiLoadResult::LoadedWithErrors, 1, LoadStringById(12)}},
      {"test-non-midi-track.mid", {MidiLoadResult::Loaded, 1, ""}},
      {"test-empty.mid", {MidiLoadResult::Loaded, 0, ""}},
      {"test-2-tracks-type-1.mid", {MidiLoadResult::Loaded, 2, ""}},
      {"test-karaoke-kar.mid", {MidiLoadResult::Loaded, 1, ""}},
      {"test-illegal-message-all.mid", {MidiLoadResult::Loaded, 1, ""}},
  };
  return e;
}

class TortureSetTest : public SongModelTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TortureSetTest, LoadsOrIsRefusedWithAMessage) {
  RecordingMessageSink sink;
  // Not const, because the loader takes the name as a variable and a refusal must leave it empty.
  std::string name = (fs::path(KF_TESTDATA) / "smf" / GetParam()).string();
  MidiLoadResult r = LoadMidiFile(name);
  // Checked before looking at the result, so a refused or partly read file is held to the same
  // standard as a good one.
  ExpectModelConsistent();
  if (r == MidiLoadResult::Refused) {
    EXPECT_EQ(name, "");
    EXPECT_FALSE(SongHasEvents());
  }
  if (r == MidiLoadResult::Loaded) {
    EXPECT_TRUE(sink.boxes().empty());
  } else {
    // Covers both Refused and LoadedWithErrors: each owes the user at least one box.
    ASSERT_FALSE(sink.boxes().empty());
  }
  auto it = Expectations().find(GetParam());
  // A file without an entry has now passed all that is asked of it.
  if (it == Expectations().end()) return;
  EXPECT_EQ(r, it->second.result);
  EXPECT_EQ(TrackVars->TracksInUse, it->second.tracks);
  if (!it->second.message.empty()) {
    EXPECT_EQ(sink.boxes()[0].text, it->second.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TortureSetTest, ::testing::ValuesIn(TortureFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "test-empty.mid" becomes "test_empty_mid". Names must also stay
                           // unique after the replacement.
                           std::string s = info.param;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
}  // namespace
