/*
 * Turns a string id into UTF-8 text from the installed language map or the built-in table, cuts it
 * to a character limit and applies a translator aid if one is on. Apart from titles under the id
 * aid, the loaders go through Load and differ in fallback, limit and return form. The flags and
 * the map are globals read at each call, so a change shows in the next load.
 */
#include "shared/StringTable.h"

#include <algorithm>
#include <cstring>

#include "resources/BuiltinStrings.h"

bool ShowStringIds = false;
bool MarkTableStrings = false;
bool LocalizeCaptions = false;
bool LocalizeDialogButtons = false;
int LanguageIndex = 0;
intptr_t LanguageModule = 0;

namespace {
std::unordered_map<uint16_t, std::string> gModule;

// UTF-8 needs at most four bytes a character, so 259 characters take up to 1037 bytes with the
// final zero. IntoBuffer does not check the size; the cut in Load makes the text fit.
char gShortBuffer[kShortTextLimit * 4 + 1];
char gTitleBuffer[kTitleTextLimit * 4 + 1];

const char* Builtin(uint16_t id) {
  auto table = BuiltinStringTable();
  // The binary search needs the table sorted by ascending id.
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const BuiltinString& s, uint16_t v) { return s.id < v; });
  return (it != table.end() && it->id == id) ? it->text : nullptr;
}

// Module first, own table second; nullopt-like: false when neither has it.
bool Lookup(uint16_t id, std::string& out) {
  if (LanguageModule != 0) {
    auto it = gModule.find(id);
    if (it != gModule.end()) {
      out = it->second;
      return true;
    }
  }
  if (const char* t = Builtin(id)) {
    out = t;
    return true;
  }
  return false;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character index n (or s.size()).
size_t OffsetOfChar(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
    ++count;
  }
  return i;
}

// Writes the id over the first characters to keep the text's length: id 231 turns "Overwrite?"
// into "231rwrite?". An "&" in the covered part is removed first, so id 49 turns "&Open" into
// "49en". Text no longer than the id becomes the digits alone.
std::string ApplyIdAid(uint16_t id, std::string text) {
  const std::string d = std::to_string(id);
  const size_t L = d.size();
  if (Utf8Length(text) <= L) return d;
  // '&' never occurs inside a UTF-8 sequence, so a byte search is a character search.
  size_t amp = text.find('&');
  if (amp != std::string::npos && Utf8Length(std::string_view(text).substr(0, amp)) + 1 <= L)
    text.erase(amp, 1);
  if (Utf8Length(text) > L) return d + text.substr(OffsetOfChar(text, L));
  return d;
}

std::string Load(uint16_t id, const char* fallback, size_t limit) {
  std::string text = fallback;
  // Lookup leaves text untouched when it finds nothing, so the fallback survives.
  Lookup(id, text);
  text = Utf8Prefix(text, limit);
  if (ShowStringIds) return ApplyIdAid(id, std::move(text));
  // The star adds a character, so the text is cut again to stay within the buffer's limit.
  if (MarkTableStrings) return Utf8Prefix("*" + text, limit);
  return text;
}

const char* IntoBuffer(char* buffer, const std::string& text) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}
}  // namespace

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += !IsContinuation(c);
  return n;
}

std::string Utf8Prefix(std::string_view s, size_t n) { return std::string(s.substr(0, OffsetOfChar(s, n))); }

std::string LoadStringById(uint16_t id) { return Load(id, "1", kLongTextLimit); }

const char* LoadStringBuffer(uint16_t id) { return IntoBuffer(gShortBuffer, Load(id, "", kShortTextLimit)); }

const char* LoadTitleBuffer(uint16_t id) {
  if (ShowStringIds) return IntoBuffer(gTitleBuffer, std::to_string(id));
  return IntoBuffer(gTitleBuffer, Load(id, "", kTitleTextLimit));
}

std::string LoadStringWrapped(uint16_t id) { return WrapText(LoadStringById(id), 60, false); }

bool HasStringId(uint16_t id) {
  std::string ignored;
  return Lookup(id, ignored);
}

std::string WrapText(std::string_view in, int width, bool indent) {
  if (in.empty()) return std::string(in);
  std::string text(in);
  if (indent && text[0] != ' ') text += ' ';
  if (LanguageIndex == 10 || LanguageIndex == 3) return text;

  std::string out;
  int column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      out += c;
      column = 0;
      if (indent && i + 1 < text.size() && text[i + 1] != ' ') {
        out += ' ';
        column = 1;
      }
      continue;
    }
    if (c == ' ' && i + 1 < text.size()) {
      size_t end = text.find_first_of(" \n", i + 1);
      if (end == std::string::npos) end = text.size();
      int wordLen = int(Utf8Length(std::string_view(text).substr(i + 1, end - i - 1)));
      // At width 60 and column 50, a blank and an 8-letter word reach 59 and stay; a 9-letter word
      // reaches 60 and moves to a new line. Words are never split, however long.
      if (column + 1 + wordLen < width) {
        out += ' ';
        ++column;
      } else {
        out += '\n';
        column = 0;
        if (indent) {
          out += ' ';
          column = 1;
        }
      }
      continue;
    }
    out += c;
    if (!IsContinuation(static_cast<unsigned char>(c))) ++column;
  }
  std::replace(out.begin(), out.end(), '|', '/');
  return out;
}

void InstallLanguageTable(std::unordered_map<uint16_t, std::string> table) {
  gModule = std::move(table);
  // Lookup skips the map while this is zero.
  LanguageModule = 1;
}

void UnloadLanguageTable() {
  gModule.clear();
  LanguageModule = 0;
}

void ResetStringTableState() {
  UnloadLanguageTable();
  ShowStringIds = MarkTableStrings = LocalizeCaptions = LocalizeDialogButtons = false;
  LanguageIndex = 0;
}
