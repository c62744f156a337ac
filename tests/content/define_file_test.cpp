// The content definition file: every key through small fixtures, both passes,
// the language variant and the line messages.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "content/DefineKeys.h"
#include "content_test_support.h"
#include "shared/CommonHelpers.h"

using namespace content_test;

namespace {

// One line applied to a fresh state, then checked.
struct LineCase {
  // Also becomes the test's name once its punctuation is replaced, so two names must not differ in
  // punctuation alone: gtest rejects duplicate names.
  const char* name;
  // Needs at least one entry, since the test takes the last one as the line under test. The
  // earlier ones only prepare the state, such as a song count that a later line is checked
  // against.
  std::vector<const char*> lines;  // earlier lines of the same file, then the line under test
  // Says whether a message is due, not whether the value was taken. Some bad lines still store
  // something ("ab" for BROWSETO), and some refused values pass without a message, such as a
  // CONTROL slot of 12.
  bool bad;                        // the last line gives the message
  // Runs after the last line and looks at the global state. It takes no arguments, so it can only
  // judge what the lines left behind.
  std::function<bool()> check;
};

// gtest finds this by its name and the argument's namespace. Without it, a failing case would be
// printed as raw bytes of the struct instead of its name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Tests the size before indexing, because the title table stays empty until a title has been
// accepted; a refused title then fails the check instead of reading past the end.
bool Title(int s, const char* t, const char* second) {
  return SongTitleTable.size() == kSongTableSize && SongTitleTable[s].Title == t && SongTitleTable[s].SecondName == second;
}

// Each case starts from the defaults: 400 songs, 50 lists, 5 parts. Several song tables are only
// created by their first accepted line, so a check for empty() shows that a refused line did not
// even create one. Per-song tables are indexed by song number, leaving entry 0 unused, while lists
// start at index 0. Bad values don't share one rule: SONGSORTING keeps its old flag,
// SHOWEXPANDEDBITMAPSOPTION falls to 0, and SOLOSTRENGTH raises 5 to 10 without a message but
// refuses 101.
const LineCase kLineCases[] = {
    // keys are case-insensitive, blanks around "=" match nothing
    {"lower case key", {"prefix=ab"}, false, [] { return SongFilePrefix == "ab" && FavoritesFileName == "ab.FAV"; }},
    {"blank before =", {"PREFIX = AB"}, false, [] { return SongFilePrefix.empty(); }},
    {"remark line", {"; PREFIX=AB is a remark"}, false, [] { return SongFilePrefix.empty(); }},
    {"prefix derived names", {"PREFIX=XY"}, false,
     [] {
       // The names that depend on the prefix are rebuilt by the PREFIX line itself, so they are
       // right as soon as it has been applied.
       return BinarySettingsFileName == "XY_ZBP.CF2" && TriviaFileBase == "XYTRIV" && MemoFileBase == "XYMEMO";
     }},
    {"prefix of three", {"PREFIX=XYZ"}, true, [] { return SongFilePrefix == "XY"; }},
    // SONGTITLE=
    {"title and second", {"SONGTITLE=3=Blue Moon\\BM"}, false, [] { return Title(3, "Blue Moon", "BM"); }},
    {"title without second", {"SONGTITLE=3=Blue Moon"}, false, [] { return Title(3, "Blue Moon", ""); }},
    {"empty title", {"SONGTITLE=3=\\BM"}, true, [] { return SongTitleTable.empty() || SongTitleTable[3].Title.empty(); }},
    {"title song 0", {"SONGTITLE=0=Zero"}, true, [] { return SongTitleTable.empty(); }},
    {"title song above count", {"QZNUMBEROFSONGS=10", "SONGTITLE=11=Eleven"}, true,
     [] { return SongTitleTable.empty(); }},
    {"title cut at 45", {"SONGTITLE=1=123456789012345678901234567890123456789012345678901\\1234567890123"}, false,
     [] { return Title(1, "123456789012345678901234567890123456789012345", "123456789012"); }},
    // HTMLLOAD=
    {"html chapter only", {"HTMLLOAD=2=CH.HTM"}, false,
     [] { return HTMLLoadTable[2].ChapterPage == "CH.HTM" && HTMLLoadTable[2].Enabled == 0; }},
    {"html chapter and contents", {"HTMLLOAD=2=CH.HTM=CO.HTM"}, false,
     [] { return HTMLLoadTable[2].ContentsPage == "CO.HTM" && HTMLLoadTable[2].Enabled == 1; }},
    {"html flag false", {"HTMLLOAD=2=CH.HTM=CO.HTM=FALSE"}, false, [] { return HTMLLoadTable[2].Enabled == 0; }},
    {"html bad flag", {"HTMLLOAD=2=CH.HTM=CO.HTM=MAYBE"}, true, [] { return HTMLLoadTable[2].Enabled == 0; }},
    // LIST=
    {"list members", {"LIST=2=1,5,9"}, false,
     [] {
       // List 2 is SongListTable[1], but Members is indexed by the song number itself, so song 5
       // is m[5].
       const auto& m = SongListTable[1].Members;
       return m[1] == 1 && m[5] == 1 && m[9] == 1 && m[2] == 0;
     }},
    {"list all songs", {"QZNUMBEROFSONGS=12", "LIST=1=*.*"}, false,
     [] { return SongListTable[0].Members[12] == 1 && SongListTable[0].Members[13] == 0; }},
    {"list song 0 refused, others kept", {"LIST=1=0,4"}, true,
     [] { return SongListTable[0].Members[4] == 1 && SongListTable[0].Members[0] == 0; }},
    {"list song beyond count refused", {"QZNUMBEROFSONGS=10", "LIST=1=3,404"}, true,
     [] { return SongListTable[0].Members[3] == 1 && SongListTable[0].Members[404] == 0; }},
    {"list number 0", {"LIST=0=1"}, true, [] { return SongListTable[0].Members[1] == 0; }},
    {"list beyond table", {"QZNUMBEROFLISTS=3", "LIST=9=1"}, true,
     [] { return SongListTable.size() == kMaxLists && SongListTable[8].Members[1] == 0; }},
    // LISTTITLES=
    {"three titles", {"QZNUMBEROFLISTS=20", "LISTTITLES=All\\Rock\\Jazz"}, false,
     [] { return ListCount == 3 && SongListTable[2].Title == "Jazz"; }},
    {"titles beyond capacity", {"QZNUMBEROFLISTS=1", "LISTTITLES=A\\B\\C"}, true,
     [] { return ListCount == 2 && SongListTable[1].Title == "B" && SongListTable[2].Title.empty(); }},
    // counts
    {"song count", {"QZNUMBEROFSONGS=12"}, false, [] { return SongCount == 12 && SongTypeTable.size() == kSongTableSize; }},
    {"song count 0", {"QZNUMBEROFSONGS=0"}, true, [] { return SongCount == 400 && SongTypeTable.size() == kSongTableSize; }},
    {"song count over 400", {"QZNUMBEROFSONGS=5000"}, true, [] { return SongCount == 400; }},
    {"song count negative", {"QZNUMBEROFSONGS=-3"}, true, [] { return SongCount == 400; }},
    {"list count over 400", {"QZNUMBEROFLISTS=401"}, true, [] { return ListCount == 400; }},
    {"list count words", {"QZNUMBEROFLISTS=many"}, true, [] { return ListCount == 50; }},
    // per-song numbers
    {"tempo", {"TEMPO=4=120"}, false, [] { return SongTempoTable[4] == 120; }},
    {"tempo too slow", {"TEMPO=4=7"}, true, [] { return SongTempoTable.empty(); }},
    {"resolution", {"SONGRESOLUTION=5=2"}, false, [] { return SongResolutionTable[5] == 2 && SongResolutionTable[6] == 4; }},
    {"resolution 5", {"SONGRESOLUTION=5=5"}, true, [] { return SongResolutionTable.empty(); }},
    {"disc", {"DISKNUMBER=7=3"}, false, [] { return SongDiscTable[7] == 3 && SongDiscTable[1] == 1; }},
    {"disc 21", {"DISKNUMBER=7=21"}, true, [] { return SongDiscTable.empty(); }},
    {"sort number", {"SONGSORT#=2=9"}, false, [] { return SongSortNumbers[2] == 9 && SongSortGiven; }},
    {"sort number beyond songs", {"QZNUMBEROFSONGS=5", "SONGSORT#=2=9"}, true, [] { return !SongSortGiven; }},
    {"video offset", {"VIDEOOFFSET=3=-250"}, false, [] { return VideoOffsetTable[3] == -250; }},
    {"bar number offset as signed byte", {"BARNUMBERDISPLAYOFFSET=3=255"}, false,
     [] { return BarNumberOffsetTable[3] == -1; }},
    {"bar number offset song out of range, no message", {"BARNUMBERDISPLAYOFFSET=401=2"}, false,
     [] { return BarNumberOffsetTable.empty(); }},
    {"auto scroll", {"AUTOSCROLLHTMLPAGESWITHSECTIONS=8=true"}, false, [] { return AutoScrollHTMLTable[8] == 1; }},
    {"auto scroll bad flag", {"AUTOSCROLLHTMLPAGESWITHSECTIONS=8=yes"}, true, [] { return AutoScrollHTMLTable[8] == 0; }},
    // KEY=
    {"key name", {"KEY=6=Ebm"}, false, [] { return SongKeyTable[6] == 21; }},
    {"key lower case", {"KEY=6=ebm"}, true, [] { return SongKeyTable.empty(); }},
    {"key entry 34", {"KEY=6=A#m"}, true, [] { return SongKeyTable.empty(); }},
    // guitar
    {"guitar window keeps on bad, no message", {"GUITARWINDOW=3=TRUE", "GUITARWINDOW=3=perhaps"}, false,
     [] { return GuitarWindowTable[3] == 1; }},
    {"track is guitar", {"TRACKISGUITAR=400=5"}, false,
     [] { return GuitarTrackTable[400 * 10 + 4] == 1 && GuitarWindowTable.size() == kSongTableSize; }},
    {"track is guitar beyond parts", {"NUMBEROFTRACKS=2", "TRACKISGUITAR=1=3"}, true,
     [] { return GuitarTrackTable.empty(); }},
    // part bytes
    {"forced channels", {"NUMBEROFTRACKS=3", "TRACKFORCEDCHANNELS=1,10,16"}, false,
     [] { return TrackSettings.PartChannel[1] == 1 && TrackSettings.PartChannel[3] == 16; }},
    {"forced channel 17 stops the line", {"NUMBEROFTRACKS=3", "TRACKFORCEDCHANNELS=2,17,5"}, true,
     [] { return TrackSettings.PartChannel[1] == 2 && TrackSettings.PartChannel[3] != 5; }},
    {"too few patches", {"NUMBEROFTRACKS=3", "TRACKPATCHES=5,6"}, true,
     [] { return TrackSettings.PartPatch[2] == 6; }},
    {"notation transpose", {"MIDINOTATIONTRANSPOSETRACK=4=-12"}, false, [] { return PartNotationTranspose[4] == -12; }},
    {"notation transpose part 11", {"MIDINOTATIONTRANSPOSETRACK=11=2"}, true,
     [] { return PartNotationTranspose == std::array<int8_t, 11>{}; }},
    // texts
    {"browse to short still taken", {"BROWSETO=ab"}, true, [] { return WebPageAddress == "ab"; }},
    {"program title", {"PROGRAMTITLE=Jazz Piano"}, false, [] { return ProgramTitle == "Jazz Piano"; }},
    {"program title empty", {"PROGRAMTITLE="}, true, [] { return ProgramTitle.empty(); }},
    {"multi track names beyond ten dropped", {"MULTITRACKNAMES=a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k"}, false,
     [] { return MultiTrackNames[1] == "a" && MultiTrackNames[10] == "j"; }},
    {"bitmap set names", {"BITMAPSETNAMES=Small\\Large\\Huge\\More"}, false,
     [] { return BitmapSetNames[3] == "Huge"; }},
    {"html font size 0 ignored", {"HTMLFONTSIZE=12", "HTMLFONTSIZE=0"}, false,
     [] { return UserSettings.HTMLFontSize == 12; }},
    // flags
    {"flag any case", {"DEVELOPERMODE=tRuE"}, false, [] { return DeveloperMode; }},
    {"flag bad keeps", {"SONGSORTING=sometimes"}, true, [] { return SongSorting; }},
    {"flag bad takes its value", {"SHOWEXPANDEDBITMAPSOPTION=x"}, true,
     [] { return ContentLayout.ShowExpandedBitmapsOption == 0; }},
    {"show task bar true clears", {"SHOWTASKBAR=TRUE"}, false, [] { return UserSettings.IgnoreTaskBar == 0; }},
    {"show task bar other word keeps", {"SHOWTASKBAR=NO"}, true, [] { return UserSettings.IgnoreTaskBar == 1; }},
    {"files in data folder", {"FILESINDATAFOLDER=TRUE"}, false, [] { return CDDataSubfolder == "data\\"; }},
    {"guide notes off", {"GUITARGUIDENOTEDEFAULT=FALSE"}, false,
     [] { return Options.ShowAeolianPosition == 0 && Options.ShowPhrygianPosition == 0; }},
    {"memos flag loads nothing yet", {"USINGSONGMEMOS=TRUE"}, false,
     [] { return UsingSongMemos && SongMemoTable[1].empty(); }},
    // numbers
    {"video strip one value", {"VIDEOSTRIPHEIGHT=100"}, false,
     [] { return VideoStripHeight == std::array<int32_t, 3>{100, 100, 100}; }},
    {"video strip two values", {"VIDEOSTRIPHEIGHT=100,150"}, false,
     [] { return VideoStripHeight == std::array<int32_t, 3>{100, 150, 150}; }},
    {"video strip bad middle", {"VIDEOSTRIPHEIGHT=100,5,200"}, true,
     [] { return VideoStripHeight == std::array<int32_t, 3>{100, 100, 200}; }},
    {"help window four", {"HELPWINDOWPOS=1,2,300,400"}, false,
     [] { return HelpWindowRect.X == 1 && HelpWindowRect.Height == 400; }},
    {"help window three", {"HELPWINDOWPOS=1,2,300"}, true,
     [] { return HelpWindowRect.Width == 300 && HelpWindowRect.Height == -1; }},
    {"tracks 11", {"NUMBEROFTRACKS=11"}, true, [] { return PartCount == 5; }},
    {"current track 0 refused", {"CURRENTTRACK=0"}, true, [] { return CurrentTrack == 1; }},
    {"current track above parts", {"NUMBEROFTRACKS=2", "CURRENTTRACK=3"}, true, [] { return CurrentTrack == 1; }},
    {"piano track 0", {"PIANOTRACK=0"}, false, [] { return PianoTrack == 0; }},
    {"guitar height", {"GUITARHEIGHT800X600=200"}, false, [] { return ContentLayout.GuitarHeight800 == 200; }},
    {"guitar height too small", {"GUITARHEIGHT800X600=79"}, true, [] { return ContentLayout.GuitarHeight800 == 131; }},
    {"starting song above count", {"QZNUMBEROFSONGS=10", "STARTINGSONGNUMBER=11"}, true,
     [] { return StartingSongNumber == 1; }},
    {"starting song 0", {"STARTINGSONGNUMBER=0"}, true, [] { return StartingSongNumber == 1; }},
    {"starting list", {"STARTINGLISTNUMBER=4"}, false, [] { return StartingListNumber == 4; }},
    {"solo strength below 10 held at 10", {"SOLOSTRENGTH=5"}, false, [] { return UserSettings.SoloStrength == 10; }},
    {"solo strength over 100", {"SOLOSTRENGTH=101"}, true, [] { return UserSettings.SoloStrength == 100; }},
    {"chord separation", {"CHORDTOTALSEPARATIONMS=40"}, false, [] { return UserSettings.ChordTotalSeparationMS == 40; }},
    {"chord separation out of range, no message", {"CHORDNOTESEPARATIONMS=300"}, false,
     [] { return UserSettings.ChordNoteSeparationMS == 63; }},
    {"bitmap size not a number", {"SONGBMPWIDTH=12", "SONGBMPWIDTH=wide"}, false,
     [] { return ContentLayout.SongBmpWidth == 0; }},
    // CONTROL=
    {"control placed", {"CONTROL=14,3", "CONTROL=22,11"}, false,
     [] {
       // Placements are kept in the order of their lines, with the command before the comma and
       // the slot after it.
       return ControlPlacements.size() == 2 && ControlPlacements[0].Command == 14 && ControlPlacements[0].Slot == 3 &&
              ControlPlacements[1].Command == 22;
     }},
    {"control out of range ignored", {"CONTROL=23,1", "CONTROL=1,12", "CONTROL=0,1"}, false,
     [] { return ControlPlacements.empty(); }},
};

// Runs one test for each entry of kLineCases. The state is global, so it is reset both before and
// after each one, and no case can see what another has set.
class DefineLine : public ::testing::TestWithParam<LineCase> {
protected:
  void SetUp() override { ResetContentState(); }
  void TearDown() override { ResetContentState(); }
};

TEST_P(DefineLine, AppliesAndReports) {
  const LineCase& c = GetParam();
  // The loop stops before the last line. Written as i + 1 < size, it also avoids the wrap-round
  // that size - 1 would give for an empty list. Results are ignored here, so a mistake in a
  // preparing line only shows through the final check.
  for (size_t i = 0; i + 1 < c.lines.size(); ++i) ApplyDefineLine(c.lines[i]);
  // The same function that reads a whole file's lines is called directly, so its result stands in
  // for the message box.
  bool good = ApplyDefineLine(c.lines.back());
  EXPECT_EQ(!good, c.bad);
  EXPECT_TRUE(c.check());
}

INSTANTIATE_TEST_SUITE_P(Keys, DefineLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // "disc 21" becomes "disc_21". The cast is needed because isalnum is
                           // undefined for negative char values.
                           std::string n;
                           for (char ch : std::string(info.param.name)) n += std::isalnum(uint8_t(ch)) ? ch : '_';
                           return n;
                         });

