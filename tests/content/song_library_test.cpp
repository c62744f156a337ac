// Song library files: names, the song-type index against sox, soxi and a
// Python struct reader, read-only content, favourites and the data location.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "content_test_support.h"
#include "content_tools.h"
#include "shared/BufferedFile.h"

using namespace content_test;
namespace fs = std::filesystem;

namespace {

// Each test starts with the prefix XY, so song 1 has files such as XY001.WAV and the index is
// XYTYPES.BIN.
class SongLibrary : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    ApplyDefineLine("PREFIX=XY");
  }
  // The Python reader's line for song s ("s f0 .. f15 reserved-sum").
  static std::string PythonLine(const std::string& dump, int s) {
    // Looks for the number plus a blank at the start of a line, so song 1 does not match the line
    // of song 10. An absent song gives an empty string.
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(std::to_string(s) + " ", 0) == 0) return line;
    return {};
  }
  // Fields that are not listed count as 0, and the closing 0 is the sum of the reserved bytes.
  // Expected(5, {}) is therefore 5 followed by seventeen zeros.
  static std::string Expected(int s, const std::vector<int>& fields) {
    std::string out = std::to_string(s);
    for (int i = 0; i < 16; ++i) out += " " + std::to_string(i < int(fields.size()) ? fields[i] : 0);
    return out + " 0";
  }
};

TEST_F(SongLibrary, FileNamesFollowPrefixAndNumber) {
  EXPECT_EQ(SongFileName(12, ".MID"), "XY012.MID");
  EXPECT_EQ(SongFileName(12, "P2.ZIP"), "XY012P2.ZIP");
  EXPECT_EQ(SongFileBaseName(400), "XY400");
  ApplyDefineLine("WMVSUFFIX=_hi");
  EXPECT_EQ(SongWmvBaseName(7), "XY007_hi");
  // The media name depends on the table, so it must have its full size first: song 7 is marked as
  // video and gets .AVI, song 8 falls back to .WAV.
  SongTypeTable.assign(kSongTableSize, {});
  SongTypeTable[7].Video = 1;
  EXPECT_EQ(SongMediaFileName(7), "XY007.AVI");
  EXPECT_EQ(SongMediaFileName(8), "XY008.WAV");
}

