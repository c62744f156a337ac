// Content pages over arbitrary bytes, as the HTML viewer would be handed
// them: the check that bounds what the viewer lays out, every resource the
// page names resolved inside a small content set (with links out of it), and
// every link it holds classified.
// - A verdict names the bound that was passed, and "Ok" means every bound
//   held; a page that holds within tight bounds holds within wide ones.
// - A resource either is refused or is a regular file whose real path lies
//   inside the set; a link's page or clip name never holds ".." nor is
//   absolute, and resolves only inside the set.
#include <string>
#include <string_view>
#include <system_error>

#include "content/HtmlPageCheck.h"
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "mainwindow/HtmlLinks.h"
#include "shared/ContentPath.h"

namespace fs = std::filesystem;

namespace {

struct PageSet {
  fs::path root, sub, realRoot;
};

const PageSet& Set() {
  static const PageSet set = [] {
    PageSet s;
    fs::path base = FuzzScratchFolder() / "pages";
    s.root = base / "set";
    s.sub = s.root / "Sub";
    fs::create_directories(s.sub);
    fs::create_directories(base / "outside");
    for (const char* f : {"pic.png", "Style.css", "Sub/inner.png", "Sub/page.htm"}) std::ofstream(s.root / f) << "x";
    std::ofstream(base / "outside" / "secret.png") << "x";
    std::error_code ec;
    fs::create_symlink(base / "outside" / "secret.png", s.root / "link.png", ec);
    fs::create_symlink(base / "outside", s.sub / "out", ec);
    fs::create_symlink("../../outside/secret.png", s.sub / "up.png", ec);
    s.realRoot = fs::canonical(s.root);
    return s;
  }();
  return set;
}

bool RealPathInside(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  fs::path rel = real.lexically_relative(Set().realRoot);
  return !rel.empty() && *rel.begin() != "..";
}

void CheckVerdict(const HtmlPageScan& scan, size_t size, const HtmlPageLimits& limits) {
  switch (scan.verdict) {
    case HtmlPageVerdict::Ok:
      FUZZ_CHECK(size <= limits.maxBytes && scan.depth <= limits.maxDepth &&
                 scan.tableDepth <= limits.maxTableDepth && scan.cost <= limits.maxCost);
      break;
    case HtmlPageVerdict::TooLarge: FUZZ_CHECK(size > limits.maxBytes); break;
    case HtmlPageVerdict::TooDeep: FUZZ_CHECK(scan.depth > limits.maxDepth); break;
    case HtmlPageVerdict::TablesTooDeep: FUZZ_CHECK(scan.tableDepth > limits.maxTableDepth); break;
    case HtmlPageVerdict::TooComplex: FUZZ_CHECK(scan.cost > limits.maxCost); break;
  }
}

void CheckResource(const std::string& name, const fs::path& pageFolder) {
  FUZZ_CHECK(!name.empty());
  PageResourceError error = PageResourceError::None;
  auto file = ResolvePageResource(Set().root, pageFolder, name, &error);
  FUZZ_CHECK(file.has_value() == (error == PageResourceError::None));
  if (!file) return;
  std::error_code ec;
  FUZZ_CHECK(fs::is_regular_file(*file, ec));
  FUZZ_CHECK(RealPathInside(*file));
}

void CheckLinkName(const std::string& page) {
  if (page.empty()) return;
  std::string file = StripAnchor(page);
  FUZZ_CHECK(!file.empty() && file[0] != '/' && file[0] != '\\');
  std::vector<std::string> parts;
  FUZZ_CHECK(SplitContentName(file, parts) == ContentNameError::None);
  auto found = ResolveContentName(Set().root, file);
  if (found && found->exists) FUZZ_CHECK(RealPathInside(found->path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  std::string_view html(reinterpret_cast<const char*>(data), size);
  const HtmlPageLimits wide;
  HtmlPageScan scan = ScanHtmlPage(html, wide);
  CheckVerdict(scan, size, wide);
  // No element opens without a "<".
  size_t lts = 0;
  for (char c : html) lts += c == '<';
  FUZZ_CHECK(size_t(scan.depth) <= lts && size_t(scan.tableDepth) <= lts);

  HtmlPageLimits tight;
  tight.maxBytes = 4096;
  tight.maxDepth = 8;
  tight.maxTableDepth = 2;
  tight.maxCost = 20000;
  HtmlPageScan small = ScanHtmlPage(html, tight);
  CheckVerdict(small, size, tight);
  if (small.verdict == HtmlPageVerdict::Ok) {
    FUZZ_CHECK(scan.verdict == HtmlPageVerdict::Ok);
    FUZZ_CHECK(small.resources == scan.resources && small.links == scan.links && small.cost == scan.cost);
  }

  for (const std::string& name : scan.resources) {
    CheckResource(name, Set().root);
    CheckResource(name, Set().sub);
  }
  for (const std::string& href : scan.links) {
    for (LinkPane pane : {LinkPane::Chapter, LinkPane::Contents}) {
      LinkAction action = ClassifyLink(href, pane);
      if (action.kind == LinkKind::Page || action.kind == LinkKind::Media || action.kind == LinkKind::Combined) {
        CheckLinkName(action.page);
        CheckLinkName(action.chapterPage);
      }
    }
  }
  return 0;
}