// The address may be 255 characters long. One more is refused as a whole, not cut as a song title
// would be, and the default address stays. The too-long line has to come first, since the accepted
// one replaces the default.
TEST(DefineLineSpecial, LongAddressIsRefusedAndTheOldOneKept) {
  ResetContentState();
  EXPECT_FALSE(ApplyDefineLine("BROWSETO=" + std::string(256, 'x')));
  EXPECT_EQ(WebPageAddress, kDefaultWebPageAddress);
  EXPECT_TRUE(ApplyDefineLine("BROWSETO=" + std::string(255, 'y')));
  EXPECT_EQ(WebPageAddress.size(), 255u);
  ResetContentState();
}

// Shift-JIS characters can take two bytes, and the second may have the value of an ASCII
// delimiter. Both the search for the backslash and the cut at 45 bytes therefore have to step by
// whole characters.
TEST(DefineLineSpecial, ShiftJisTitleIsCutBetweenCharactersAndDelimitersInsideAPairDoNotCount) {
  ResetContentState();
  // Set after the reset, which would undo it. It selects the language under which byte pairs are
  // treated as single characters.
  LanguageIndex = 10;
  // 0x95 0x5C is one character whose second byte is "\".
  std::string pair = "\x95\x5C";
  std::string title;
  for (int i = 0; i < 23; ++i) title += pair;  // 46 bytes
  // A plain byte search would split after the first 0x95, since the next byte equals the
  // backslash. The separator that counts is the one after all 23 pairs.
  ASSERT_TRUE(ApplyDefineLine("SONGTITLE=1=" + title + "\\Second"));
  EXPECT_EQ(SongTitleTable[1].Title.size(), 44u) << "the 23rd pair would cross 45 bytes";
  EXPECT_EQ(SongTitleTable[1].SecondName, "Second");
  ResetContentState();
}

