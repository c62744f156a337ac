/*
 * Resolves names written in DOS style against a content folder on a case-sensitive disk.
 * ResolveContentName returns the real path and whether it exists, or an error for a name that
 * leaves the folder; FindContentFile returns a path only for something that exists. Both must hold
 * after folders change and when links lead elsewhere. Refused links are reported through message
 * boxes, which a RecordingMessageSink catches, and the memory of what was reported is shared state
 * that ResetContentRefusals clears.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace fs = std::filesystem;

namespace {
class ContentPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kf_cp_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Songs" / "Pop");
    std::ofstream(root_ / "Songs" / "Pop" / "Demo001.mid") << "x";
    std::ofstream(root_ / "DEFINE.TXT") << "x";
    // Begins like DEFINE.TXT when case is ignored, so only a match of the whole name finds the
    // right file.
    std::ofstream(root_ / "define.txt.bak") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ContentPathTest, MatchesEveryPartIgnoringCase) {
  // Backslashes part names as slashes do; a drive prefix, "." parts and doubled slashes are
  // dropped. The result has the spelling on disk.
  const struct {
    const char* name;
    fs::path expected;
  } cases[] = {
      {"DEFINE.TXT", "DEFINE.TXT"},
      {"Define.txt", "DEFINE.TXT"},
      {"songs\\POP\\demo001.MID", "Songs/Pop/Demo001.mid"},
      {"D:\\SONGS\\pop\\DEMO001.mid", "Songs/Pop/Demo001.mid"},
      {"songs/./pop//demo001.mid", "Songs/Pop/Demo001.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ResolveContentName(root_, c.name);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->exists);
    EXPECT_EQ(r->path, root_ / c.expected);
    EXPECT_EQ(FindContentFile(root_, c.name), root_ / c.expected);
  }
}

// Names are matched through an index of each folder, listed once; a file
// added or removed later is seen at the next look-up, whether the folder
// changed long after its listing or just now.
TEST_F(ContentPathTest, AFolderChangedAfterALookUpIsSeenAtTheNext) {
  fs::path pop = root_ / "Songs" / "Pop";
  // Sets the folder's time by hand, so the test does not hang on the clock or on how finely the
  // disk records times.
  auto age = [&pop](int hours) {
    fs::last_write_time(pop, fs::file_time_type::clock::now() - std::chrono::hours(hours));
  };
  age(2);
  EXPECT_FALSE(FindContentFile(root_, "songs/pop/LATER.MID"));
  EXPECT_EQ(FindContentFile(root_, "songs/pop/DEMO001.MID"), pop / "Demo001.mid");
  std::ofstream(pop / "Later.mid") << "x";
  age(1);  // an old time, but another one: listed again
  EXPECT_EQ(FindContentFile(root_, "songs/pop/LATER.MID"), pop / "Later.mid");
  std::ofstream(pop / "Third.mid") << "x";  // the folder's time is now
  EXPECT_EQ(FindContentFile(root_, "songs/pop/THIRD.MID"), pop / "Third.mid");
  // This change follows a listing so closely that the folder's time may not differ from the one
  // seen then; a recent time alone must not prove the index current.
  fs::remove(pop / "Demo001.mid");
  EXPECT_FALSE(FindContentFile(root_, "songs/pop/DEMO001.MID"));
  age(3);
  EXPECT_FALSE(FindContentFile(root_, "songs/pop/demo001.mid"));
  EXPECT_EQ(FindContentFile(root_, "SONGS/POP/third.MID"), pop / "Third.mid");
}

TEST_F(ContentPathTest, MissingNamesKeepTheirSpellingForCreation) {
  auto r = ResolveContentName(root_, "songs\\NEW.BRY");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->exists);
  // The folder that exists takes its spelling from disk, while the missing last part keeps the
  // caller's.
  EXPECT_EQ(r->path, root_ / "Songs" / "NEW.BRY");
  EXPECT_FALSE(FindContentFile(root_, "songs\\NEW.BRY"));
}

TEST_F(ContentPathTest, RefusesNamesThatLeaveTheFolder) {
  // These are refused by their text alone. A leading slash is absolute, though one after a drive
  // letter is not; the drive is dropped before ".." is judged; and "songs\.." is refused although
  // it only comes back to the folder itself.
  const struct {
    const char* name;
    ContentNameError error;
  } cases[] = {
      {"", ContentNameError::Empty},
      {"\\", ContentNameError::Absolute},
      {"/etc/passwd", ContentNameError::Absolute},
      {"..\\secret", ContentNameError::LeavesFolder},
      {"songs/../../x", ContentNameError::LeavesFolder},
      {"C:..\\x", ContentNameError::LeavesFolder},
      {"songs\\..", ContentNameError::LeavesFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentNameError e = ContentNameError::None;
    EXPECT_FALSE(ResolveContentName(root_, c.name, &e));
    EXPECT_EQ(e, c.error);
  }
}

// Links inside the set that lead out of it, or back in: what a name reaches
// once the links are followed decides, dangling links included (a file
// created through one would land where it points).
TEST_F(ContentPathTest, LinksThatLeadOutOfTheFolderAreRefused) {
  fs::path set = root_ / "set";
  fs::path outside = root_ / "outside";
  fs::create_directories(set / "Pages");
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "secret.txt") << "secret";
  std::ofstream(set / "Pages" / "Own.htm") << "own";
  fs::create_symlink(outside / "secret.txt", set / "KDLINK.TXT");
  fs::create_symlink("../outside/secret.txt", set / "RELLINK.TXT");
  fs::create_symlink(outside, set / "KDOUT");
  fs::create_symlink(outside / "gone.txt", set / "DANGLING.BRY");
  fs::create_symlink("Pages/Own.htm", set / "INSIDE.HTM");
  // A relative link counts from the folder that holds it: two steps up from Pages reach the parent
  // of the set.
  fs::create_symlink("../../outside/secret.txt", set / "Pages" / "UPLINK.TXT");
  // The two links point at each other, so following them never ends at a file; such a name counts
  // as outside.
  fs::create_symlink(set / "LOOP2", set / "LOOP1");
  fs::create_symlink(set / "LOOP1", set / "LOOP2");
  RecordingMessageSink quiet;
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"KDLINK.TXT", true},      {"kdlink.txt", true},      {"RELLINK.TXT", true},
      {"KDOUT\\secret.txt", true}, {"kdout/DEEP/new.bry", true}, {"DANGLING.BRY", true},
      {"pages/uplink.txt", true}, {"LOOP1", true},           {"INSIDE.HTM", false},
      {"Pages\\OWN.HTM", false}, {"Pages\\new.bry", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentNameError e = ContentNameError::None;
    auto r = ResolveContentName(set, c.name, &e);
    EXPECT_EQ(!r, c.refused);
    // A missing name without a link, such as Pages\new.bry, is no error: it resolves so that the
    // file can be created.
    EXPECT_EQ(e, c.refused ? ContentNameError::OutsideFolder : ContentNameError::None);
    if (c.refused) {
      EXPECT_FALSE(FindContentFile(set, c.name));
    }
  }
  // The set reached through a link of its own is still itself.
  fs::create_symlink(set, root_ / "setlink");
  // The answer keeps the path through the link as the caller gave it, not the folder behind it.
  EXPECT_EQ(FindContentFile(root_ / "setlink", "inside.htm"), root_ / "setlink" / "INSIDE.HTM");
}

TEST_F(ContentPathTest, ALinkOutIsReportedOnceByNameWhereverItIsLookedUp) {
  // The target lies in root_, but the look-ups below start at Songs, and seen from there it is
  // outside.
  fs::create_symlink(root_ / "DEFINE.TXT", root_ / "Songs" / "AB001.WAV");
  RecordingMessageSink sink;
  // What was already reported is remembered beyond a single look-up, so it is cleared before the
  // count and again at the end, for later tests.
  ResetContentRefusals();
  EXPECT_FALSE(FindContentFile(root_ / "Songs", "AB001.WAV"));
  EXPECT_FALSE(FindContentFile(root_ / "Songs", "AB001.WAV"));
  EXPECT_FALSE(FindContentFile(root_ / "Songs", "Pop\\..\\x"));  // refused by its text: no box here
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, LoadStringById(9754) + " AB001.WAV");
  ResetContentRefusals();
}
}  // namespace
