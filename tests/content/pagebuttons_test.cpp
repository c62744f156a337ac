/*
 * Tests page buttons from three sides: the table with its file format, the command strings that
 * describe one button, and what happens when a button is run. The running tests pass a record and
 * a FakePageButtonHost to RunPageButton, then compare the calls or the request the host recorded,
 * and the message boxes, with what is expected. The button table and the memory of earlier runs
 * are shared state, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "content/PageButtons.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/content/ContentFixtures.h"
#include "tests/content/FakePageButtonHost.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

// The button state is cleared on both sides of a test, because a table left with 300 buttons would
// change the counts of the next one. boxes_ gathers the messages, so a test can also demand that
// none appeared.
class PageButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    ResetPageButtonState();
  }
  void TearDown() override { ResetPageButtonState(); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const RecordedBox& b : boxes_.boxes()) t.push_back(b.text);
    return t;
  }
  RecordingMessageSink boxes_;
};

// Top and Left keep the record's defaults. Callers pass short braces for the data, and the values
// they leave out are zero: {10, 20} is followed by ten zeros.
TButtonRecord Button(int16_t page, int16_t type = 0, std::string text = {}, std::array<int16_t, 12> data = {}) {
  TButtonRecord r;
  r.Page = page;
  r.Type = type;
  r.Data = data;
  r.Text = std::move(text);
  return r;
}

// The layout is a two-byte count, then records of 183 bytes. Four 16-bit numbers and twelve data
// values take 32 bytes, the text length sits at offset 32, and room for 150 text bytes follows.
// Four records end at 2 + 4 * 183 = 734.
TEST_F(PageButtonTest, FileRoundTripKeepsEveryDefinedByte) {
  std::string in = StructFixtures() / "buttons.zbc";
  ASSERT_TRUE(ReadButtonFile(in));
  ASSERT_EQ(PageButtons.Count(), 4);
  const TButtonRecord& b = PageButtons.At(1);
  EXPECT_EQ(b.Page, 0);
  EXPECT_EQ(b.Top, 30);
  EXPECT_EQ(b.Left, 40);
  EXPECT_EQ(b.Type, 4);
  EXPECT_EQ(b.Data, (std::array<int16_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(b.Text, "page.htm;Caption");

  TempFolder out;
  ASSERT_TRUE(WriteButtonFile(out / "copy.zbc"));
  std::vector<uint8_t> a = ReadAllBytes(in), c = ReadAllBytes(out / "copy.zbc");
  // Has to stop the test on a mismatch, since the comparisons below use offsets from the input and
  // would run past the end of a shorter copy.
  ASSERT_EQ(a.size(), c.size());
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 2, c.begin()));
  for (size_t r = 0; r < 4; ++r) {
    // Bytes after the text are padding and may differ between the files. Record 1 starts at 185,
    // and its 16-character text gives used = 49, so its last 134 bytes are not compared.
    size_t at = 2 + r * 183, used = 33 + a[at + 32];
    SCOPED_TRACE(r);
    EXPECT_TRUE(std::equal(a.begin() + at, a.begin() + at + used, c.begin() + at));
  }
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Result, count and message are independent: big.zbc is accepted with a warning, short.zbc keeps
// its one readable record, and zero.zbc fails silently. The table is not reset between cases, so
// the 0 after big.zbc also shows that a failed read empties what was loaded before.
TEST_F(PageButtonTest, CountsAndDamagedFiles) {
  struct Case {
    const char* file;
    bool ok;
    int count;
    const char* message;
  } cases[] = {
      {"big.zbc", true, 300, "This file has more than 300 buttons in it!"},
      {"negative.zbc", false, 0, "negative"},
      {"zero.zbc", false, 0, ""},
      {"short.zbc", true, 1, "shorter"},
      {"missing.zbc", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    boxes_.Clear();
    EXPECT_EQ(ReadButtonFile(StructFixtures() / c.file), c.ok);
    EXPECT_EQ(PageButtons.Count(), c.count);
    // HasSubstr of an empty string would match any text, so an empty message needs the other
    // branch, which demands that no box appeared.
    if (*c.message) EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr(c.message)));
    else EXPECT_THAT(BoxTexts(), IsEmpty());
  }
}

// The limit must hold in the loaded text and in the bytes built for saving, where index 2 + 32 is
// the first record's length byte.
TEST_F(PageButtonTest, TextLengthByteAbove150IsClamped) {
  ASSERT_TRUE(ReadButtonFile(StructFixtures() / "longtext.zbc"));
  EXPECT_EQ(PageButtons.At(0).Text, std::string(150, 'y'));
  EXPECT_EQ(ButtonFileBytes()[2 + 32], 150);
}

std::vector<int> Pages() {
  std::vector<int> p;
  for (const TButtonRecord& b : PageButtons.All()) p.push_back(b.Page);
  return p;
}

// Insert returns the index it used. With pages 0, 0, 3, a page-2 button lands at 2, page 5 goes to
// the end at 4, and a third page-0 button takes index 2 and moves the later pages up.
TEST_F(PageButtonTest, InsertKeepsPagesSortedAndEqualPagesInOrder) {
  PageButtons.Assign({Button(0, 0, "a"), Button(0, 0, "b"), Button(3)});
  EXPECT_EQ(PageButtons.Insert(Button(2)), 2);
  EXPECT_THAT(Pages(), ElementsAre(0, 0, 2, 3));
  EXPECT_EQ(PageButtons.Insert(Button(5)), 4);
  EXPECT_EQ(PageButtons.Insert(Button(0, 0, "c")), 2);  // after the other page-0 buttons
  EXPECT_EQ(PageButtons.At(2).Text, "c");

  PageButtons.Assign({Button(1), Button(4)});
  EXPECT_EQ(PageButtons.Insert(Button(0)), 0);
  EXPECT_THAT(Pages(), ElementsAre(0, 1, 4));
  EXPECT_TRUE(PageButtons.Delete(1));
  EXPECT_THAT(Pages(), ElementsAre(0, 4));
  EXPECT_FALSE(PageButtons.Delete(2));

  PageButtons.Assign(std::vector<TButtonRecord>(300, Button(1)));
  // A full table refuses even a button that would sort to the front, and nothing is pushed out.
  EXPECT_EQ(PageButtons.Insert(Button(0)), -1);
  EXPECT_EQ(PageButtons.Count(), 300);
}

// Each field is opened by =: the type, up to twelve data values, then the text, which begins at
// the first field that is not a number. In =4=10=20=300=200=page.htm;My page that is the sixth
// field, so four data values are set and eight stay 0.
TEST_F(PageButtonTest, CommandStrings) {
  using D = std::array<int16_t, 12>;
  struct Case {
    const char* command;
    int16_t type;
    D data;
    const char* text;
    // True when a field is X alone or X with digits. Such a field counts as the number 0.
    bool placeholder;
  } cases[] = {
      {"=4=10=20=300=200=page.htm;My page", 4, {10, 20, 300, 200}, "page.htm;My page", false},
      {"=5=3", 5, {3}, "", false},
      {"=5=3=1=9=4=0=50", 5, {3, 1, 9, 4, 0, 50}, "", false},
      {"=X=1=2=3=4=5=6=7=8=9=10=11=12=readme.txt", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "readme.txt", true},
      {"=X=abc", 0, {}, "abc", true},
      // after data 12 everything is text, "=" included
      {"=0=1=2=3=4=5=6=7=8=9=10=11=12=a=b=3", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "a=b=3", false},
      // a text may carry "=" even when it starts early
      {"=4=0=0=0=0=page.htm?x=1;Cap", 4, {}, "page.htm?x=1;Cap", false},
      // an empty field ends the reading and drops the rest
      {"=5=3==9=text", 5, {3}, "", false},
      {"==5", 0, {}, "", false},
      {"", 0, {}, "", false},
      {"=", 0, {}, "", false},
      // numbers: blanks, signs, clamping to 16 bits; X with digits is a placeholder
      {"= 8 =-1=+7=40000=-99999999999", 8, {-1, 7, 32767, -32768}, "", false},
      {"=5=X3=2", 5, {0, 2}, "", true},
      // a word that merely starts with X is text
      {"=0=Xylophone.txt", 0, {}, "Xylophone.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ParsedCommand p = ParseCommandString(c.command);
    EXPECT_EQ(p.record.Type, c.type);
    EXPECT_EQ(p.record.Data, c.data);
    EXPECT_EQ(p.record.Text, c.text);
    EXPECT_EQ(p.placeholderSeen, c.placeholder);
    // A command string has no field for the page, so the parsed record stays on page 0.
    EXPECT_EQ(p.record.Page, 0);
  }
  EXPECT_EQ(ParseCommandString("=0=" + std::string(400, 'z')).record.Text.size(), 150u);
}

// All twelve data values are written, zeros too. This puts the text behind data 12, where the
// parser takes everything as text, so the = in the caption survives. The record is on page 0
// because the string cannot carry another.
TEST_F(PageButtonTest, GeneratedCommandStringParsesBack) {
  TButtonRecord r = Button(0, 4, "page.htm;A = B", {10, -20, 300, 200, 0, 0, 0, 0, 0, 0, 0, 32767});
  EXPECT_EQ(GenerateCommandString(r), "=4=10=-20=300=200=0=0=0=0=0=0=0=32767=page.htm;A = B");
  EXPECT_EQ(ParseCommandString(GenerateCommandString(r)).record, r);
}

TEST_F(PageButtonTest, PlaceholderShowsTheHtmlErrorAndStillRuns) {
  FakePageButtonHost host;
  host.Make("readme.txt");
  ParseButtonCommand("=X=1=2=3=4=5=6=7=8=9=10=11=12=readme.txt", host);
  EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr("HTML Error: X is not a valid numeric character")));
  EXPECT_THAT(host.calls, ElementsAre("text data:readme.txt"));
}

// Every type against the fake host: the calls it makes, in order.
TEST_F(PageButtonTest, EveryButtonTypeRunsThroughTheHost) {
  struct Case {
    const char* name;
    TButtonRecord record;
    bool playing;
    // The whole list in order, so an extra call fails too. In the html case the help rectangle is
    // set to the button's own, the page is opened, and only then is the old 1,2,3,4 put back.
    std::vector<std::string> calls;
  } cases[] = {
      {"text", Button(0, 0, "README.TXT"), false, {"text data:readme.txt"}},
      {"audio", Button(0, 1, "clip.wav;Clip;Pages/Help.htm", {0, 0}), true,
       {"stop", "reset temporary", "clip data:clip.wav|Clip|data:PAGES/Help.htm|0x0"}},
      {"video", Button(0, 2, "clip.wav", {240, 320}), false, {"reset temporary", "clip data:clip.wav|||240x320"}},
      {"midi", Button(0, 3, "clip.wav;Tune"), false, {"reset temporary", "close port 1", "clip data:clip.wav|Tune||0x0"}},
      {"html", Button(0, 4, "pages/help.htm;Help", {10, 20, 300, 200}), false,
       {"help rect 10,20,300,200", "html data:PAGES/Help.htm|Help at 10,20,300,200", "help rect 1,2,3,4"}},
      {"html without a size keeps the window's", Button(0, 4, "pages/help.htm", {10, 20, 0, 0}), false,
       {"html data:PAGES/Help.htm| at 1,2,3,4", "help rect 1,2,3,4"}},
      {"loop song", Button(0, 5, "", {3, 1, 9, 4, 2, 50, 1}), true, {"stop", "reset temporary", "loop song 3"}},
      {"program", Button(0, 6, "tool.sh"), false, {"confirm data:tool.sh", "start data:tool.sh args 0", "remember 4242 tool.sh"}},
      {"program waited for", Button(0, 6, "tool.sh", {1}), false,
       {"confirm data:tool.sh", "hide main", "run and wait data:tool.sh", "show main"}},
      {"document", Button(0, 6, "readme.txt"), false, {"confirm data:readme.txt", "desktop data:readme.txt"}},
      {"program folder", Button(0, 6, "helper.sh"), false,
       {"confirm program:helper.sh", "start program:helper.sh args 0", "remember 4242 helper.sh"}},
      {"tool bar off, width", Button(0, 7, "", {2, 1, 220}), false, {"tool bar off", "chapter width 220"}},
      {"previous page", Button(0, 8, "", {0}), false, {"previous page"}},
      {"next page", Button(0, 8, "", {1}), false, {"next page"}},
      {"web", Button(0, 8, "https://example.org/a?b=c", {2}), false, {"desktop https://example.org/a?b=c"}},
      {"mailto", Button(0, 8, "mailto:teacher@example.org", {2}), false, {"desktop mailto:teacher@example.org"}},
      {"play", Button(0, 8, "", {3, 1}), false, {"play"}},
      {"stop", Button(0, 8, "", {3, 0}), false, {"press stop"}},
      {"type 9 is no button", Button(0, 9, "readme.txt"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPageButtonState();
    FakePageButtonHost host;
    host.Make("readme.txt");
    host.Make("clip.wav");
    // The button asks for pages/help.htm, but the expected call carries the spelling on disk: the
    // lookup ignores case and passes on the real name.
    host.Make("PAGES/Help.htm");
    host.Make("tool.sh", true);
    host.Make("helper.sh", true, &host.program);
    host.playing = c.playing;
    host.temporary = true;
    RunPageButton(c.record, host);
    EXPECT_THAT(host.calls, ElementsAreArray(c.calls));
  }
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Data 3 is the start and data 4 a length: 9 and 4 end at 13, while 9 and -20 are held at 9. A
// start of 0 becomes 1. Data 5 is stored one lower, so 2 gives 1 and 0 gives -1. Data 6 is a
// percentage: 50 gives 0.5, 25 is raised to 0.5, and 200 gives 2.0.
TEST_F(PageButtonTest, LoopSongRequest) {
  struct Case {
    std::array<int16_t, 12> data;
    LoopSongRequest expected;
  } cases[] = {
      {{3}, {3, false, 1, 1, -1, 0, false}},                 // =5=3: text view, nothing else changed
      {{3, 1, 9, 4, 0, 50}, {3, true, 9, 13, -1, 0.5, false}},
      {{3, 1, 9, 4, 0, 300}, {3, true, 9, 13, -1, 0, false}},  // 300 % is outside 1..200: ignored
      {{3, 0, 9, -20, 2, 25, 1}, {3, false, 9, 9, 1, 0.5, true}},  // end below start; ratio limited
      {{3, 0, 0, 0, 0, 200}, {3, false, 1, 1, -1, 2.0, false}},
  };
  for (const Case& c : cases) {
    FakePageButtonHost host;
    RunPageButton(Button(0, 5, "", c.data), host);
    EXPECT_EQ(host.loop, c.expected) << "data 3 = " << c.data[2] << ", data 6 = " << c.data[5];
  }
}

TEST_F(PageButtonTest, LoopSongRefusesSongsOutsideTheSet) {
  // The variable is int16_t so that {song} fills the data array without a narrowing conversion,
  // which is an error for an int variable in braces.
  for (int16_t song : {21, 0, -4}) {
    SCOPED_TRACE(song);
    boxes_.Clear();
    FakePageButtonHost host;
    RunPageButton(Button(0, 5, "", {song}), host);
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_THAT(BoxTexts(), ElementsAre("Song Number " + std::to_string(song) +
                                        " is not a valid song number, based on the defined settings for Demo Lessons"));
  }
}

// Data 1 = 2 hides the tool bar and 3 shows it. The first 3 does nothing, the 2 and the next 3
// make the two calls, and the last 3 finds the hiding already undone.
TEST_F(PageButtonTest, ToolBarShownAgainOnlyWhenAButtonHidIt) {
  FakePageButtonHost host;
  RunPageButton(Button(0, 7, "", {3}), host);  // nothing hid it
  RunPageButton(Button(0, 7, "", {2}), host);
  RunPageButton(Button(0, 7, "", {3}), host);
  RunPageButton(Button(0, 7, "", {3}), host);
  EXPECT_THAT(host.calls, ElementsAre("tool bar off", "tool bar on"));
}

TEST_F(PageButtonTest, RefusedProgramsAndAddressesShowAMessage) {
  TempFolder outside;
  // The file exists and is executable, so the refusal has to come from where it lies and not from
  // a failed lookup.
  std::string elsewhere = outside / "evil.sh";
  WriteAllBytes(elsewhere, {'#'});
  std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
  struct Case {
    TButtonRecord record;
    const char* message;
  } cases[] = {
      {Button(0, 6, elsewhere), "outside the content folders"},
      {Button(0, 6, "../" + outside.path().filename().string() + "/evil.sh"), "outside the content folders"},
      {Button(0, 6, "link.sh"), "outside the content folders"},  // a link inside that points outside
      {Button(0, 6, "nothing.sh"), "not found in the content folders"},
      {Button(0, 0, "../secret.txt"), "outside the content folders"},
      {Button(0, 1, "../x.wav"), "outside the content folders"},
      {Button(0, 8, "file:///etc/passwd", {2}), "http:, https: or mailto:"},
      {Button(0, 8, "javascript:alert(1)", {2}), "http:, https: or mailto:"},
      {Button(0, 8, "https://a b", {2}), "http:, https: or mailto:"},
      {Button(0, 8, "", {2}), "http:, https: or mailto:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.Text);
    boxes_.Clear();
    FakePageButtonHost host;
    std::filesystem::create_symlink(elsewhere, host.data.path() / "link.sh");
    RunPageButton(c.record, host);
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr(c.message)));
  }
}

// One yes covers the content set, so b.sh starts without a question. A no is remembered too: the
// second press on the other host asks nothing, and both presses together show a single message.
TEST_F(PageButtonTest, ProgramsAreConfirmedOncePerContentSet) {
  FakePageButtonHost host;
  host.Make("a.sh", true);
  host.Make("b.sh", true);
  RunPageButton(Button(0, 6, "a.sh"), host);
  RunPageButton(Button(0, 6, "b.sh"), host);
  EXPECT_THAT(host.calls, ElementsAre("confirm data:a.sh", "start data:a.sh args 0", "remember 4242 a.sh",
                                      "start data:b.sh args 0", "remember 4242 b.sh"));

  FakePageButtonHost other;  // another content set asks again, and a "no" holds
  other.Make("a.sh", true);
  other.confirm = false;
  RunPageButton(Button(0, 6, "a.sh"), other);
  RunPageButton(Button(0, 6, "a.sh"), other);
  EXPECT_THAT(other.calls, ElementsAre("confirm data:a.sh"));
  EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr("declined")));
}

TEST_F(PageButtonTest, TheUserIsAskedWithTheProgramNamed) {
  for (int answer : {IDNO, IDYES}) {
    ResetPageButtonState();
    boxes_.Clear();
    boxes_.SetAnswer(answer);
    FakePageButtonHost host;
    host.askTheUser = true;
    std::string path = host.Make("a.sh", true);
    RunPageButton(Button(0, 6, "a.sh"), host);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(std::filesystem::canonical(path).string()));
    // The low four bits of a message box type select its buttons; the mask drops icon and other
    // flags.
    EXPECT_EQ(boxes_.boxes()[0].type & 0xF, unsigned{MB_YESNO});
    EXPECT_EQ(host.calls.size(), answer == IDYES ? 3u : 1u);
  }
}

TEST_F(PageButtonTest, ProgramThatDoesNotStartSaysSo) {
  FakePageButtonHost host;
  host.Make("a.sh", true);
  host.startPid = 0;
  RunPageButton(Button(0, 6, "a.sh"), host);
  EXPECT_THAT(host.calls, ElementsAre("confirm data:a.sh", "start data:a.sh args 0"));
  EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr("could not be started")));
}

// Media mounted from vfat marks every file executable: what a file is
// decides whether it runs, and arguments after the name reach the program.
TEST_F(PageButtonTest, ProgramOrDocumentByWhatTheFileIs) {
  std::vector<uint8_t> elf = ReadAllBytes("/bin/true");
  ASSERT_GT(elf.size(), 64u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool exec;
    // May carry arguments, with quotes joining "a b" into one. Scale Sheet.pdf contains a blank
    // itself and must still be found as a whole name.
    const char* text;
    std::vector<std::string> calls;
    // Null means that no box may appear. The desktop entry and the script without execute
    // permission are refused after the question, so their calls end with confirm.
    const char* message;
  } cases[] = {
      {"lesson.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, true, "lesson.pdf",
       {"confirm data:lesson.pdf", "desktop data:lesson.pdf"}, nullptr},
      {"Scale Sheet.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, true, "Scale Sheet.pdf",
       {"confirm data:Scale Sheet.pdf", "desktop data:Scale Sheet.pdf"}, nullptr},
      {"viewer", elf, true, "viewer", {"confirm data:viewer", "start data:viewer args 0", "remember 4242 viewer"},
       nullptr},
      {"viewer.sh", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, true, "viewer.sh --help \"a b\"",
       {"confirm data:viewer.sh", "start data:viewer.sh args 2 [--help] [a b]", "remember 4242 viewer.sh"}, nullptr},
      {"viewer.sh", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, false, "viewer.sh",
       {"confirm data:viewer.sh"}, "not marked executable"},
      {"tool.desktop", {'[', 'D', 'e', 's', 'k', 't', 'o', 'p', ' ', 'E', 'n', 't', 'r', 'y', ']', '\n'}, true,
       "tool.desktop", {"confirm data:tool.desktop"}, "the desktop would run"},
      {"viewer.sh", {'#', '!'}, true, "missing.sh --help", {}, "not found in the content folders: missing.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetPageButtonState();
    boxes_.Clear();
    FakePageButtonHost host;
    fs::path p = host.data.path() / c.name;
    WriteAllBytes(p, c.bytes);
    fs::permissions(p, c.exec ? fs::perms::all : fs::perms::owner_read | fs::perms::owner_write);
    RunPageButton(Button(0, 6, c.text), host);
    EXPECT_EQ(host.calls, c.calls);
    if (c.message)
      EXPECT_THAT(BoxTexts(), ElementsAre(HasSubstr(c.message)));
    else
      EXPECT_THAT(BoxTexts(), IsEmpty());
  }
}

TEST_F(PageButtonTest, LinkTargetsByTheirFirstBytes) {
  std::string elf(64, '\0');
  // The literal is split because E is a hex digit and would be read as part of the escape.
  elf.replace(0, 4, "\x7F" "ELF");
  elf[5] = 1;  // little-endian
  // In a little-endian ELF file, byte 16 is the low byte of the type. Type 2 is an executable and
  // 3 a shared object, which position-independent programs are as well, so both count as programs.
  auto withType = [&](int type) {
    std::string e = elf;
    e[16] = char(type);
    return e;
  };
  EXPECT_EQ(ClassifyLinkTarget(withType(2)), LinkTargetKind::Program);
  EXPECT_EQ(ClassifyLinkTarget(withType(3)), LinkTargetKind::Program);
  EXPECT_EQ(ClassifyLinkTarget(withType(1)), LinkTargetKind::Document) << "an object file";
  EXPECT_EQ(ClassifyLinkTarget(withType(4)), LinkTargetKind::Document) << "a core dump";
  EXPECT_EQ(ClassifyLinkTarget("#!/usr/bin/python3\n"), LinkTargetKind::Script);
  EXPECT_EQ(ClassifyLinkTarget("\x7F" "EL"), LinkTargetKind::Document);
  EXPECT_EQ(ClassifyLinkTarget(""), LinkTargetKind::Document);
  EXPECT_EQ(ClassifyLinkTarget("%PDF-1.7"), LinkTargetKind::Document);
}

}  // namespace