// Guards the table that the line reader works from. Keys in a file match in any letter case, but
// the table itself holds them in capitals, with the equals sign as part of the key.
TEST(DefineKeyTable, EveryKeyIsCapitalsEndingInEqualsAndUnique) {
  std::set<std::string> seen;
  for (const DefineKey& k : DefineKeyTable()) {
    std::string key = k.key;
    SCOPED_TRACE(key);
    EXPECT_EQ(key.back(), '=');
    EXPECT_EQ(UpperCaseText(key), key);
    // insert reports false in second when the key is already in the set, so a duplicate fails at
    // its second appearance.
    EXPECT_TRUE(seen.insert(key).second);
    // Holds in both directions: a Custom entry must have its own read function, and an entry of
    // another kind must not have one.
    EXPECT_EQ(k.kind == DefineKind::Custom, k.read != nullptr);
  }
}

// ---- whole files ----

class DefineFile : public ContentTest {};

TEST_F(DefineFile, BadLinesGiveOneMessageEachNamingTheLineAndTheRestIsRead) {
  WriteAll(data.File("DEFINE.TXT"),
           "PREFIX=AB\r\n"
           "QZNUMBEROFSONGS=20\r\n"
           "TEMPO=3=2000\r\n"               // line 3: bad
           "LIST=1=0,-4,5\r\n"              // line 4: two bad numbers, one message
           "SONGTITLE=5=Five\\V\r\n"
           "   \r\n"
           "DEVELOPERMODE=TRUE\n"
           "NUMBEROFTRACKS=99");            // line 8: bad, no final line end
  ASSERT_TRUE(ReadDefineFile({data.Folder()}));
  // The messages give the file as Define.Txt whatever its name on disk, here DEFINE.TXT. The boxes
  // come in line order, and LIST has just one although both 0 and -4 are refused.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error in line 3 in Define.Txt: TEMPO=3=2000",
                                               "Error in line 4 in Define.Txt: LIST=1=0,-4,5",
                                               "Error in line 8 in Define.Txt: NUMBEROFTRACKS=99"}));
  EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  EXPECT_EQ(SongCount, 20);
  // The good number of a line with bad ones is still taken.
  EXPECT_EQ(SongListTable[0].Members[5], 1);
  EXPECT_TRUE(Title(5, "Five", "V"));
  EXPECT_TRUE(DeveloperMode);
}

