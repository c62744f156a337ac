/*
 * Reads a page's markup in one forward pass, charging its bytes and nesting against limits while
 * collecting the names it refers to, and separately turns such a name into a file path under a
 * root folder. The scan alternates between plain text and one piece of markup at a time; a start
 * tag's attributes are reported before its element goes on the stack of open elements. The verdict
 * in the shared result doubles as the stop flag: the first limit passed sets it and the main loop
 * ends. Resolving needs no scan: it works on text, part by part, and asks the disk last.
 */
#include "content/HtmlPageCheck.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "shared/ContentPath.h"

namespace fs = std::filesystem;

namespace {

// Added flat in Open, without the doubling for each surrounding table that AddCost gives to bytes.
constexpr uint64_t kCellCost = 120;  // a table cell weighs as much as 120 bytes of text

// The casts matter where char is signed: a byte of 0x80 or more would reach the C library as a
// negative number, which is undefined.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// `prefix` must be in lower case, since only the text is lowered. `at` must not pass the end of
// `text`, or the unsigned subtraction wraps and the length test lets reads run past the end.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != prefix[i]) return false;
  return true;
}

// `what` must be in lower case, as for StartsWithNoCase. A `from` too near the end gives npos
// without reading anything.
size_t FindNoCase(std::string_view text, size_t from, std::string_view what) {
  for (size_t i = from; i + what.size() <= text.size(); ++i)
    if (StartsWithNoCase(text, i, what)) return i;
  return std::string_view::npos;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// These elements have no closing tag, so Markup keeps them off the stack. Pushed there, 257 <br>
// in a row would look like 257 levels and pass a depth limit of 256.
bool IsVoid(std::string_view name) {
  return OneOf(name, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                      "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// The characters a value names once its character references are read.
std::string DecodeEntities(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    size_t semi = value.find(';', i);
    // The longest code point reference, "&#x10FFFF;", has its ";" 9 places after the "&", so one
    // further off than 10 belongs to other text. Only the "&" is copied here; the loop then copies
    // what follows as usual, which keeps "a?x=1&y=2" whole.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    std::string_view ref = value.substr(i + 1, semi - i - 1);
    unsigned long code = 0;
    bool known = true;
    if (ref == "amp") code = '&';
    else if (ref == "lt") code = '<';
    else if (ref == "gt") code = '>';
    else if (ref == "quot") code = '"';
    else if (ref == "apos") code = '\'';
    else if (ref == "nbsp") code = 0xA0;
    else if (ref.size() > 1 && ref[0] == '#') {
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string digits(ref.substr(hex ? 2 : 1));
      // The digits are checked first because strtoul would also take leading spaces and a sign.
      // The length limit above leaves at most 8 decimal or 7 hex digits, so the number cannot
      // overflow.
      known = !digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                                     std::string::npos;
      if (known) code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
      // Zero and numbers past the last Unicode code point leave the reference as it was written.
      known = known && code > 0 && code <= 0x10FFFF;
    } else {
      known = false;
    }
    if (!known) {
      out += '&';
      continue;
    }
    // UTF-8, as the viewer is handed the page.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes, the high bits first: "&#233;" is 0xE9, which gives 0xC3 (0xC0 | 3) and 0xA9
      // (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    // The loop's own step then passes the ";". Decoded characters are not read again, so
    // "&amp;lt;" becomes the text "&lt;" and not "<".
    i = semi;
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Serves one scan. It holds the page as a view and the limits and result by reference, so all
// three must outlive it. The stack and the table count change together, in Open and PopTo.
class Scanner {
public:
  Scanner(std::string_view html, const HtmlPageLimits& limits, HtmlPageScan& out)
      : html_(html), limits_(limits), out_(out) {}

  // Markup always returns a position past the "<" it was given, so each turn advances. The verdict
  // is tested only between turns: when text passes the cost limit, the markup after it is still
  // read once.
  void Run() {
    if (html_.size() > limits_.maxBytes) return Stop(HtmlPageVerdict::TooLarge);
    size_t i = 0;
    while (i < html_.size() && out_.verdict == HtmlPageVerdict::Ok) {
      size_t lt = html_.find('<', i);
      size_t textEnd = lt == std::string_view::npos ? html_.size() : lt;
      AddCost(textEnd - i);
      if (lt == std::string_view::npos) break;
      i = Markup(lt);
    }
  }

private:
  // Ends nothing by itself; callers return or let Run see the verdict. A later limit passed in the
  // same turn does not replace the first.
  void Stop(HtmlPageVerdict verdict) {
    if (out_.verdict == HtmlPageVerdict::Ok) out_.verdict = verdict;
  }

  void AddCost(uint64_t bytes) {
    // 100 bytes inside two tables count as 100 << 2 = 400.
    out_.cost += bytes << tables_;  // tables_ never passes maxTableDepth (< 64)
    if (out_.cost > limits_.maxCost) Stop(HtmlPageVerdict::TooComplex);
  }

  // The markup at `lt` ("<"): returns where the text after it starts.
  size_t Markup(size_t lt) {
    if (StartsWithNoCase(html_, lt, "<!--")) {
      // The search starts behind the opening "<!--", so its own dashes cannot close it. An
      // unclosed comment takes the rest of the page; tags inside a comment open nothing and name
      // nothing, but their bytes are charged.
      size_t end = html_.find("-->", lt + 4);
      end = end == std::string_view::npos ? html_.size() : end + 3;
      AddCost(end - lt);
      return end;
    }
    size_t at = lt + 1;
    bool closing = at < html_.size() && html_[at] == '/';
    if (closing) ++at;
    if (at >= html_.size() || !IsAlpha(html_[at])) {
      // "<!DOCTYPE", "<?xml", "</ >": up to the next ">"; a lone "<" is text.
      if (at < html_.size() && (html_[at] == '!' || html_[at] == '?' || closing)) {
        size_t end = html_.find('>', at);
        end = end == std::string_view::npos ? html_.size() : end + 1;
        AddCost(end - lt);
        return end;
      }
      AddCost(1);
      return lt + 1;
    }
    size_t nameStart = at;
    while (at < html_.size() && !IsSpace(html_[at]) && html_[at] != '>' && html_[at] != '/') ++at;
    std::string name;
    for (size_t k = nameStart; k < at; ++k) name += Lower(html_[k]);
    bool selfClosing = false;
    Attributes attributes;
    // Closing tags go through this too, though their attributes are dropped, so that a ">" inside
    // quotes does not end the tag early.
    at = ReadAttributes(at, attributes, selfClosing);
    // Charged before the stack changes: a <table> tag counts at the depth outside the table, its
    // </table> at the depth inside.
    AddCost(at - lt);
    if (closing) {
      Close(name);
      return at;
    }
    // A <link> names a resource only as a style sheet (the viewer reads no other).
    bool styleSheet = false;
    // Settled before any attribute is reported, because href may be written ahead of rel.
    // Searching within the value also accepts "alternate stylesheet".
    if (name == "link")
      for (const auto& [key, value] : attributes)
        if (key == "rel" && FindNoCase(value, 0, "stylesheet") != std::string_view::npos) styleSheet = true;
    for (const auto& [key, value] : attributes) Attribute(name, key, value, styleSheet);
    // Tested before the self-closing check, so even "<script/>" is followed by raw text. Neither
    // element goes on the stack.
    if (name == "style" || name == "script") return RawText(name, at);
    // Any tag ending in "/>" is taken to have no content: "<div/>" adds no level.
    if (selfClosing || IsVoid(name)) return at;
    Open(name);
    return at;
  }

  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // Starts right behind the tag name and returns the position after ">", or the page's size for an
  // unfinished tag. Each turn consumes at least one character, so odd input cannot stall it.
  size_t ReadAttributes(size_t at, Attributes& attributes, bool& selfClosing) {
    while (at < html_.size()) {
      while (at < html_.size() && IsSpace(html_[at])) ++at;
      if (at >= html_.size()) break;
      if (html_[at] == '>') return at + 1;
      if (html_[at] == '/') {
        // A slash counts only directly before ">"; in "<img a/b>" it merely separates two
        // attributes.
        selfClosing = at + 1 < html_.size() && html_[at + 1] == '>';
        ++at;
        continue;
      }
      selfClosing = false;
      std::string key;
      while (at < html_.size() && !IsSpace(html_[at]) && html_[at] != '=' && html_[at] != '>' && html_[at] != '/')
        key += Lower(html_[at++]);
      while (at < html_.size() && IsSpace(html_[at])) ++at;
      std::string value;
      // Without "=" the attribute keeps an empty value, and `at` already stands at the next one.
      if (at < html_.size() && html_[at] == '=') {
        ++at;
        while (at < html_.size() && IsSpace(html_[at])) ++at;
        if (at < html_.size() && (html_[at] == '"' || html_[at] == '\'')) {
          char quote = html_[at++];
          size_t end = html_.find(quote, at);
          // An unclosed quote takes the rest of the page as the value. `end` is then the page's
          // size, and the min below keeps `at` from passing it.
          if (end == std::string_view::npos) end = html_.size();
          value = DecodeEntities(html_.substr(at, end - at));
          at = std::min(end + 1, html_.size());
        } else {
          // A slash belongs to an unquoted value: "<a href=x/>" gives "x/" and an element that
          // stays open.
          size_t start = at;
          while (at < html_.size() && !IsSpace(html_[at]) && html_[at] != '>') ++at;
          value = DecodeEntities(html_.substr(start, at - start));
        }
      }
      // A stray "=x" has no key; its value is consumed and dropped.
      if (!key.empty()) attributes.emplace_back(std::move(key), std::move(value));
    }
    return html_.size();
  }

  // Style and background count on every tag, the other attributes only on their own. The value
  // arrives with its entities decoded, so links are compared and stored in that form.
  void Attribute(const std::string& tag, const std::string& key, const std::string& value, bool styleSheet) {
    if (key == "style") return StyleText(value);
    if (key == "background" || (tag == "img" && key == "src") || (styleSheet && key == "href")) return Resource(value);
    if (tag == "a" && key == "href") {
      std::string_view link = Trim(value);
      if (!link.empty() && seenLinks_.insert(std::string(link)).second) out_.links.emplace_back(link);
    }
  }

  void Resource(std::string_view name) {
    name = Trim(name);
    // The set decides whether the name is new, the vector keeps page order. The comparison is
    // exact, so "A.png" and "a.png" are both listed.
    if (!name.empty() && seenResources_.insert(std::string(name)).second) out_.resources.emplace_back(name);
  }

  // url(...) and @import of style text.
  void StyleText(std::string_view css) {
    for (size_t i = 0; i < css.size(); ++i) {
      size_t at;
      if (StartsWithNoCase(css, i, "url(")) {
        at = i + 4;
        while (at < css.size() && IsSpace(css[at])) ++at;
        size_t end;
        if (at < css.size() && (css[at] == '"' || css[at] == '\'')) {
          // The closing quote is looked up before `at` moves on, because css[at] is still the
          // opening quote to match.
          end = css.find(css[at], at + 1);
          ++at;
        } else {
          end = css.find(')', at);
        }
        if (end == std::string_view::npos) end = css.size();
        // Without a closing mark the name runs to the end of the text. Resource trims it, so "url(
        // a.png )" gives "a.png".
        Resource(css.substr(at, end - at));
        i = end;
      } else if (StartsWithNoCase(css, i, "@import")) {
        at = i + 7;
        while (at < css.size() && IsSpace(css[at])) ++at;
        // For "@import url(x)" there is no quote here and `i` stays put; the loop then reaches
        // "url(" and reads the name there.
        if (at < css.size() && (css[at] == '"' || css[at] == '\'')) {
          size_t end = css.find(css[at], at + 1);
          if (end == std::string_view::npos) end = css.size();
          Resource(css.substr(at + 1, end - at - 1));
          i = end;
        }
      }
    }
  }

  // <style> and <script> run to their closing tag, unread as markup.
  size_t RawText(const std::string& name, size_t at) {
    // Tags inside the text, such as a "<table>" in a script string, thus add no nesting. Without a
    // closing tag the text runs to the end of the page.
    size_t end = FindNoCase(html_, at, "</" + name);
    if (end == std::string_view::npos) end = html_.size();
    if (name == "style") StyleText(html_.substr(at, end - at));
    AddCost(end - at);
    if (end == html_.size()) return end;
    // The closing tag is consumed here as well, so Close never looks for an element that was not
    // pushed.
    size_t close = html_.find('>', end);
    close = close == std::string_view::npos ? html_.size() : close + 1;
    AddCost(close - end);
    return close;
  }

  // Pops down to and including the innermost open `names` element that lies
  // above every `bounds` element; nothing when there is none.
  void CloseOpen(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> bounds) {
    // With the stack table, tr, td a new td pops the old one. With table, tr, td, table, tr the
    // search stops at the inner tr and leaves the outer td open.
    for (size_t k = stack_.size(); k-- > 0;) {
      if (OneOf(stack_[k], names)) {
        PopTo(k);
        return;
      }
      if (OneOf(stack_[k], bounds)) return;
    }
  }

  // Elements leave the stack only here, which keeps tables_ equal to the number of "table" entries
  // on it.
  void PopTo(size_t k) {
    while (stack_.size() > k) {
      if (stack_.back() == "table") --tables_;
      stack_.pop_back();
    }
  }

  void Open(const std::string& name) {
    // The closes a page may leave out, as the viewer reads them.
    if (name == "p" || OneOf(name, {"div", "table", "ul", "ol", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                                    "blockquote", "center", "form"}))
      CloseOpen({"p"}, {"table", "td", "th", "div", "ul", "ol", "li", "dl", "dd", "dt", "blockquote", "body",
                        "center", "form"});
    // The list bounds keep an item of an inner list from closing the outer item that contains it.
    if (name == "li") CloseOpen({"li"}, {"ul", "ol", "table", "td", "th"});
    if (name == "dt" || name == "dd") CloseOpen({"dt", "dd"}, {"dl", "table", "td", "th"});
    // Cells are not bounds here, so a new row also pops a cell left open in the row before.
    if (name == "tr") CloseOpen({"tr"}, {"table"});
    if (name == "td" || name == "th") CloseOpen({"td", "th"}, {"tr", "table"});
    if (OneOf(name, {"thead", "tbody", "tfoot"})) CloseOpen({"thead", "tbody", "tfoot"}, {"table"});
    if (name == "option") CloseOpen({"option"}, {"select"});

    // Pushed after the implied closes, so rows written without </tr> stay siblings; otherwise 300
    // of them would read as 300 levels.
    stack_.push_back(name);
    out_.depth = std::max(out_.depth, int(stack_.size()));
    // The depth is recorded before this test, so a refused page reports one level more than the
    // limit.
    if (int(stack_.size()) > limits_.maxDepth) return Stop(HtmlPageVerdict::TooDeep);
    if (name == "table") {
      ++tables_;
      out_.tableDepth = std::max(out_.tableDepth, tables_);
      // tables_ is one past the limit here, but Run ends before AddCost could shift by it.
      if (tables_ > limits_.maxTableDepth) return Stop(HtmlPageVerdict::TablesTooDeep);
    }
    if (name == "td" || name == "th") {
      out_.cost += kCellCost;
      if (out_.cost > limits_.maxCost) return Stop(HtmlPageVerdict::TooComplex);
    }
    // Each element's style is worked out through the elements around it.
    out_.cost += stack_.size() / 16;
    if (out_.cost > limits_.maxCost) Stop(HtmlPageVerdict::TooComplex);
  }

  // Closes the innermost element of that name with everything still open inside it: "</b>" after
  // "<b><i>" pops both. A closing tag that matches nothing is ignored.
  void Close(const std::string& name) {
    for (size_t k = stack_.size(); k-- > 0;)
      if (stack_[k] == name) return PopTo(k);
  }

  std::string_view html_;
  const HtmlPageLimits& limits_;
  HtmlPageScan& out_;
  // Names in lower case, outermost first.
  std::vector<std::string> stack_;
  // Kept as a count so that AddCost need not walk the stack for each charge.
  int tables_ = 0;
  std::unordered_set<std::string> seenResources_, seenLinks_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once: "a%20b" gives "a b", while "%2520" gives "%20". A "%" without two hex digits
// behind it, as in "100%", stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasScheme(std::string_view name) {
  if (name.empty() || !IsAlpha(name[0])) return false;
  size_t i = 1;
  while (i < name.size() && (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '+' || name[i] == '-' ||
                             name[i] == '.'))
    ++i;
  // One letter before ":" is a drive ("C:\PICS"), not a scheme.
  return i < name.size() && name[i] == ':' && i > 1;
}

}  // namespace

HtmlPageScan ScanHtmlPage(std::string_view html, const HtmlPageLimits& limits) {
  HtmlPageScan out;
  Scanner(html, limits, out).Run();
  return out;
}

bool IsResourceRefusal(PageResourceError error) {
  return error != PageResourceError::None && error != PageResourceError::Empty && error != PageResourceError::Missing;
}

std::optional<fs::path> ResolvePageResource(const fs::path& root, const fs::path& pageFolder, std::string_view written,
                                            PageResourceError* error) {
  auto fail = [&](PageResourceError e) -> std::optional<fs::path> {
    if (error) *error = e;
    return std::nullopt;
  };
  // Cleared at the start, so a value left from an earlier call is not mistaken for this result.
  if (error) *error = PageResourceError::None;
  std::string_view name = Trim(written);
  if (HasScheme(name)) return fail(PageResourceError::Scheme);
  // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name.
  name = name.substr(0, name.find_first_of("?#"));
  // Decoded before the split into parts, so "%2e%2e%2f" is handled as "../" like any other step
  // up.
  std::string decoded = PercentDecoded(name);
  if (decoded.find('\0') != std::string::npos) return fail(PageResourceError::Empty);
  std::string_view rest = decoded;
  if (rest.empty()) return fail(PageResourceError::Empty);

  std::vector<std::string> parts;
  bool fromRoot = false;
  // With the drive removed, "C:\PICS\A.PNG" leaves "\PICS\A.PNG". Its leading separator only
  // yields an empty part, which flush skips, and the page's folder is not put in front.
  if (rest.size() >= 2 && IsAlpha(rest[0]) && rest[1] == ':') {
    rest.remove_prefix(2);
    fromRoot = true;
  } else if (rest[0] == '/' || rest[0] == '\\') {
    return fail(PageResourceError::Absolute);
  }
  if (!fromRoot) {
    // Works on the text of the paths alone. When the page's folder does not lie under root,
    // `parts` stays empty and the name is taken from root.
    fs::path inside = pageFolder.lexically_relative(root);
    if (!inside.empty() && *inside.begin() != "..")
      for (const fs::path& part : inside)
        if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  std::string part;
  // Applies one finished part to `parts`. For a page in "pages", "../img/a.png" goes from [pages]
  // to [], [img] and [img, a.png].
  auto flush = [&]() -> bool {
    if (part == "..") {
      // Refused at the moment it steps above root, even if later parts would lead back in.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : rest) {
    if (c == '/' || c == '\\') {
      if (!flush()) return fail(PageResourceError::LeavesFolder);
    } else {
      part += c;
    }
  }
  // The last part has no separator behind it, so it is applied here.
  if (!flush()) return fail(PageResourceError::LeavesFolder);
  // Happens when the steps end at root itself, as ".." does from a folder directly below it.
  if (parts.empty()) return fail(PageResourceError::Empty);
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
  ContentNameError e = ContentNameError::None;
  auto found = ResolveContentName(root, joined, &e);
  // Only OutsideFolder keeps its own reason; any other failure of the lookup is reported as
  // LeavesFolder.
  if (!found) return fail(e == ContentNameError::OutsideFolder ? PageResourceError::OutsideFolder
                                                               : PageResourceError::LeavesFolder);
  std::error_code ec;
  // A folder counts as missing too. With the error code passed in, a failed file query gives false
  // instead of throwing.
  if (!found->exists || !fs::is_regular_file(found->path, ec)) return fail(PageResourceError::Missing);
  return found->path;
}
