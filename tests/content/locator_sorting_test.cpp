// The data-file locator with its disc prompt, the disc numbers, and the
// sorting of song lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/SongSorting.h"
#include "content_test_support.h"
#include "platform/ui/Clock.h"

using namespace content_test;
namespace fs = std::filesystem;

namespace {

// Volumes appear after a number of wait steps; every step advances the clock.
class FakeDiscUi : public DiscPromptUi {
public:
  // Keeps a reference, so the clock must outlive this object.
  explicit FakeDiscUi(VirtualClock& clock) : clock_(clock) {}
  std::vector<std::string> mounted;  // mounted from the start
  std::vector<std::string> volumes;  // mounted once `mountAfter` steps passed
  int mountAfter = 0;
  int steps = 0, stops = 0, shows = 0, hides = 0;
  bool cancelAt = false;
  std::string caption, text;

  void StopPlayingMedia() override { ++stops; }
  std::vector<std::string> OpticalVolumes() override {
    std::vector<std::string> all = mounted;
    // With mountAfter at 0 the volumes are visible from the first call, before any wait. Those in
    // mounted come first in the list, so a wrong disc there is met before the right one.
    if (steps >= mountAfter) all.insert(all.end(), volumes.begin(), volumes.end());
    return all;
  }
  void ShowWaitBox(const std::string& c, const std::string& t) override {
    ++shows;
    caption = c;
    text = t;
  }
  // Moves time on by 100 ms per step, so a wait measured on this clock can end without real delay.
  // Returning false stands for the user cancelling.
  bool WaitStep() override {
    ++steps;
    clock_.AdvanceMs(100);
    return !cancelAt;
  }
  void HideWaitBox() override { ++hides; }

private:
  VirtualClock& clock_;
};

class Locator : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    // Song 7 belongs to disc 3 and its file exists only on the fake disc, while song 1 is in the
    // data folder. Lookups of song 7 therefore have to go beyond the data folder.
    ApplyDefineLine("PREFIX=AB");
    ApplyDefineLine("DISKNUMBER=7=3");
    ApplyDefineLine("FILESINDATAFOLDER=TRUE");
    fs::create_directories(disc.File("DATA"));
    WriteAll(disc.File("DATA/DEFINE.TXT"), "PREFIX=AB\n");
    WriteAll(disc.File("DATA/AB007.MID"), "x");
    WriteAll(data.File("AB001.MID"), "x");
    SetDiscPromptUi(&ui);
  }
  void TearDown() override {
    // Clears the global pointer before the member it points to is destroyed.
    SetDiscPromptUi(nullptr);
    ContentTest::TearDown();
  }
  // Must stay declared before ui, which takes a reference to it: members are constructed in this
  // order and destroyed in reverse.
  VirtualClock clock;
  FakeDiscUi ui{clock};
  TempFolder disc;
};

TEST_F(Locator, DataFolderThenDiscFolderWithoutPrompt) {
  // The result is the folder alone, and the name matches AB001.MID regardless of case. Further
  // down, a leading backslash is ignored too.
  EXPECT_EQ(GetDataFileFolder("ab001.mid"), data.Folder());
  EXPECT_EQ(GetDataFileFolder(""), "");
  ContentFolders.CdRomMount = disc.Folder();
  EXPECT_EQ(GetDataFileFolder("\\AB007.MID"), disc.File("DATA") + "/");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Locator, SingleDiscContentMapsEveryNameToTheDataFolder) {
  ApplyDefineLine("MULTICD=FALSE");
  // Neither this file nor the next exists in the data folder; for single-disc content the folder
  // is returned without that mattering.
  EXPECT_EQ(GetDataFileFolder("AB007.MID"), data.Folder());
  EXPECT_EQ(GetDataFileFolder("NOWHERE.TXT"), data.Folder());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Locator, PromptNamesTheDiscAndTheWaitFindsTheVolume) {
  // The first volume does not exist and must be passed over. Both stay hidden for three steps, so
  // the first search fails and the prompt appears; its disc number comes from DISKNUMBER=7=3.
  ui.volumes = {"/nonexistent-volume/", disc.Folder()};
  ui.mountAfter = 3;
  EXPECT_EQ(GetDataFileFolder("AB007.MID"), disc.File("DATA") + "/");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"AB007.MID not found. Please Insert CD-ROM disk number 3"}));
  EXPECT_EQ(ContentFolders.CdRomMount, disc.Folder());
  EXPECT_EQ(ui.stops, 1);
  EXPECT_EQ(ui.caption, "Notation");
  EXPECT_EQ(ui.text, "Waiting to detect CD...");
  EXPECT_EQ(ui.hides, 1);
  EXPECT_EQ(ui.steps, 3);
}