// The file is read twice: the first pass only goes as far as the prefix, and the second reads it
// from the top. Lines before the prefix are therefore applied twice, and their errors are held
// back so that each is reported once.
TEST_F(DefineFile, FirstPassStopsAfterThePrefixAndReportsNothing) {
  WriteAll(data.File("define.txt"),
           "QZNUMBEROFSONGS=30\n"
           "TEMPO=1=1\n"  // bad, before the prefix: reported in the second pass only
           "PREFIX=CD\n"
           "DEVELOPERMODE=garbage\n"
           "QZNUMBEROFLISTS=7\n");
  // The second value asks for the first pass; left out, as in the other tests, it means a full
  // read.
  ASSERT_TRUE(ReadDefineFile({data.Folder(), true}));
  EXPECT_EQ(SongFilePrefix, "CD");
  // The first pass does apply the good lines it meets on the way to the prefix.
  EXPECT_EQ(SongCount, 30);
  EXPECT_EQ(ListCount, 50) << "lines after the prefix wait for the second pass";
  EXPECT_TRUE(boxes.boxes().empty());

  ASSERT_TRUE(ReadDefineFile({data.Folder(), false}));
  EXPECT_EQ(ListCount, 7);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error in line 2 in Define.Txt: TEMPO=1=1",
                                               "Error in line 4 in Define.Txt: DEVELOPERMODE=garbage"}));
}

