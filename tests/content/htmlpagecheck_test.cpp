// The check that runs before the HTML viewer gets a page, and the resolution
// of the resources a page names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "content/HtmlPageCheck.h"

namespace fs = std::filesystem;

namespace {

// Builds pages in memory to test the scan that accepts or refuses a page and lists the names it
// refers to, then tests separately how a written name becomes a file. Size and nesting cases come
// from small string builders, while name resolution runs against a temporary folder tree with real
// files and symbolic links. The scan works on text alone; the resolver needs the set's root, the
// page's folder and the name.
std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Puts all the opening pieces first and the closing ones last, so the result is balanced and
// really nests: two levels of <b> give <b><b>x</b></b>.
std::string Nested(const std::string& open, const std::string& close, int count, const std::string& inside = "x") {
  return Repeat(open, count) + inside + Repeat(close, count);
}

// Cycles through three tags and closes none, so the depth grows with every tag: a count of 4 gives
// <b><i><font color=red><b>x.
std::string InlineRun(int count) {
  std::string out;
  const char* tags[] = {"<b>", "<i>", "<font color=red>"};
  for (int i = 0; i < count; ++i) out += tags[i % 3];
  return out + "x";
}

TEST(HtmlPageCheck, PagesTooLargeOrNestedTooDeepAreRefusedAndOrdinaryOnesPass) {
  // Each level includes a row and a cell, so the next table opens inside a cell, as nested tables
  // do in real pages.
  const std::string table = "<table border=1><tr><td>", untable = "</td></tr></table>";
  // The verdicts depend on different measures. Sixteen nested tables are refused for depth though
  // the page is tiny, while eight around 100,000 bytes of text are refused for cost. Cost is not
  // plain length either: 9000 paragraphs of 57 bytes, 513,000 in all, pass, but 5000 table rows of
  // 39 bytes, about 195,000, do not.
  const struct {
    const char* what;
    std::string html;
    HtmlPageVerdict verdict;
  } cases[] = {
      {"a plain page", "<html><body><h1>Title</h1><p>Text <b>bold</b> <a href=x.htm>x</a></p></body></html>",
       HtmlPageVerdict::Ok},
      {"three nested tables", Nested(table, untable, 3), HtmlPageVerdict::Ok},
      {"300 nested tables", Nested(table, untable, 300), HtmlPageVerdict::TablesTooDeep},
      {"3000 nested tables", Nested(table, untable, 3000), HtmlPageVerdict::TablesTooDeep},
      {"16 nested tables (558 bytes)", Nested("<table><tr><td>", "</td></tr></table>", 16), HtmlPageVerdict::TablesTooDeep},
      {"100,000 nested inline tags", InlineRun(100000), HtmlPageVerdict::TooDeep},
      {"10,000 nested inline tags", InlineRun(10000), HtmlPageVerdict::TooDeep},
      {"a 3 MiB paragraph", "<p>" + std::string(3u << 20, 'w'), HtmlPageVerdict::TooLarge},
      {"100 KB of text in 8 nested tables", Nested(table, untable, 8, Repeat("word ", 20000)),
       HtmlPageVerdict::TooComplex},
      {"1000 rows of three cells", "<table>" + Repeat("<tr><td>a</td><td>b</td><td>c</td></tr>", 1000) + "</table>",
       HtmlPageVerdict::Ok},
      {"500 KB of paragraphs", Repeat("<p>word word word word word word word word word word</p>\n", 9000),
       HtmlPageVerdict::Ok},
      {"5000 rows of three cells", "<table>" + Repeat("<tr><td>a</td><td>b</td><td>c</td></tr>", 5000) + "</table>",
       HtmlPageVerdict::TooComplex},
      // Closes a page may leave out, as old pages do: none of them nests.
      {"2000 unclosed paragraphs, items and cells",
       Repeat("<p>text", 2000) + "<ul>" + Repeat("<li>item", 2000) + "</ul><table>" + Repeat("<tr><td>a<td>b", 600) +
           "</table>",
       HtmlPageVerdict::Ok},
      // Markup inside comments, scripts and quoted values opens nothing.
      {"tables in a comment, a script and a value",
       "<!--" + Repeat("<table>", 100) + "--><script>" + Repeat("<table>", 100) + "</script><p title=\"" +
           Repeat("<table>", 100) + "\">x",
       HtmlPageVerdict::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HtmlPageScan scan = ScanHtmlPage(c.html);
    EXPECT_EQ(scan.verdict, c.verdict) << "depth " << scan.depth << ", tables " << scan.tableDepth << ", cost "
                                       << scan.cost;
  }
  // Only tables count here, not the row and cell around each inner one.
  EXPECT_EQ(ScanHtmlPage(Nested(table, untable, 3)).tableDepth, 3);
  // A new paragraph ends the open one, so 2000 unclosed paragraphs stay at depth 1.
  EXPECT_EQ(ScanHtmlPage(Repeat("<p>text", 2000)).depth, 1);
}

TEST(HtmlPageCheck, TheDemoSetsPagesAllPass) {
  const fs::path demo = fs::path(KF_TESTDATA) / ".." / ".." / "demo" / "content";
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(demo)) {
    std::string ext = entry.path().extension().string();
    // The cast is needed because tolower is undefined for negative char values other than EOF.
    // Lowering the extension lets .HTM pages count too.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".htm" && ext != ".html") continue;
    // Binary mode hands the scan the file's bytes unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    HtmlPageScan scan = ScanHtmlPage(text.str());
    EXPECT_EQ(scan.verdict, HtmlPageVerdict::Ok) << entry.path();
    ++pages;
  }
  // Guards against a wrong or empty folder, where the loop would check nothing and the test would
  // still pass.
  EXPECT_GT(pages, 5);
}

TEST(HtmlPageCheck, EveryNameThePageAsksTheViewerToReadIsListedAsWritten) {
  // Mixes quoted, single-quoted and bare values, upper-case tags, and names in attributes, style
  // blocks and inline styles. The icon link and the script source are present to show that they
  // are not listed.
  const std::string html =
      "<html><head><link rel=\"stylesheet\" href=\"/any/folder/style.css\"><LINK REL=stylesheet HREF='Own.css'>"
      "<link rel=\"icon\" href=\"favicon.ico\"><script src=\"x.js\"></script>"
      "<style>@import \"../up.css\"; body { background-image: url( 'bg.png' ) }</style></head>"
      "<body background=\"file:///etc/passwd\"><p style=\"background: url(../outside/pic.png)\">"
      "<img src=\"../outside/pic.png\"><img src=/etc/passwd><IMG SRC=\"a&amp;b.png\"><img src=\"pic.png\">"
      "<img src=\"pic.png\"><table><tr><td background=\"cell.png\">x</td></tr></table>"
      "<a href=\"Contents.htm\">c</a><a href=\"%Chapters.htm,../x.htm,\">x</a><a href=\"Contents.htm\">again</a>"
      "</body></html>";
  HtmlPageScan scan = ScanHtmlPage(html);
  EXPECT_EQ(scan.verdict, HtmlPageVerdict::Ok);
  // Order is that of first appearance, and repeats are dropped: ../outside/pic.png occurs in a
  // style and an image but is listed once. The entity in a&amp;b.png is decoded; paths and schemes
  // stay unresolved.
  const std::vector<std::string> resources = {"/any/folder/style.css", "Own.css", "../up.css", "bg.png",
                                              "file:///etc/passwd", "../outside/pic.png", "/etc/passwd",
                                              "a&b.png", "pic.png", "cell.png"};
  EXPECT_EQ(scan.resources, resources);
  // Link targets go to a list of their own, also without repeats. The second value stays whole,
  // with its percent sign and commas.
  const std::vector<std::string> links = {"Contents.htm", "%Chapters.htm,../x.htm,"};
  EXPECT_EQ(scan.links, links);
}

class PageResourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process number keeps test processes running at the same time out of each other's
    // folders; leftovers under the same name are removed first.
    base_ = fs::temp_directory_path() / ("kf_pageres_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    // The set sits one level below the base, so ../outside/pic.png names a file that exists. Its
    // refusal therefore cannot come from a missing file.
    root_ = base_ / "set";
    fs::create_directories(root_ / "Lessons" / "Pics");
    fs::create_directories(base_ / "outside");
    for (const char* f : {"Keyboard.png", "Lessons/Pics/Hand.PNG", "Lessons/Style.css", "my pic.png"})
      std::ofstream(root_ / f) << "x";
    std::ofstream(base_ / "outside" / "pic.png") << "x";
    // Both links have a harmless name inside the set but a target outside it, one a file and one a
    // folder.
    fs::create_symlink(base_ / "outside" / "pic.png", root_ / "Link.png");
    fs::create_symlink(base_ / "outside", root_ / "Lessons" / "Out");
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_, root_;
};

TEST_F(PageResourceTest, NamesResolveFromThePagesFolderAndNeverLeaveTheSet) {
  using E = PageResourceError;
  // A name may climb with .. as long as it stays in the set: ../Keyboard.png works from Lessons
  // but not from the root. Percent codes are decoded before that check, so %2e%2e counts as a
  // climb. LeavesFolder is for the written path, OutsideFolder for a link's target. A drive letter
  // is dropped and the rest taken from the set's root, and a folder such as Pics counts as
  // missing.
  const struct {
    const char* written;
    const char* pageFolder;  // inside the set
    const char* file;        // inside the set, "" when refused
    E error;
  } cases[] = {
      {"Keyboard.png", "", "Keyboard.png", E::None},
      {"KEYBOARD.PNG", "", "Keyboard.png", E::None},
      {"Pics/hand.png", "Lessons", "Lessons/Pics/Hand.PNG", E::None},
      {"Pics\\Hand.png", "Lessons", "Lessons/Pics/Hand.PNG", E::None},
      {"../Keyboard.png", "Lessons", "Keyboard.png", E::None},
      {"../../Keyboard.png", "Lessons/Pics", "Keyboard.png", E::None},
      {"C:\\Keyboard.png", "Lessons", "Keyboard.png", E::None},
      {"my%20pic.png", "", "my pic.png", E::None},
      {" Style.css?v=2#x ", "Lessons", "Lessons/Style.css", E::None},
      {"../outside/pic.png", "", "", E::LeavesFolder},
      {"../../outside/pic.png", "Lessons", "", E::LeavesFolder},
      {"%2e%2e/outside/pic.png", "", "", E::LeavesFolder},
      {"/etc/passwd", "", "", E::Absolute},
      {"\\\\host\\share\\pic.png", "", "", E::Absolute},
      {"file:///etc/passwd", "", "", E::Scheme},
      {"http://example.org/pic.png", "", "", E::Scheme},
      {"data:image/png;base64,AAAA", "", "", E::Scheme},
      {"Link.png", "", "", E::OutsideFolder},
      {"Out/pic.png", "Lessons", "", E::OutsideFolder},
      {"Nowhere.png", "", "", E::Missing},
      {"Pics", "Lessons", "", E::Missing},
      {"", "", "", E::Empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    PageResourceError error = PageResourceError::None;
    auto file = ResolvePageResource(root_, root_ / c.pageFolder, c.written, &error);
    EXPECT_EQ(error, c.error);
    // Tests the first character: an empty string marks a case where no file may be returned.
    if (*c.file) {
      ASSERT_TRUE(file.has_value());
      // Canonical paths compare the real files, whatever dots or links the two paths contain;
      // canonical throws if one does not exist.
      EXPECT_EQ(fs::canonical(*file), fs::canonical(root_ / c.file));
    } else {
      EXPECT_FALSE(file.has_value());
    }
  }
}

}  // namespace
