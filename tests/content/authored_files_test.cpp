// Content files as authors write them on Linux and Windows: a UTF-8 mark at
// the start, CR LF, LF or CR line ends, UTF-8 texts cut at their limits, a
// song-type index left from another version of the set, and the small slips
// of hand-written definition and command lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/BarArray.h"
#include "content/DefineKeys.h"
#include "content/PageButtons.h"
#include "content_test_support.h"
#include "content_tools.h"
#include "shared/CodePage.h"
#include "shared/CommonHelpers.h"
#include "tests/content/FakePageButtonHost.h"

using namespace content_test;
namespace fs = std::filesystem;

namespace {

// Must stand before kLineEnds, which copies it while the program starts: objects in one source
// file are initialised in the order they are declared.
const std::string kBom = "\xEF\xBB\xBF";

class AuthoredFiles : public ContentTest {};

// ---- the mark and the line ends ----

struct LineEndCase {
  const char* name;
  // The mark goes once at the start of a file, eol after each line.
  std::string bom, eol;
};
const LineEndCase kLineEnds[] = {
    {"CR LF", "", "\r\n"}, {"LF", "", "\n"}, {"CR", "", "\r"}, {"mark, CR LF", kBom, "\r\n"},
    {"mark, LF", kBom, "\n"}, {"mark, CR", kBom, "\r"},
};

TEST_F(AuthoredFiles, DefineFileReadsAlikeWithEveryLineEndAndAMark) {
  for (const LineEndCase& c : kLineEnds) {
    SCOPED_TRACE(c.name);
    // The definition and the boxes outlive a pass of the loop; without both resets a case could
    // pass on the values of the one before, and the exact list of texts below would grow.
    ResetContentDefinition();
    boxes.Clear();
    const std::string& e = c.eol;
    WriteAll(data.File("DEFINE.TXT"), c.bom + "PREFIX=AB" + e + "QZNUMBEROFSONGS=20" + e + "TEMPO=3=2000" + e +
                                          "PROGRAMTITLE=Lessons" + e + e + "LIST=1=4,5" + e);
    ASSERT_TRUE(ReadDefineFile({data.Folder(), true}));
    EXPECT_EQ(SongFilePrefix, "AB") << "the first pass finds the prefix on line 1";
    ASSERT_TRUE(ReadDefineFile({data.Folder()}));
    EXPECT_EQ(SongCount, 20);
    EXPECT_EQ(ProgramTitle, "Lessons");
    // List 1 is entry 0 of the table, while Members is indexed by the song number itself.
    EXPECT_EQ(SongListTable[0].Members[5], 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Error in line 3 in Define.Txt: TEMPO=3=2000"})) << "one line per line end";
  }
}

TEST_F(AuthoredFiles, DataLocationReadsTheFirstLineWithEveryLineEndAndAMark) {
  for (const LineEndCase& c : kLineEnds) {
    SCOPED_TRACE(c.name);
    WriteAll(program.File("DATALOC.TXT"), c.bom + "/media/lessons" + c.eol + "second line" + c.eol);
    // A value that must be gone afterwards, so a successful return that leaves the folder
    // untouched is noticed.
    std::string folder = "/unchanged/";
    EXPECT_TRUE(ReadDataLocation(program.Folder(), folder));
    EXPECT_EQ(folder, "/media/lessons/");
  }
  WriteAll(program.File("DATALOC.TXT"), kBom + "sets\r\n");
  std::string folder;
  EXPECT_TRUE(ReadDataLocation(program.Folder(), folder));
  EXPECT_EQ(folder, program.Folder() + "sets/") << "relative, without the mark in the name";
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AuthoredFiles, MemoAndTriviaLineEndsAreBlanksAndTheMarkIsNoText) {
  ApplyDefineLine("PREFIX=AB");
  for (const LineEndCase& c : kLineEnds) {
    SCOPED_TRACE(c.name);
    // Drops the texts loaded for the previous case, so that this case's files are the ones read.
    ResetRecordTextState();
    const std::string& e = c.eol;
    WriteAll(data.File("ABMEMO0.TXT"), c.bom + "@001 Line one" + e + "Line two" + e + "@002 x");
    WriteAll(data.File("ABTRIV0.TXT"), c.bom + "@001 Which is" + e + "the tonic?\\*C" + e + "\\G^Yes" + e + "it is.<1");
    ASSERT_TRUE(LoadSongMemos());
    // CR LF gives one blank, not two, and the line end before "@002" stays as the blank at the
    // end.
    EXPECT_EQ(FormatSongMemo(1), "Line one Line two ");
    ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
    TTriviaQuestion q;
    ASSERT_TRUE(ParseTriviaQuestion(1, q));
    EXPECT_EQ(q.Question, "Which is the tonic?");
    // The line end after C belongs to the answer and stays as a blank.
    EXPECT_EQ(q.Answers[0], "C ");
    EXPECT_EQ(q.Comment, "Yes it is.");
  }
  // In Japanese the mark's bytes would be lead bytes and swallow the first "@".
  ResetRecordTextState();
  LanguageIndex = 10;
  WriteAll(data.File("ABMEMO0.TXT"), kBom + "@001 first");
  ASSERT_TRUE(LoadSongMemos());
  EXPECT_EQ(FormatSongMemo(1), "first");
}

// ---- UTF-8 texts at their limits ----

TEST_F(AuthoredFiles, Utf8TextsAreCutAtACharacterBoundary) {
  const std::string e = "\xC3\xA9";         // é, 2 bytes
  const std::string note = "\xE2\x99\xAA";  // ♪, 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, 4 bytes
  struct Case {
    std::string text;
    size_t limit;
    std::string expected;
  } cases[] = {
      {"ab" + e, 3, "ab"},
      {"ab" + e, 4, "ab" + e},
      {"a" + note + "b", 3, "a"},
      {"a" + note + "b", 2, "a"},
      {clef + clef, 7, clef},
      {clef, 3, ""},
      {"plain ascii", 5, "plain"},
  };
  // A character is kept whole or dropped whole. Two clefs are 8 bytes: a limit of 7 would split
  // the second, so the cut falls back to 4. With a limit of 4, "ab" and the two-byte letter fit
  // exactly and stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string cut = CutContentText(c.text, c.limit);
    EXPECT_EQ(cut, c.expected);
    EXPECT_TRUE(IsValidUtf8(cut));
  }
  // The definition's titles and the page buttons' texts go the same way.
  std::string title = std::string(44, 'x') + e + "tail";
  // The two-byte letter would end at byte 46, past what a title holds, so the 44 letters before it
  // are all that remains.
  ASSERT_TRUE(ApplyDefineLine("SONGTITLE=2=" + title));
  EXPECT_EQ(SongTitleTable[2].Title, std::string(44, 'x'));
  std::string text = std::string(149, 'p') + note;
  EXPECT_EQ(ParseCommandString("=0=" + text).record.Text, std::string(149, 'p'));
  TButtonRecord r;
  // The text is put into the record directly, without ParseCommandString, so here the encoder
  // itself has to cut it. Byte 32 holds the length of the cut text.
  r.Text = text;
  uint8_t bytes[kButtonRecordSize];
  EncodeButtonRecord(r, bytes);
  EXPECT_EQ(bytes[32], 149);
  EXPECT_TRUE(IsValidUtf8(DecodeButtonRecord(bytes).Text));
}

// ---- the song-type index is a cache ----

std::string IndexHeader(int32_t version, int32_t count) {
  std::string h(8, '\0');
  // Both numbers are stored lowest byte first: a count of 20 becomes 20, 0, 0, 0 in bytes 4 to 7.
  // The cast to unsigned keeps the shifts free of the sign.
  for (int i = 0; i < 4; ++i) {
    h[i] = char(uint32_t(version) >> (8 * i));
    h[4 + i] = char(uint32_t(count) >> (8 * i));
  }
  return h;
}

TEST_F(AuthoredFiles, StaleSongTypeIndexIsBuiltAgainAndWritten) {
  ApplyDefineLine("PREFIX=XY");
  ApplyDefineLine("QZNUMBEROFSONGS=20");
  // These two files are the truth the rebuilt index must show: a MIDI file for song 20 and a bar
  // array for song 15.
  WriteAll(data.File("XY020.MID"), "x");
  WriteAll(data.File("XY015.BRY"), "x");
  std::string stale(61, '\0');
  stale[0] = 1;  // "MIDI present" for songs that have none
  struct Case {
    const char* name;
    std::string bytes;
    bool built;
  } cases[] = {
      {"10 songs for a set of 20", IndexHeader(4, 10) + [&] { std::string r; for (int i = 0; i < 10; ++i) r += stale; return r; }(), true},
      {"another version", IndexHeader(3, 20) + std::string(20 * 61, '\0'), true},
      {"damaged: records missing", IndexHeader(4, 20) + stale, true},
      {"damaged: header only", IndexHeader(4, 20).substr(0, 5), true},
      {"empty", "", true},
  };
  std::string path = data.File("XYTYPES.BIN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    WriteAll(path, c.bytes);
    // True means the index was built from the files, false that it was read from disk.
    EXPECT_EQ(LoadOrBuildSongTypes(), c.built);
    EXPECT_TRUE(boxes.boxes().empty()) << "a cache rebuilt says nothing";
    EXPECT_EQ(SongTypeOf(20).MidiPresent, 1);
    EXPECT_EQ(SongTypeOf(15).BarArrayPresent, 1);
    // Song 1 has no file, yet the stale records claim a MIDI for it; a 1 here would mean that an
    // old record was used.
    EXPECT_EQ(SongTypeOf(1).MidiPresent, 0);
    EXPECT_EQ(PythonRead("types", path).substr(0, 18), "version 4 count 20") << "written back";
    // The next start reads it.
    SongTypeTable.clear();
    EXPECT_FALSE(LoadOrBuildSongTypes());
    EXPECT_EQ(SongTypeOf(20).MidiPresent, 1);
  }
}

TEST_F(AuthoredFiles, StaleIndexInAReadOnlySetIsBuiltIntoTheCache) {
  content_test::TempFolder cache;
  ApplyDefineLine("PREFIX=XY");
  ApplyDefineLine("QZNUMBEROFSONGS=20");
  WriteAll(data.File("XY020.MID"), "x");
  WriteAll(data.File("XYTYPES.BIN"), IndexHeader(4, 10) + std::string(10 * 61, '\0'));
  // With a cache folder set, the new index goes there instead of over the set's own file.
  ContentFolders.Cache = cache.Folder();
  EXPECT_TRUE(LoadOrBuildSongTypes());
  EXPECT_EQ(SongTypeOf(20).MidiPresent, 1);
  SongTypeTable.clear();
  EXPECT_FALSE(LoadOrBuildSongTypes()) << "the cache's index is current now";
  EXPECT_EQ(SongTypeOf(20).MidiPresent, 1);
  EXPECT_TRUE(boxes.boxes().empty());
  // Still the header and ten records, 618 bytes; an index for 20 songs would be 1228.
  EXPECT_EQ(fs::file_size(data.File("XYTYPES.BIN")), 8u + 10 * 61) << "the set's own file is left alone";
}

// ---- small parse faults ----

TEST_F(AuthoredFiles, SmallParseFaults) {
  struct CommandCase {
    const char* command;
    int16_t type, data1;
    const char* text;
  } commands[] = {
      {"=0=123", 0, 0, "123"},            // a text file named in digits
      {"0=readme.txt", 0, 0, "readme.txt"},  // written without the leading "="
      {"5=3", 5, 3, ""},
      {"=0=0=notes.txt", 0, 0, "notes.txt"},
      {"=5=123", 5, 123, ""},
  };
  // Whether digits after the type are a number or a text depends on the type: "=0=123" keeps "123"
  // as text and leaves the number 0, while "=5=123" gives the number 123 and no text.
  for (const CommandCase& c : commands) {
    SCOPED_TRACE(c.command);
    TButtonRecord r = ParseCommandString(c.command).record;
    EXPECT_EQ(r.Type, c.type);
    EXPECT_EQ(r.Data[0], c.data1);
    EXPECT_EQ(r.Text, c.text);
  }

  // The type 7 pane width within what the chapter pane's setting holds.
  FakePageButtonHost host;
  TButtonRecord wide;
  wide.Type = 7;
  wide.Data = {0, 1, 32767};
  // The width of 32767 reaches the host as 640, the most the pane is given.
  RunPageButton(wide, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"chapter width 640"}));

  // A bar on page 32767: one page more would not fit the header's count.
  ResetBarArrayState();
  ResizeBarArray(1);
  BarArray[0].SamplePosition = 0;
  BarArray[0].Page = 32767;
  BarCount = 1;
  // Works out the header's page count from the single bar set up above; the count stops at 32767,
  // the largest signed 16-bit value.
  CollectSections(false);
  EXPECT_EQ(BarArrayHeader.PageCount(), 32767);
  // The bar array is global, so the hand-made bar is cleared before the checks that follow.
  ResetBarArrayState();

  // LIST= with blanks after the commas.
  ApplyDefineLine("LIST=1=1, 2, 3 ,4");
  EXPECT_EQ(SongListTable[0].Members[2], 1);
  EXPECT_EQ(SongListTable[0].Members[3], 1);
  EXPECT_EQ(SongListTable[0].Members[4], 1);

  // CONTROL= lines before PREFIX= are read by both passes and kept once.
  WriteAll(data.File("DEFINE.TXT"), "CONTROL=3,2\nPREFIX=AB\nCONTROL=4,5\n");
  ASSERT_TRUE(ReadDefineFile({data.Folder(), true}));
  ASSERT_TRUE(ReadDefineFile({data.Folder()}));
  // Keeping the first line from both passes would give three entries: 3, 3 and 4.
  ASSERT_EQ(ControlPlacements.size(), 2u);
  EXPECT_EQ(ControlPlacements[0].Command, 3);
  EXPECT_EQ(ControlPlacements[1].Command, 4);

  // Four-digit trivia numbers are 1000..1999: "@0011984" is record 1.
  ApplyDefineLine("PREFIX=AB");
  // Four digits after the first "@" would read 0011, which is below 1000, so only 001 is the
  // number and "1984" begins the question. "@1500" is in the range and is taken whole.
  WriteAll(data.File("ABTRIV0.TXT"), "@0011984 was the year?\\*yes\\no^<1@1500 Q1500\\*a^<1@002 x\\*y^<2");
  ASSERT_TRUE(LoadRecordTextFiles(RecordKind::Trivia));
  TTriviaQuestion q;
  ASSERT_TRUE(ParseTriviaQuestion(1, q));
  EXPECT_EQ(q.Question, "1984 was the year?");
  // Record 11 would exist only if "0011" had been read as the number.
  EXPECT_FALSE(ParseTriviaQuestion(11, q));
  ASSERT_TRUE(ParseTriviaQuestion(1500, q));
  EXPECT_EQ(q.Question, "Q1500");
  ASSERT_TRUE(ParseTriviaQuestion(2, q));
  EXPECT_EQ(q.Question, "x");
}

}  // namespace