// The variant is found by its extension: language 7 looks for TXG and finds define.txg despite the
// small letters. Language 6 has no file of its own here, so the English one is read instead.
TEST_F(DefineFile, LanguageVariantInAnyLetterCaseElseTheEnglishFile) {
  WriteAll(data.File("Define.Txt"), "PREFIX=EN\nPROGRAMTITLE=English\n");
  WriteAll(data.File("define.txg"), "PREFIX=DE\nPROGRAMTITLE=Deutsch\n");
  struct Case {
    int language;
    const char* title;
  } cases[] = {{0, "English"}, {7, "Deutsch"}, {6, "English"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Without this the title from the previous round would remain, and a read that found nothing
    // could still pass.
    ResetContentDefinition();
    LanguageIndex = c.language;
    // The reader goes by the extension as well as the language number, so the two are set
    // together.
    TextFileExtension = c.language == 0 ? "TXT" : "TX" + LanguageLetter(c.language);
    ASSERT_TRUE(ReadDefineFile({data.Folder()}));
    EXPECT_EQ(ProgramTitle, c.title);
  }
}

// The folder is empty, so there is no English file to fall back on either. A caller sees false,
// and the counts keep their start values.
TEST_F(DefineFile, MissingFileFailsAndDefaultsStand) {
  EXPECT_FALSE(ReadDefineFile({data.Folder()}));
  EXPECT_EQ(SongCount, 400);
  EXPECT_EQ(ListCount, 50);
}

// Leaves out both count lines, so the type table has to be built from the default count at the end
// of the read.
TEST_F(DefineFile, WithoutCountsFourHundredSongsFiftyListsAndATypeTable) {
  WriteAll(data.File("DEFINE.TXT"), "PREFIX=AB\nMAXAUDIOTRACKS=4\nNUMBEROFTRACKS=2\n");
  ASSERT_TRUE(ReadDefineFile({data.Folder()}));
  EXPECT_EQ(SongCount, 400);
  EXPECT_EQ(ListCount, 50);
  EXPECT_EQ(SongTypeTable.size(), size_t(kSongTableSize));
  // NUMBEROFTRACKS=2 comes after MAXAUDIOTRACKS=4 and yet the result is 4: the larger number wins
  // once the lines are done, whatever their order.
  EXPECT_EQ(PartCount, 4) << "the audio tracks raise the parts after the full read";
}

// The first pass ends with a count of 3, then the second raises it to 400 and writes to song 400.
// This works only because the tables have their full size from the start and don't follow the
// count.
TEST_F(DefineFile, SecondPassWithALargerCountNeverWritesPastTheTables) {
  WriteAll(data.File("DEFINE.TXT"),
           "QZNUMBEROFSONGS=3\nDISKNUMBER=3=2\nPREFIX=AB\nQZNUMBEROFSONGS=400\nDISKNUMBER=400=5\nSONGTITLE=400=Last\n"
           "TRACKISGUITAR=400=5\n");
  ASSERT_TRUE(ReadDefineFile({data.Folder(), true}));
  ASSERT_TRUE(ReadDefineFile({data.Folder(), false}));
  EXPECT_TRUE(boxes.boxes().empty());
  // The value for song 3 survives the change of count between the passes.
  EXPECT_EQ(SongDiscTable[3], 2);
  EXPECT_EQ(SongDiscTable[400], 5);
  EXPECT_TRUE(Title(400, "Last", ""));
  // The table holds 10 parts for each song, with the parts counted from 0 inside it: song 400,
  // part 5 is 400 x 10 + 4 = 4004.
  EXPECT_EQ(GuitarTrackTable[4004], 1);
}

// The third value is the screen width. At 800 the key is skipped altogether, so even its bad value
// gives no message; at 1280 both lines are read, and the second one overrides the first.
TEST_F(DefineFile, FullScreenVideoIsReadOnlyOnWideScreens) {
  WriteAll(data.File("DEFINE.TXT"), "FULLSCREENVIDEO=TRUE\nFULLSCREENVIDEO=junk\n");
  ASSERT_TRUE(ReadDefineFile({data.Folder(), false, 800}));
  EXPECT_FALSE(FullScreenVideo);
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_TRUE(ReadDefineFile({data.Folder(), false, 1280}));
  EXPECT_FALSE(FullScreenVideo) << "the bad second line takes false";
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error in line 2 in Define.Txt: FULLSCREENVIDEO=junk"}));
}

// A line written as a setting whose key the program does not know is named;
// prose remarks, blank lines and the keys read apart from the table are not.
TEST_F(DefineFile, AMisspeltKeyAndABadValueAreNamedWithTheirLine) {
  // The line is 207 characters long, well past the 80 that a message quotes, and its number is far
  // above any song.
  const std::string longList = "LIST=1=" + std::string(200, '7');
  WriteAll(data.File("DEFINE.TXT"),
           "PREFIX=AB\r\n"
           "QZNUMBEROFSONGS=3\r\n"
           "TEMPOO=1=90\r\n"                      // line 3: no such key
           "Remarks may say A=440 or x = y.\r\n"   // prose
           "KEY=2=H\r\n"                          // line 5: bad value
           "chordnoteseparationms=20\r\n"         // read apart from the table
           "  Song_Sort#2=1\r\n"                  // line 7: no such key
           "=TRUE\r\n" +
               longList + "\r\n");                 // line 9: cut in the message
  ASSERT_TRUE(ReadDefineFile({data.Folder()}));
  // The start of this message is taken from the string table, so the test checks the line number
  // and the quoted text without fixing the wording.
  const std::string unknown = LoadStringById(9475);
  EXPECT_EQ(Texts(), (std::vector<std::string>{unknown + " 3: TEMPOO=1=90", "Error in line 5 in Define.Txt: KEY=2=H",
                                               unknown + " 7: Song_Sort#2=1",
                                               "Error in line 9 in Define.Txt: " + longList.substr(0, 80) + "..."}));
  // This key is read by a separate route, in small letters too, so it must take effect without
  // being called unknown.
  EXPECT_EQ(UserSettings.ChordNoteSeparationMS, 20);
}

}  // namespace

