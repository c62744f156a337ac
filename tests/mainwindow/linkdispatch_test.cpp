// Links of the demo set's pages carried out through a recording host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/HtmlLinkDispatch.h"
#include "shared/StringTable.h"

namespace {

// Writes each action as one string, in the order of the calls, so a test can compare a link's
// whole effect, order included, with one list. CurrentSong() only asks for state and leaves no
// entry.
class RecordingHost : public HtmlLinkHost {
public:
  std::string data;
  // -1 is no song's number, so a page's song counts as not yet loaded until a test sets another
  // value.
  int current = -1;
  std::vector<std::string> calls;
  // Gives the demo folder for any name, so the tests see which names are looked up but never a
  // failed lookup.
  std::string DataFileFolder(const std::string& name) override {
    calls.push_back("folder " + name);
    return data;
  }
  // A "?" before the page marks a folder other than the one DataFileFolder() returned, so a page
  // shown from the wrong place breaks the comparison: "chapter ?Lesson.htm" instead of "chapter
  // Lesson.htm".
  void ShowPage(LinkPane pane, const std::string& folder, const std::string& page) override {
    calls.push_back(std::string(pane == LinkPane::Chapter ? "chapter " : "contents ") +
                    (folder == data ? "" : "?") + page);
  }
  void AddPageHistory(const std::string& page) override { calls.push_back("history " + page); }
  void PlaySongForPage(int song) override { calls.push_back("song " + std::to_string(song)); }
  int CurrentSong() override { return current; }
  void RunCommand(const std::string& command) override { calls.push_back("command " + command); }
  // Only the file name is kept, which makes the entry independent of the build folder: a path
  // ending in /demo/KD002.MID with caption 814 becomes "clip KD002.MID 814".
  void PlayClip(const std::string& path, uint16_t caption) override {
    calls.push_back("clip " + std::filesystem::path(path).filename().string() + " " + std::to_string(caption));
  }
  void OpenAddress(const std::string& address) override { calls.push_back("web " + address); }
  void ShowRefusal(const std::string& text) override { calls.push_back("refused " + text); }
};

class LinkDispatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The content tables are global. They are emptied before the definition file is read, so
    // values from an earlier test cannot mix with those of the demo.
    ResetContentDefinition();
    ResetSongLibraryState();
    ResetStringTableState();
    // The slash at the end is needed: Hrefs() joins folder and page name directly.
    demo = std::string(KF_BINARY_DIR) + "/demo/";
    ASSERT_TRUE(ReadDefineFile({demo, false, 1024})) << "the build makes the demo set";
    host.data = demo;
  }
  void TearDown() override {
    ResetContentDefinition();
    ResetSongLibraryState();
  }
  // The hrefs of a demo page, in page order (entities as the page wrote them).
  std::vector<std::string> Hrefs(const std::string& page) {
    std::ifstream in(demo + page);
    std::stringstream text;
    text << in.rdbuf();
    std::string html = text.str();
    std::vector<std::string> out;
    std::regex href("href=\"([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  std::string demo;
  RecordingHost host;
};

TEST_F(LinkDispatchTest, DemoCommandPageLinks) {
  std::vector<std::string> hrefs = Hrefs("Commands.htm");
  ASSERT_FALSE(hrefs.empty());
  auto run = [&](const std::string& href, LinkPane from) {
    // Cleared for each link, so the returned list holds the calls of this link alone.
    host.calls.clear();
    EXPECT_TRUE(HandleHtmlLink(href, from, host)) << href;
    return host.calls;
  };
  using V = std::vector<std::string>;
  // Every "=" link of the page runs as a command, untouched, from either pane.
  for (const std::string& href : hrefs) {
    // An empty href is passed over too: index 0 of an empty std::string is the terminating zero.
    if (href[0] != '=') continue;
    SCOPED_TRACE(href);
    EXPECT_EQ(run(href, LinkPane::Chapter), V{"command " + href});
    EXPECT_EQ(run(href, LinkPane::Contents), V{"command " + href});
  }
  // The combined link loads both panes, Yankee Doodle (song 7) for its
  // contents page, the history entry with its anchor, then the command.
  EXPECT_EQ(run("%Chapters.htm,Song007.htm#chorus,=5=7=1=5=8", LinkPane::Contents),
            (V{"folder Chapters.htm", "chapter Chapters.htm", "folder Song007.htm", "contents Song007.htm#chorus",
               "history Song007.htm#chorus", "command =5=7=1=5=8"}))
      << "the song's HTMLLOAD= page holds no anchor: no song for the anchored link";
  // The chapter field is empty, so that pane gets no lookup and no page. Here the page does name a
  // song, and it is loaded before the history entry and the command.
  EXPECT_EQ(run("%,Song001.htm,=8=3=1", LinkPane::Chapter),
            (V{"folder Song001.htm", "contents Song001.htm", "song 1", "history Song001.htm", "command =8=3=1"}));
  // Stays set for the rest of the test.
  host.current = 1;
  EXPECT_EQ(run("%,Song001.htm,=8=3=1", LinkPane::Chapter),
            (V{"folder Song001.htm", "contents Song001.htm", "history Song001.htm", "command =8=3=1"}))
      << "the song already loaded is not loaded again";
  // "$" keeps the page in the pane that was clicked, and a page in the chapter pane gets no
  // history entry.
  EXPECT_EQ(run("$Lesson.htm", LinkPane::Chapter), (V{"folder Lesson.htm", "chapter Lesson.htm"}));
  // The caption depends on the pane: a clip from the chapter pane gets a text id, one from the
  // contents pane gets 0.
  EXPECT_EQ(run("KD002.MID", LinkPane::Chapter), (V{"folder KD002.MID", "clip KD002.MID 814"}));
  EXPECT_EQ(run("KD006.AVI", LinkPane::Contents), (V{"folder KD006.AVI", "clip KD006.AVI 0"}));
  EXPECT_EQ(run("Contents.htm", LinkPane::Chapter),
            (V{"folder Contents.htm", "contents Contents.htm", "history Contents.htm"}));
}

TEST_F(LinkDispatchTest, RefusedAndIgnoredLinks) {
  // In the third link only the chapter page leaves the content folder, yet the whole link is
  // refused: neither b.htm nor the command =8=3=1 is carried out.
  for (const char* href : {"..\\..\\x.htm", "/etc/passwd.htm", "%..\\..\\a.htm,b.htm,=8=3=1"}) {
    SCOPED_TRACE(href);
    host.calls.clear();
    // A refusal still returns true, as the link has been dealt with by showing the message.
    EXPECT_TRUE(HandleHtmlLink(href, LinkPane::Contents, host));
    ASSERT_EQ(host.calls.size(), 1u) << "nothing shown, nothing run";
    EXPECT_EQ(host.calls[0], "refused " + LoadStringById(kStrLinkRefused) + href);
  }
  host.calls.clear();
  // False means the link is none of the kinds handled here; the host is not called at all, not
  // even for a refusal.
  EXPECT_FALSE(HandleHtmlLink("notes.txt", LinkPane::Contents, host));
  EXPECT_FALSE(HandleHtmlLink("javascript:alert(1)", LinkPane::Contents, host));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(LinkDispatchTest, SongForPageNeedsTheSwitchAndStopsAtTheFirstMatch) {
  // The folder part and the case of the name play no role in the match. The second argument is the
  // current song.
  EXPECT_EQ(SongForHtmlPage("sub\\song003.HTM", -1), 3);
  HTMLLoadTable[5].ContentsPage = "Song003.htm";  // a second song with the same page
  EXPECT_EQ(SongForHtmlPage("Song003.htm", -1), 3);
  // The current song is skipped, so with song 3 loaded the search goes on to song 5, the next with
  // this page.
  EXPECT_EQ(SongForHtmlPage("Song003.htm", 3), 5);
  // 0 means that no song belongs to the page.
  EXPECT_EQ(SongForHtmlPage("Missing.htm", -1), 0);
  // With the switch off the result is 0 even for a page that matched just above.
  ContentLayout.HtmlPagesCanLoadASong = 0;
  EXPECT_EQ(SongForHtmlPage("Song003.htm", -1), 0);
}

}  // namespace