// Songs 1..3 have waves of 1, 2 and 4 channels at 22.05, 44.1 and 48 kHz;
// song 4 only companion files (names in other letter cases); song 5 a file
// named .WAV that is no wave; song 6 a video with the WMV suffix.
TEST_F(SongLibrary, TypesIndexFromSoxWavesMatchesSoxiAndThePythonReader) {
  ApplyDefineLine("QZNUMBEROFSONGS=6");
  ApplyDefineLine("WMVSUFFIX=v");
  struct Wave {
    int song, rate, channels;
  } waves[] = {{1, 22050, 1}, {2, 44100, 2}, {3, 48000, 4}};
  for (const Wave& w : waves) ASSERT_TRUE(MakeWave(data.File(SongFileName(w.song, ".WAV")), w.rate, w.channels));
  for (const char* n : {"xy004.mid", "XY004.bry", "XY004b.zip", "XY004P2.ZIP", "XY004.ZBC", "XY004.OVU", "XY004.OVB",
                        "XY001.MID", "XY006v.WMV", "XY006.AVI"})
    WriteAll(data.File(n), "x");
  WriteAll(data.File("XY005.WAV"), "this is not a wave file at all, only text");

  // True means the index was built by scanning the folder; false means an existing file was read.
  EXPECT_TRUE(LoadOrBuildSongTypes());
  EXPECT_TRUE(boxes.boxes().empty());
  std::string path = data.File("XYTYPES.BIN");
  ASSERT_TRUE(fs::exists(path));
  // An 8-byte header and 61 bytes for each song: six songs make 374.
  EXPECT_EQ(fs::file_size(path), 8u + 6 * 61);

  std::string dump = PythonRead("types", path);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "version 4 count 6");
  for (const Wave& w : waves) {
    SCOPED_TRACE(w.song);
    std::string wav = Quoted(data.File(SongFileName(w.song, ".WAV")));
    // soxi reads the same waves on its own, so the expected values do not depend on the code under
    // test.
    int soxChannels = std::stoi(RunCapture("soxi -c " + wav));
    int soxRate = std::stoi(RunCapture("soxi -r " + wav));
    const TSongTypeRecord& r = SongTypeOf(w.song);
    // One or two channels are a single track, with Stereo telling them apart. Four channels count
    // as four tracks and not as stereo.
    EXPECT_EQ(r.AudioTracks, soxChannels <= 2 ? 1 : soxChannels);
    EXPECT_EQ(r.Stereo, soxChannels == 2 ? 1 : 0);
    EXPECT_EQ(r.KHz, soxRate == 22050 ? 22 : soxRate / 1000) << "22.05 rounds to 22";
    EXPECT_EQ(PythonLine(dump, w.song),
              Expected(w.song, {w.song == 1, r.AudioTracks, r.Stereo, r.KHz}));
  }
  EXPECT_EQ(PythonLine(dump, 4), Expected(4, {1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1}));
  // Content decides, not the name: the text file called .WAV leaves all fields of song 5 at 0.
  EXPECT_EQ(PythonLine(dump, 5), Expected(5, {}));
  EXPECT_EQ(PythonLine(dump, 6), Expected(6, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

  // The next start reads the file instead of scanning.
  SongTypeTable.clear();
  // With the wave gone a new scan could not find song 2 to be stereo, so the value below can only
  // come from the index.
  fs::remove(data.File(SongFileName(2, ".WAV")));
  EXPECT_FALSE(LoadOrBuildSongTypes());
  EXPECT_EQ(SongTypeOf(2).Stereo, 1);
}

// A bar array or page-button file saved for a song that had none is noted in
// the index, so the next start (which reads the index, not the folder) finds
// it; other files and other folders change nothing.
TEST_F(SongLibrary, ASavedCompanionFileIsNotedInTheIndexForTheNextStart) {
  TempFolder other;
  ApplyDefineLine("QZNUMBEROFSONGS=3");
  for (const char* n : {"XY001.MID", "XY002.MID", "XY003.MID"}) WriteAll(data.File(n), "x");
  ASSERT_TRUE(LoadOrBuildSongTypes());
  // Written after the index was built, so the index knows nothing of the new files until
  // NoteSongFileSaved is told.
  for (const char* n : {"XY002.bry", "XY003.ZBC", "XY002.MID"}) WriteAll(data.File(n), "x");
  WriteAll(other.File("XY001.BRY"), "x");
  // Returns true only when the file sets a mark that was not there. A repeated call, a MIDI file
  // found by the scan and a file in another folder all return false.
  EXPECT_TRUE(NoteSongFileSaved(data.File("XY002.bry")));
  EXPECT_FALSE(NoteSongFileSaved(data.File("XY002.bry"))) << "known already";
  EXPECT_TRUE(NoteSongFileSaved(data.File("XY003.ZBC")));
  EXPECT_FALSE(NoteSongFileSaved(data.File("XY002.MID")));
  EXPECT_FALSE(NoteSongFileSaved(other.File("XY001.BRY")));
  EXPECT_TRUE(boxes.boxes().empty());

  // Empties the table in memory, so the marks checked below must have reached the index on disk.
  SongTypeTable.clear();
  EXPECT_FALSE(LoadOrBuildSongTypes()) << "read, not built again";
  const std::string dump = PythonRead("types", data.File("XYTYPES.BIN"));
  EXPECT_EQ(PythonLine(dump, 1), Expected(1, {1}));
  EXPECT_EQ(PythonLine(dump, 2), Expected(2, {1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(PythonLine(dump, 3), Expected(3, {1, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(SongTypeOf(2).BarArrayPresent, 1);
  EXPECT_EQ(SongTypeOf(3).ButtonsPresent, 1);
}

// An index that cannot take the saved file is removed: the next start builds
// it from the folder and finds the file, instead of reading the stale index.
TEST_F(SongLibrary, AnIndexThatCannotBeUpdatedIsRemovedForTheNextStart) {
  ApplyDefineLine("QZNUMBEROFSONGS=2");
  for (const char* n : {"XY001.MID", "XY002.MID"}) WriteAll(data.File(n), "x");
  ASSERT_TRUE(LoadOrBuildSongTypes());
  ASSERT_TRUE(fs::exists(data.File("XYTYPES.BIN")));
  WriteAll(data.File("XY002.BRY"), "x");
  // Makes each write fail as on a full disk. The companion file is saved before this, so only the
  // index update is hit.
  SetFileWriteFunctionForTests([](int, const void*, unsigned long) -> long {
    errno = ENOSPC;
    return -1;
  });
  // Still true, because the file was news even though the index could not record it.
  EXPECT_TRUE(NoteSongFileSaved(data.File("XY002.BRY")));
  // The replacement is global and must be taken out again, or the rebuild below could not write
  // its index.
  SetFileWriteFunctionForTests(nullptr);
  EXPECT_FALSE(fs::exists(data.File("XYTYPES.BIN")));

  SongTypeTable.clear();
  EXPECT_TRUE(LoadOrBuildSongTypes()) << "built from the folder";
  EXPECT_EQ(SongTypeOf(2).BarArrayPresent, 1);
}

// Two spellings of one name in a folder (a copy from a system that ignores
// case): the one in capitals is read, whichever the folder lists last.
TEST_F(SongLibrary, OfTwoSpellingsOfANameTheCapitalsOneIsRead) {
  // A prefix in small letters makes the base names small as well, so the capitals spelling has to
  // be made by hand.
  ApplyDefineLine("PREFIX=xy");
  ApplyDefineLine("QZNUMBEROFSONGS=6");
  for (int s = 1; s <= 6; ++s) {
    const std::string lower = data.File(SongFileBaseName(s) + ".wav");
    std::string upper = SongFileBaseName(s) + ".WAV";
    // The cast is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    upper = data.File(upper);
    // Made in both orders, so that one of them is listed last either way.
    if (s % 2) {
      ASSERT_TRUE(MakeWave(lower, 22050, 1));
      ASSERT_TRUE(MakeWave(upper, 48000, 2));
    } else {
      ASSERT_TRUE(MakeWave(upper, 48000, 2));
      ASSERT_TRUE(MakeWave(lower, 22050, 1));
    }
  }
  EXPECT_TRUE(LoadOrBuildSongTypes());
  for (int s = 1; s <= 6; ++s) {
    SCOPED_TRACE(s);
    // The capitals file is 48 kHz stereo and the other one 22 kHz mono, so these two values tell
    // which was read.
    EXPECT_EQ(SongTypeOf(s).KHz, 48);
    EXPECT_EQ(SongTypeOf(s).Stereo, 1);
  }
}

TEST_F(SongLibrary, BadIndexFilesGiveErrorReadingAndClearedRecords) {
  ApplyDefineLine("QZNUMBEROFSONGS=3");
  // Writes both numbers with the low byte first, whatever the machine's own order: version 4
  // becomes 4, 0, 0, 0. The cast to unsigned also gives a count of -2 a defined byte pattern.
  auto header = [](int32_t version, int32_t count) {
    std::string h(8, '\0');
    for (int i = 0; i < 4; ++i) {
      h[i] = char(uint32_t(version) >> (8 * i));
      h[4 + i] = char(uint32_t(count) >> (8 * i));
    }
    return h;
  };
  // Byte 0 of a record is the MIDI mark, which makes this record differ from a cleared one.
  std::string record(61, '\0');
  record[0] = 1;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"version 3", header(3, 3) + record + record + record},
      {"short header", header(4, 3).substr(0, 6)},
      {"count 0", header(4, 0) + record},
      {"negative count", header(4, -2) + record},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    SongTypeTable.assign(kSongTableSize, {});
    // Sets a mark beforehand, so the check below shows that a failed read clears old records and
    // does not just leave an empty table empty.
    SongTypeTable[1].MidiPresent = 1;
    WriteAll(data.File("XYTYPES.BIN"), c.bytes);
    EXPECT_FALSE(ReadSongTypesFile(data.File("XYTYPES.BIN")));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Error Reading XYTYPES.BIN"}));
    EXPECT_EQ(SongTypeTable.size(), size_t(kSongTableSize));
    for (int s = 0; s < kSongTableSize; ++s) ASSERT_EQ(SongTypeTable[s], TSongTypeRecord{}) << s;
  }

  boxes.Clear();
  // The header promises five songs but only one record follows. Unlike the cases above this is
  // accepted: the message appears, and the record that is there is kept.
  WriteAll(data.File("XYTYPES.BIN"), header(4, 5) + record);
  EXPECT_TRUE(ReadSongTypesFile(data.File("XYTYPES.BIN")));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"XYTYPES.BIN has an incorrect number of songs in it"}));
  EXPECT_EQ(SongTypeOf(1).MidiPresent, 1);
  EXPECT_EQ(SongTypeOf(2), TSongTypeRecord{}) << "missing records stay cleared";
}

// The content is opened by a user who may not write its folder: each content
// set gets its own index in the user cache, even with the same prefix.
TEST_F(SongLibrary, ReadOnlyContentKeepsItsIndexInTheCacheOnePerContentFolder) {
  TempFolder other, cache;
  ApplyDefineLine("QZNUMBEROFSONGS=2");
  ASSERT_TRUE(MakeWave(data.File("XY001.WAV"), 44100, 2));
  ASSERT_TRUE(MakeWave(other.File("XY001.WAV"), 22050, 1));
  for (const TempFolder* f : {&data, &other}) chmod(f->Folder().c_str(), 0555);
  // The child runs as another user and must be able to create its folders in the cache.
  chmod(cache.Folder().c_str(), 0777);
  std::string cacheRoot = cache.Folder();

  // Permission bits do not hold back root, so the check runs in a child without those rights. Its
  // outcome comes back as a number: 1 for not built, 2 for wrong values, 3 for an unexpected
  // message.
  int rc = InChildWithoutRoot([&] {
    RecordingMessageSink quiet;
    for (const TempFolder* f : {&data, &other}) {
      ContentFolders.Data = f->Folder();
      ContentFolders.Cache = cacheRoot;
      SongTypeTable.clear();
      if (!LoadOrBuildSongTypes()) return 1;
      if (SongTypeOf(1).AudioTracks != 1 || SongTypeOf(1).KHz != (f == &data ? 44 : 22)) return 2;
    }
    return quiet.boxes().empty() ? 0 : 3;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(data.File("XYTYPES.BIN")));
  std::vector<std::string> indexes;
  // Searches all levels, so the test does not depend on how the sub-folders are named.
  for (const auto& e : fs::recursive_directory_iterator(cacheRoot))
    if (e.path().filename() == "XYTYPES.BIN") indexes.push_back(e.path().string());
  ASSERT_EQ(indexes.size(), 2u) << "one sub-folder per content folder";
  std::vector<std::string> stereo;
  for (const std::string& p : indexes) stereo.push_back(PythonLine(PythonRead("types", p), 1));
  // Folder listings come in no fixed order. Sorted as text, the line ending in 0 22 precedes the
  // one with 1 44.
  std::sort(stereo.begin(), stereo.end());
  EXPECT_EQ(stereo, (std::vector<std::string>{Expected(1, {0, 1, 0, 22}), Expected(1, {0, 1, 1, 44})}));

}

TEST_F(SongLibrary, UnwritableEverywhereBuildsInMemoryWithOneMessage) {
  ApplyDefineLine("QZNUMBEROFSONGS=2");
  ASSERT_TRUE(MakeWave(data.File("XY002.WAV"), 48000, 1));
  chmod(data.Folder().c_str(), 0555);
  int rc = InChildWithoutRoot([&] {
    RecordingMessageSink shown;
    // Leaves no place that can be written. Two failed attempts must still give one message, and
    // the table in memory stays usable.
    ContentFolders.Cache = data.Folder();  // the same read-only folder
    if (!LoadOrBuildSongTypes()) return 1;
    if (SongTypeOf(2).KHz != 48) return 2;
    if (shown.boxes().size() != 1 || shown.boxes()[0].text != "Error Writing XYTYPES.BIN") return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// ---- favourites ----

TEST_F(SongLibrary, FavouritesAre401BytesAndAShortFileFillsWhatItHas) {
  // The first, a middle and the last song; with the unused slot 0 the flags make 401 bytes.
  FavoriteFlags[1] = FavoriteFlags[250] = FavoriteFlags[400] = 1;
  std::string path = data.File("XY.FAV");
  ASSERT_TRUE(WriteFavoritesFile(path));
  EXPECT_EQ(PythonRead("fav", path), "size 401\nfavourites 1 250 400\n");

  FavoriteFlags = {};
  FavoriteFlags[12] = 1;
  // Ten bytes fill slots 0 to 9, so flag 10 keeps the 0 it was given above, and flag 12 its 1.
  WriteAll(path, std::string(10, '\1'));
  ASSERT_TRUE(ReadFavoritesFile(path));
  for (int s = 1; s <= 9; ++s) EXPECT_EQ(FavoriteFlags[s], 1) << s;
  EXPECT_EQ(FavoriteFlags[10], 0);
  EXPECT_EQ(FavoriteFlags[12], 1) << "beyond the short file the flags stay";

  // A missing favourites file is an ordinary case: the read returns false and shows nothing.
  EXPECT_FALSE(ReadFavoritesFile(data.File("none.FAV")));
  EXPECT_TRUE(boxes.boxes().empty());
}

// Fails like a write to a full disk; the error code is what produces Disk Full in the message.
long FailingWrite(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}

TEST_F(SongLibrary, FailedFavouritesSaveLeavesTheOldFileWhole) {
  std::string path = data.File("XY.FAV");
  std::string old(401, '\0');
  old[5] = 1;
  WriteAll(path, old);
  // All flags are set, so a save that touched the old file, where only song 5 is marked, would
  // show in the comparison.
  FavoriteFlags.fill(1);
  SetFileWriteFunctionForTests(FailingWrite);
  EXPECT_FALSE(WriteFavoritesFile(path));
  SetFileWriteFunctionForTests(nullptr);
  EXPECT_EQ(ReadAll(path), old);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "Error Writing " + path + "\r\n\r\nDisk Full\r\nThe file that was there is unchanged.");
  EXPECT_EQ(data.Names(), (std::vector<std::string>{"XY.FAV"})) << "no temporary file left";
}

TEST_F(SongLibrary, AllocSongTablesLoadsProgramThenSettingsFavourites) {
  TempFolder settings;
  // The settings copy has 5 bytes and so covers slots 0 to 4 only. Song 4 is marked in the first
  // file and cleared by the second, while song 20 lies beyond the second file's reach.
  std::string a(401, '\0'), b(5, '\0');
  a[3] = a[4] = a[20] = 1;
  b[3] = 1;
  WriteAll(program.File("xy.fav"), a);
  WriteAll(settings.File("XY.FAV"), b);
  FavoriteFlags[9] = 1;
  ASSERT_TRUE(AllocSongTables(program.Folder(), settings.Folder()));
  EXPECT_EQ(FavoriteFlags[3], 1);
  EXPECT_EQ(FavoriteFlags[4], 0) << "the settings copy is read second and wins";
  EXPECT_EQ(FavoriteFlags[20], 1) << "beyond its length the program copy stands";
  EXPECT_EQ(FavoriteFlags[9], 0) << "cleared first";
  EXPECT_EQ(SongBoxIndex.size(), size_t(kSongTableSize));
  EXPECT_EQ(PlayQueue.size(), size_t(kSongTableSize));
}

// ---- the data location ----

TEST_F(SongLibrary, DataLocationLines) {
  // Only the first line counts. A relative path is placed under the program folder, backslashes
  // become slashes, a closing slash is added, and an empty line means the program folder itself. A
  // path with a drive letter is refused with a message.
  struct Case {
    const char* line;
    std::string expected;  // "" = unchanged
    size_t messages;
  } cases[] = {
      {"/srv/music\r\nignored second line\r\n", "/srv/music/", 0},
      {"content\n", program.Folder() + "content/", 0},
      {"sub\\dir", program.Folder() + "sub/dir/", 0},
      {"\n", program.Folder(), 0},
      {"d:\\music\n", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    boxes.Clear();
    WriteAll(program.File("DATALOC.TXT"), c.line);
    // A value no case can produce, so an untouched folder is told apart from one that was set.
    std::string folder = "/unchanged/";
    bool changed = ReadDataLocation(program.Folder(), folder);
    EXPECT_EQ(changed, !c.expected.empty());
    EXPECT_EQ(folder, c.expected.empty() ? "/unchanged/" : c.expected);
    EXPECT_EQ(boxes.boxes().size(), c.messages);
  }
  // Without the file the result is false and the caller's folder keeps its value.
  fs::remove(program.File("DATALOC.TXT"));
  std::string folder = "/unchanged/";
  EXPECT_FALSE(ReadDataLocation(program.Folder(), folder));
  EXPECT_EQ(folder, "/unchanged/");
}

}  // namespace
