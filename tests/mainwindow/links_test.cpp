/*
 * Checks the decisions behind links, help pages, page windows and menu keys as plain functions,
 * with no window opened. Most tests run a table of cases, and a trace with the input names the row
 * that fails. A link is first classified into a kind with its pages, command and caption, while
 * help pages are worked out from a context number or recognised by name. The help page tests
 * depend on the global file prefix and language index, so they reset the content and string tables
 * before setting them and again at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/ContentDefinition.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/HtmlLinks.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/PageWindowPlacement.h"
#include "shared/StringTable.h"

namespace {

using K = LinkKind;
using P = LinkPane;

TEST(HtmlLinksTest, Kinds) {
  struct Case {
    const char* href;
    P from;
    K kind;
    // The pane that shows the page; for the combined links it stays Contents, whichever pane was
    // clicked.
    P pane;
    const char* page;
    // Filled only for combined links, whose first field names the page of the chapter pane.
    const char* chapter;
    const char* command;
    uint16_t caption;
  };
  const Case cases[] = {
      // command strings survive as written, blanks, ";" and "," included
      {"=4=10=20=300=200=Lesson.htm;My page, 2", P::Chapter, K::Command, P::Contents, "", "", "=4=10=20=300=200=Lesson.htm;My page, 2", 0},
      {"=3=0=0=0=0=0=0=0=0=0=0=0=0=KD002.MID;Twinkle", P::Contents, K::Command, P::Contents, "", "", "=3=0=0=0=0=0=0=0=0=0=0=0=0=KD002.MID;Twinkle", 0},
      // combined links: both pages, the anchor kept, the command field
      {"%Chapters.htm,Song007.htm#chorus,=5=7=1=5=8", P::Contents, K::Combined, P::Contents, "Song007.htm#chorus", "Chapters.htm", "=5=7=1=5=8", 0},
      {"%,Song001.htm,=8=3=1", P::Chapter, K::Combined, P::Contents, "Song001.htm", "", "=8=3=1", 0},
      {"%Chapters.htm,,x", P::Contents, K::Combined, P::Contents, "", "Chapters.htm", "", 0},
      // "$": the pane clicked, the "$" dropped
      {"$Lesson.htm", P::Chapter, K::Page, P::Chapter, "Lesson.htm", "", "", 0},
      {"$Lesson.htm", P::Contents, K::Page, P::Contents, "Lesson.htm", "", "", 0},
      // plain pages go to the contents pane
      {"Song003.htm#verse", P::Chapter, K::Page, P::Contents, "Song003.htm#verse", "", "", 0},
      {"sub/Page.HTML", P::Contents, K::Page, P::Contents, "sub/Page.HTML", "", "", 0},
      // media by the last four characters; the caption only from the chapter pane
      {"KD002.MID", P::Chapter, K::Media, P::Contents, "KD002.MID", "", "", kStrMidiClipCaption},
      {"KD002.mid", P::Contents, K::Media, P::Contents, "KD002.mid", "", "", 0},
      {"clips\\KD006.AVI", P::Chapter, K::Media, P::Contents, "clips\\KD006.AVI", "", "", kStrVideoClipCaption},
      {"KD005.wav", P::Chapter, K::Media, P::Contents, "KD005.wav", "", "", kStrAudioClipCaption},
      // addresses
      {"https://example.org/a?b=c", P::Contents, K::Web, P::Contents, "", "", "https://example.org/a?b=c", 0},
      {"www.example.org/Page.htm", P::Contents, K::Web, P::Contents, "", "", "http://www.example.org/Page.htm", 0},
      {"MAILTO:someone@example.org", P::Contents, K::Web, P::Contents, "", "", "MAILTO:someone@example.org", 0},
      // refused: outside the content, absolute
      {"..\\Contents.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"../sub/Page.HTML", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"%sub/a.htm,../outside/b.htm,", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"../x.wav", P::Chapter, K::Refused, P::Contents, "", "", "", 0},
      {"file:///etc/x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"FILE:x.wav", P::Chapter, K::Refused, P::Contents, "", "", "", 0},
      {"..\\..\\x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"sub\\..\\..\\x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"/etc/x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"C:\\x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"\\\\host\\share\\x.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"$..\\..\\x.htm", P::Chapter, K::Refused, P::Contents, "", "", "", 0},
      {"%..\\..\\a.htm,b.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"%a.htm,/etc/b.htm", P::Contents, K::Refused, P::Contents, "", "", "", 0},
      {"../../x.wav", P::Chapter, K::Refused, P::Contents, "", "", "", 0},
      // ignored: too short, no page, other schemes
      {"a.ht", P::Contents, K::Ignored, P::Contents, "", "", "", 0},
      {"notes.txt", P::Contents, K::Ignored, P::Contents, "", "", "", 0},
      {"file:///etc/passwd", P::Contents, K::Ignored, P::Contents, "", "", "", 0},
      {"", P::Contents, K::Ignored, P::Contents, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    LinkAction a = ClassifyLink(c.href, c.from);
    EXPECT_EQ(a.kind, c.kind);
    // A refused or ignored link carries nothing to act on, so its other fields are not compared
    // and the values in those rows have no meaning.
    if (a.kind == K::Refused || a.kind == K::Ignored) continue;
    EXPECT_EQ(a.pane, c.pane);
    EXPECT_EQ(a.page, c.page);
    EXPECT_EQ(a.chapterPage, c.chapter);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.captionId, c.caption);
  }
}

TEST(HtmlLinksTest, WebAddressesWithoutScheme) {
  EXPECT_EQ(NormalizeWebAddress("www.example.org"), "http://www.example.org");
  EXPECT_EQ(NormalizeWebAddress("WwW.example.org"), "http://WwW.example.org");
  EXPECT_EQ(NormalizeWebAddress("www.example.org/?to=HTTP://x"), "www.example.org/?to=HTTP://x");
  EXPECT_EQ(NormalizeWebAddress("example.org"), "example.org");
  EXPECT_EQ(NormalizeWebAddress("https://www.example.org"), "https://www.example.org");
}

TEST(HtmlLinksTest, AnchorSplit) {
  // The split is at the first "#": the page is what comes before it, and the anchor is all the
  // rest, later "#" signs included. Without a "#" the anchor is empty; with nothing before it the
  // page is.
  EXPECT_EQ(StripAnchor("Song007.htm#chorus#x"), "Song007.htm");
  EXPECT_EQ(AnchorOf("Song007.htm#chorus#x"), "chorus#x");
  EXPECT_EQ(StripAnchor("#top"), "");
  EXPECT_EQ(AnchorOf("Song.htm"), "");
}

TEST(HelpPagesTest, ContextsAndNames) {
  ResetContentDefinition();
  ResetStringTableState();
  // The prefix starts the name of each help page: "KD", "H", the page in three digits, the
  // language letter if there is one, then ".HTM".
  SongFilePrefix = "KD";
  struct Case { int context; int page; };
  // Small numbers such as 11 and 22 are page numbers themselves, named contexts have pages of
  // their own, and 0 and 70000 fall back to page 1.
  const Case cases[] = {{49153, 5}, {11, 11}, {kHelpContextMainWindow, 1}, {kHelpContextMenu, 2},
                        {kHelpContextDriveDialog, 4}, {kHelpContextOptions, 3}, {0, 1}, {22, 22}, {70000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(HelpPageForContext(c.context), c.page);
  }
  EXPECT_EQ(HelpLanguageSuffix(), "");
  EXPECT_EQ(HelpPageName(5), "KDH005.HTM");
  // The index becomes a letter counted from A = 1, so 2 gives "B" and page 11 becomes KDH011B.HTM.
  // After the reset above there is no letter.
  LanguageIndex = 2;
  EXPECT_EQ(HelpLanguageSuffix(), "B");
  EXPECT_EQ(HelpPageName(11), "KDH011B.HTM");
  ResetStringTableState();
  ResetContentDefinition();
}

// Which links of a help page name another help page (they stay in the help window).
TEST(HelpPagesTest, NamesOfHelpPages) {
  ResetContentDefinition();
  SongFilePrefix = "KD";
  // A name counts as a help page with the prefix, exactly three digits, at most one language
  // letter and the ending .HTM, in any case. The letter does not change the number: KDH005F.HTM is
  // page 5. -1 means no help page.
  const struct {
    const char* name;
    int page;
  } cases[] = {
      {"KDH002.HTM", 2}, {"kdh011.htm", 11}, {"KDH005F.HTM", 5}, {"KDH123.HTM", 123},
      {"KDH02.HTM", -1},    // two digits
      {"KDH0021.HTM", -1},  // a digit is no language letter
      {"KDH002FG.HTM", -1}, {"KDH002.HTML", -1}, {"XXH002.HTM", -1}, {"KDABOUT.HTM", -1},
      {"Song001.htm", -1},  {"KDH", -1},         {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HelpPageOfName(c.name), c.page);
  }
  // Links that are not plain page links never name a help page to open here.
  for (const char* href : {"=4=10=20=300=200=KDH002.HTM", "%KDH001.HTM,KDH002.HTM", "CLOSE", "http://x/KDH002.HTM"})
    EXPECT_EQ(HelpLinkTarget(href), "") << href;
  ResetContentDefinition();
}

TEST(PageWindowPlacementTest, ScaledRectAndHelpEdge) {
  struct Case { THelpWindowRect rect; bool set; WindowRect expected; };
  // Rectangles are given for a 640 x 480 screen and scaled to the real one: 320 * 1024 / 640 = 512
  // and 240 * 768 / 480 = 384. Results are rounded to the nearest pixel, so a width of 64 gives
  // 102.4 and then 102, and a height of 48 gives 76.8 and then 77.
  const Case cases[] = {
      {{320, 240, 320, 240}, true, {512, 384, 512, 384}},
      {{0, 0, 1280, 960}, true, {0, 0, 1024, 768}},    // held to the screen
      {{1500, 900, 64, 48}, true, {1500, 900, 102, 77}},  // x, y past the screen: pixels
      {{-1, 0, 100, 100}, false, {}},
      {{10, 10, 0, 0}, false, {}},  // a page button's 0 means unset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.X << "," << c.rect.Y << "," << c.rect.Width << "," << c.rect.Height);
    auto scaled = ScaledHelpWindowRect(c.rect, 1024, 768);
    // An unset rectangle gives no value, so this has to hold before the result is dereferenced.
    ASSERT_EQ(scaled.has_value(), c.set);
    if (c.set) {
      EXPECT_EQ(*scaled, c.expected);
    }
  }
  THelpWindowRect unset;
  // Without a rectangle of its own a help page keeps its size and height on the screen but moves
  // to the right edge: 1024 - 300 = 724. The next line shows that other pages stay where they are.
  EXPECT_EQ(PageWindowRect(unset, true, {10, 20, 300, 200}, 1024, 768), (WindowRect{724, 20, 300, 200}));
  EXPECT_EQ(PageWindowRect(unset, false, {10, 20, 300, 200}, 1024, 768), (WindowRect{10, 20, 300, 200}));
  // A rectangle that is set wins over both the present position and the right edge.
  EXPECT_EQ(PageWindowRect({320, 240, 320, 240}, true, {10, 20, 300, 200}, 1024, 768),
            (WindowRect{512, 384, 512, 384}));
}

TEST(MenuCommandsTest, ShortcutTableIsComplete) {
  auto entries = MenuEntries();
  int withKeys = 0;
  for (const MenuEntry& e : entries) {
    if (e.key.empty()) continue;
    ++withKeys;
    // Compares addresses, so MenuEntries() has to give a view of the same table that
    // FindMenuEntry() searches; a copy would fail. It also shows that no earlier entry has the
    // same command.
    EXPECT_EQ(FindMenuEntry(e.command), &e);
    // Holds in both directions: these two commands are marked for developers, and no other entry
    // with a key is.
    EXPECT_EQ(e.developer, e.command == MenuCommand::RecordClickTrack || e.command == MenuCommand::LaunchButtonDialog)
        << e.objectName;
  }
  // A new or removed shortcut changes this count, so the number has to be updated together with
  // the table.
  EXPECT_EQ(withKeys, 35) << "every key of the shortcut table";
  // Keys are unique, or one key would run two commands.
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j) {
      // Entries without a key are left out, as many of them may share the empty string.
      if (!entries[i].key.empty()) {
        EXPECT_NE(entries[i].key, entries[j].key) << entries[i].objectName;
      }
    }
  const MenuEntry* prev = FindMenuEntry(MenuCommand::PlayPreviousSong);
  ASSERT_NE(prev, nullptr);
  EXPECT_EQ(prev->key, "Ctrl+Shift+F8");
  // An entry can have a key without standing on a menu; its place then says Hotkeys.
  EXPECT_EQ(FindMenuEntry(MenuCommand::ChordBack)->place, MenuPlace::Hotkeys);
}

}  // namespace