TEST_F(Locator, WaitEndsAfterFourteenSecondsWithFileNotFound) {
  int64_t start = NowMs();
  EXPECT_EQ(GetDataFileFolder("AB007.MID"), "");
  EXPECT_GE(NowMs() - start, kDiscWaitMs);
  // Time moves in steps of 100 ms, so the wait may overrun its limit by one step at most.
  EXPECT_LE(NowMs() - start, kDiscWaitMs + 100);
  EXPECT_EQ(Texts().back(), "File Not found.");
}

// Two drives: the needed disc is looked for on every mounted optical volume,
// and a wrong disc in one drive does not end the wait.
TEST_F(Locator, TwoVolumesTheNeededDiscIsFoundInEither) {
  TempFolder wrong;
  fs::create_directories(wrong.File("DATA"));
  WriteAll(wrong.File("DATA/DEFINE.TXT"), "PREFIX=AB\n");  // disc 1 of the set: no song 7
  // In the first two cases the right disc is visible at once, so neither a prompt nor a step is
  // expected. In the third it stays hidden until step 4, which costs one prompt and four steps.
  struct Case {
    const char* name;
    bool wrongInUse;  // the wrong disc was the one in use
    int mountAfter;   // steps of the wait before the right disc is in
    size_t prompts;
    int steps;
  } cases[] = {
      {"right disc in the second drive", false, 0, 0, 0},
      {"wrong disc in use, the right one in the other drive", true, 0, 0, 0},
      {"wrong disc in a drive, the right one inserted during the wait", false, 4, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so recorded messages and the step count must start afresh;
    // otherwise an earlier case would add to the totals and bring the volumes in too soon.
    boxes.Clear();
    ui.steps = 0;
    ui.mounted = {wrong.Folder()};
    ui.volumes = {disc.Folder()};
    ui.mountAfter = c.mountAfter;
    ContentFolders.CdRomMount = c.wrongInUse ? wrong.Folder() : "";
    EXPECT_EQ(GetDataFileFolder("AB007.MID"), disc.File("DATA") + "/");
    EXPECT_EQ(ui.steps, c.steps) << "a wrong disc does not end the wait";
    EXPECT_EQ(boxes.boxes().size(), c.prompts);
    EXPECT_EQ(ContentFolders.CdRomMount, disc.Folder()) << "the volume found is the one in use";
  }
}

TEST_F(Locator, DeclinedPromptDuringAQueuedLoadIsNotRepeated) {
  boxes.SetAnswer(IDCANCEL);
  QueuedSongLoading = true;
  // With one song in the queue the prompt is still given; the test after this one has five and
  // gets none.
  PlayQueueCount = 1;
  EXPECT_EQ(GetDataFileFolder("AB007.MID"), "");
  EXPECT_TRUE(DiscPromptDeclined);
  EXPECT_EQ(boxes.boxes().size(), 1u);
  // A different file of the same song now fails silently, because the decline is remembered in
  // DiscPromptDeclined.
  EXPECT_EQ(GetDataFileFolder("AB007.BRY"), "");
  EXPECT_EQ(boxes.boxes().size(), 1u) << "no second prompt after a decline";
  EXPECT_EQ(ui.shows, 0);
}

TEST_F(Locator, PlayAllOfSeveralSongsGivesNoPrompt) {
  QueuedSongLoading = true;
  PlayQueueCount = 5;
  EXPECT_EQ(GetDataFileFolder("AB007.MID"), "");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Locator, DiscNumbers) {
  // A leading digit gives the disc directly, and otherwise the song number is looked up, so
  // AB007.MID gives 3. The .ZBC file gives 1 even for song 7, as do songs without an entry. The
  // prefix is case-sensitive here, so ab007.mid falls back to 1, unlike the file search.
  struct Case {
    const char* name;
    int disc;
  } cases[] = {{"3SOMETHING.HTM", 3}, {"AB007.MID", 3}, {"AB007.WAV", 3}, {"AB007P3.ZIP", 3},
               {"AB007.ZBC", 1},      {"AB001.MID", 1}, {"OTHER.TXT", 1}, {"ab007.mid", 1}};
  for (const Case& c : cases) EXPECT_EQ(SongDiscNumber(c.name), c.disc) << c.name;
  // An empty table must also give disc 1 rather than be read out of range.
  SongDiscTable.clear();
  EXPECT_EQ(SongDiscNumber("AB007.MID"), 1);
}

// ---- sorting ----

class Sorting : public ContentTest {
protected:
  // Fills the whole table with zeros before copying, so no song from an earlier call remains
  // behind the new ones.
  void Box(std::vector<int32_t> songs) {
    SongBoxIndex.assign(kSongTableSize, 0);
    std::copy(songs.begin(), songs.end(), SongBoxIndex.begin());
  }
  std::vector<int32_t> First(int n) { return {SongBoxIndex.begin(), SongBoxIndex.begin() + n}; }
};

TEST_F(Sorting, ByKeys) {
  std::vector<int32_t> keys(kSongTableSize, 0);
  // Keys are indexed by song number, not by position in the list: song 2 has the lowest key, 10,
  // and comes first.
  keys[1] = 30;
  keys[2] = 10;
  keys[3] = 20;
  std::vector<int32_t> index = {1, 2, 3};
  SortIndexByKeys(index, keys);
  EXPECT_EQ(index, (std::vector<int32_t>{2, 3, 1}));

  // A longer list: every song once, keys ascending.
  std::vector<int32_t> many;
  for (int s = 1; s <= 400; ++s) {
    many.push_back(s);
    // 401 is prime and does not divide 7919, so the 400 keys are distinct but well mixed: song 1
    // gets 300, song 2 gets 199.
    keys[s] = (s * 7919) % 401;
  }
  SortIndexByKeys(many, keys);
  for (size_t i = 1; i < many.size(); ++i) ASSERT_LE(keys[many[i - 1]], keys[many[i]]) << i;
  // Ascending keys alone would not reveal a lost or doubled song; sorting a copy by number and
  // comparing it with 1 to 400 does.
  std::vector<int32_t> sorted = many;
  std::sort(sorted.begin(), sorted.end());
  for (int s = 1; s <= 400; ++s) ASSERT_EQ(sorted[s - 1], s);
}

TEST_F(Sorting, ByTitleBytesAndSecondName) {
  // The backslash separates the title from the second name, so song 1 has title Blue and second
  // name B.
  for (const char* line : {"SONGTITLE=1=Blue\\B", "SONGTITLE=2=Apple\\A", "SONGTITLE=3=apple\\C",
                           "SONGTITLE=4=Zebra\\A", "SONGTITLE=5=App\\Z", "SONGTITLE=6=Blue\\A"})
    ASSERT_TRUE(ApplyDefineLine(line));
  Box({1, 2, 3, 4, 5});
  SortSongList(5);
  EXPECT_EQ(First(5), (std::vector<int32_t>{5, 2, 1, 4, 3})) << "byte order: a prefix first, lower case last";

  TrackSettings.SortBySecondTitle = 1;
  Box({1, 6, 3});
  SortSongList(3);
  EXPECT_EQ(First(3), (std::vector<int32_t>{6, 1, 3})) << "A, B, C";
  Box({4, 2});
  SortSongList(2);
  EXPECT_EQ(First(2), (std::vector<int32_t>{2, 4})) << "equal second names fall back to the titles";

  // These two are out of order by second name, C before B, so a sort of both would swap them.
  Box({3, 1});
  SortSongList(1);
  EXPECT_EQ(First(2), (std::vector<int32_t>{3, 1})) << "a count of 1 changes nothing";
  SortSongList(0);
  EXPECT_EQ(First(2), (std::vector<int32_t>{3, 1}));
}

TEST_F(Sorting, SongBoxFollowsTheContent) {
  ApplyDefineLine("SONGTITLE=1=B");
  ApplyDefineLine("SONGTITLE=2=A");
  Box({1, 2});
  ApplyDefineLine("SONGSORTING=FALSE");
  SortSongBox(2);
  EXPECT_EQ(First(2), (std::vector<int32_t>{1, 2}));
  // The box still holds 1, 2 from the step before, so the swap comes from the changed setting
  // alone.
  ApplyDefineLine("SONGSORTING=TRUE");
  SortSongBox(2);
  EXPECT_EQ(First(2), (std::vector<int32_t>{2, 1}));
  // Song 1 gets 4 and song 2 gets 5, which is the reverse of their title order, so the result
  // shows which key was used.
  ApplyDefineLine("SONGSORT#=2=5");
  ApplyDefineLine("SONGSORT#=1=4");
  SortSongBox(2);
  EXPECT_EQ(First(2), (std::vector<int32_t>{1, 2})) << "sort numbers win over titles";
}

}  // namespace