namespace {
// Covers both sides of the size limit: 17 MiB has to be read to the end, and a file over 1024 MiB
// has to be refused with a message that names the limit and the file.
TEST_F(DefineFile, AFileOver16MiBIsReadAndOneOverTheLimitIsNamedWithIt) {
  // 17 MiB of remarks, then the settings.
  std::string text;
  // The remark has no equals sign, so its many repeats can't be reported as unknown keys.
  const std::string remark = "A remark line of the author, written long to fill the file up quickly.\r\n";
  while (text.size() < (17u << 20)) text += remark;
  // The settings stand at the very end, so they are only found if the whole file has been read.
  text += "PREFIX=BG\r\nQZNUMBEROFSONGS=3\r\nPROGRAMTITLE=Big\r\n";
  WriteAll(data.File("DEFINE.TXT"), text);
  ASSERT_TRUE(ReadDefineFile({data.Folder()}));
  EXPECT_EQ(SongFilePrefix, "BG");
  EXPECT_EQ(SongCount, 3);
  EXPECT_EQ(ProgramTitle, "Big");
  EXPECT_TRUE(boxes.boxes().empty());

  // Past the limit (a sparse file, nothing written): refused, the message says why.
  std::filesystem::resize_file(data.File("DEFINE.TXT"), (1025ull << 20));
  // The file now measures 1025 MiB, one above the limit. It still begins with the same text, so
  // only its size can be the reason for the refusal.
  EXPECT_FALSE(ReadDefineFile({data.Folder()}));
  ASSERT_EQ(Texts().size(), 1u);
  // The limit and the path are searched for separately, because the folder in between is a
  // temporary one and differs from run to run.
  EXPECT_NE(Texts()[0].find(LoadStringById(9789) + " 1024 MiB: "), std::string::npos) << Texts()[0];
  EXPECT_NE(Texts()[0].find("DEFINE.TXT"), std::string::npos) << Texts()[0];
}
}  // namespace
