// Content pages read before the HTML viewer gets them.
//
// The viewer lays a page out on the window thread, and its time grows with
// the nesting: each table level about doubles it, each inline level costs
// every element inside it, so a few hundred bytes of nested tables or a deep
// run of unclosed tags would hold the window for minutes (and its depth can
// overflow the stack). ScanHtmlPage reads the markup once, in time linear in
// its size, and tells whether the viewer may have it; it also lists every
// name the page asks the viewer to read (pictures, style sheets,
// backgrounds) and every link, as the page wrote them.
//
// ResolvePageResource turns a resource name into a file inside the content
// folder that holds the page, or says why it was refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HtmlPageLimits {
  size_t maxBytes = 2u << 20;      // the file, before anything else is read
  int maxDepth = 256;              // open elements inside each other
  int maxTableDepth = 12;          // tables inside tables
  // The layout estimate (ScanHtmlPage's `cost`): under a microsecond each
  // on a desktop of 2020, so a page within it lays out within a second.
  uint64_t maxCost = 1'000'000;
};

enum class HtmlPageVerdict {
  Ok,
  TooLarge,      // more bytes than maxBytes
  TooDeep,       // nesting past maxDepth
  TablesTooDeep, // tables nested past maxTableDepth
  TooComplex,    // the layout estimate past maxCost
};

struct HtmlPageScan {
  HtmlPageVerdict verdict = HtmlPageVerdict::Ok;
  int depth = 0;        // the deepest nesting read (up to where the scan stopped)
  int tableDepth = 0;   // the deepest table nesting read
  uint64_t cost = 0;    // layout estimate: each byte counts 2^(tables around it), each cell 120
  // Names as written (entities decoded), in page order, each once: img src,
  // the href of a style sheet's link, background attributes, url(...) and
  // @import in style attributes and <style> elements.
  std::vector<std::string> resources;
  std::vector<std::string> links;  // <a href>, in page order, each once
};

// Reads `html` (the bytes as the viewer will get them). Stops at the first
// limit passed; the lists then hold what was read up to there.
HtmlPageScan ScanHtmlPage(std::string_view html, const HtmlPageLimits& limits = {});

enum class PageResourceError {
  None,
  Empty,          // nothing named
  Scheme,         // a web address, "file:", "data:" or any other scheme
  Absolute,       // "/x", "\\host\x"
  LeavesFolder,   // ".." past the content folder
  OutsideFolder,  // a symbolic link on the way leads out of the content folder
  Missing,        // inside, but no such file
};

// A refusal the user is told of (every error but Empty and Missing).
bool IsResourceRefusal(PageResourceError error);

// The file that `written` (a resource name as the page wrote it) names:
// relative to the page's folder `pageFolder`, matched without regard to
// case, never outside `root` (the content folder that holds the page,
// pageFolder inside it) by its text or through a link. A leading drive
// prefix ("C:\PICS\A.PNG") names the content folder's root, as on the disc
// the set was made for. Percent escapes are decoded; a query or fragment
// ("a.png?x", "a.css#y") is dropped. nullopt with the reason otherwise.
std::optional<std::filesystem::path> ResolvePageResource(const std::filesystem::path& root,
                                                         const std::filesystem::path& pageFolder,
                                                         std::string_view written, PageResourceError* error = nullptr);
