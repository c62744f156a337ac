/*
 * Picks the user interface language and installs its translated strings. InitLanguage reads the
 * setting file, matches its value against LanguageNames, sets LanguageIndex and TextFileExtension,
 * and hands over to LoadLanguageModule, which reads, decodes, parses and installs the module's
 * table. The setting is stored by name, so the names must be filled in (BuildLanguageNameTable or
 * SetLanguageName) before InitLanguage can recognise one. WriteLanguageSetting writes from the
 * same array. IoError is shared with the other file code, so the functions here clear or restore
 * it around their own reads and writes.
 */
#include "shared/Language.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "shared/BufferedFile.h"
#include "shared/CodePage.h"
#include "shared/MessageBox.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"

std::array<std::string, kLanguageCount> LanguageNames;
// "TXT" from the start, not empty: with no language setting file at all the
// memo and trivia files are still found by their English names.
std::string TextFileExtension = "TXT";

namespace {
constexpr size_t kSettingLineLimit = 255;
constexpr uint16_t kStrUnknownLanguage = 9960;

// Each "%s" of the text in turn by the next value.
std::string FormatText(std::string text, std::initializer_list<std::string> values) {
  size_t at = 0;
  for (const std::string& v : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    at += v.size();
  }
  return text;
}

void DefaultNames() {
  LanguageNames[0] = "English";
  for (int n = 1; n < kLanguageCount; ++n) LanguageNames[n] = LanguageLetter(n);
}

// Fills the names during static initialisation. LanguageNames is defined above in this same file,
// so it is constructed before this object uses it.
struct InitialNames {
  InitialNames() { DefaultNames(); }
} gInitialNames;

// The file's bytes; false when it cannot be opened. A read error after
// opening keeps what was read and sets IoError.
bool ReadFileBytes(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // An error already recorded is kept. A stream error that left errno at 0 is counted as EIO.
  if (std::ferror(f) && IoError == 0) IoError = IoCodeFromErrno(errno ? errno : EIO);
  std::fclose(f);
  return true;
}

// An unknown escape keeps its backslash, and so does a backslash at the very end. Each continue
// goes on with the for loop and so skips the plain copy below the switch.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      switch (n) {
        case 'n': out += '\n'; ++i; continue;
        case 'r': out += '\r'; ++i; continue;
        case 't': out += '\t'; ++i; continue;
        case '\\': out += '\\'; ++i; continue;
        default: break;
      }
    }
    out += s[i];
  }
  return out;
}
}  // namespace

void SetLanguageName(int index, const std::string& name) {
  if (index < 1 || index >= kLanguageCount) return;
  LanguageNames[index] = Utf8Prefix(name, kLanguageNameLimit);
}

void BuildLanguageNameTable() {
  static const struct {
    int index;
    const char* name;
  } kNamed[] = {{3, "Chinese"}, {6, "French"}, {7, "German"}, {8, "Finnish"},
                {9, "Italian"}, {10, "Japanese"}, {19, "Spanish"}};
  for (const auto& n : kNamed) SetLanguageName(n.index, n.name);
}

// Names set by SetLanguageName are lost here, so they have to be set again before the next
// InitLanguage.
void ResetLanguageState() {
  DefaultNames();
  TextFileExtension = "TXT";
  LanguageIndex = 0;
  UnloadLanguageTable();
}

std::string LanguageLetter(int index) {
  if (index < 1 || index >= kLanguageCount) return "";
  return std::string(1, char(64 + index));
}

std::string LanguageModuleFileName(int index) {
  if (index < 1 || index >= kLanguageCount) return "";
  return "KEYFOLIO" + LanguageLetter(index) + ".DLL";
}

bool LanguageModuleInstalled(const std::string& programFolder, int index) {
  std::string name = LanguageModuleFileName(index);
  // Index 0 and indexes out of range give an empty name, which ends the test before the folder is
  // searched.
  return !name.empty() && SettingsFileExists(programFolder, name);
}

std::vector<int> InstalledLanguages(const std::string& programFolder) {
  std::vector<int> out{0};
  for (int n = 1; n < kLanguageCount; ++n)
    if (LanguageModuleInstalled(programFolder, n)) out.push_back(n);
  return out;
}

const char* LanguageCodePage(int index) { return CodePageOfLanguage(index); }

std::string DecodeCodePage(std::string_view bytes, const char* codePage) { return CodePageToUtf8(bytes, codePage); }

std::unordered_map<uint16_t, std::string> ParseLanguageModule(std::string_view utf8) {
  std::unordered_map<uint16_t, std::string> table;
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t nl = utf8.find('\n', pos);
    // A last line without a newline ends at the text's end; pos then becomes size + 1 and the loop
    // stops.
    if (nl == std::string_view::npos) nl = utf8.size();
    std::string_view line = utf8.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // At most five characters may stand before the tab, so id reaches 99999 at most and cannot
    // overflow before the range test below.
    if (tab == 0 || tab == std::string_view::npos || tab > 5) continue;
    uint32_t id = 0;
    bool digits = true;
    for (char c : line.substr(0, tab)) {
      if (c < '0' || c > '9') digits = false;
      else id = id * 10 + uint32_t(c - '0');
    }
    if (!digits || id > 65535) continue;
    // Only the first tab separates; later tabs belong to the text. An empty text still makes an
    // entry.
    table.try_emplace(uint16_t(id), Unescape(line.substr(tab + 1)));
  }
  return table;
}

bool LoadLanguageModule(const std::string& programFolder, int index) {
  if (!LanguageModuleInstalled(programFolder, index)) return false;
  std::string bytes;
  uint8_t savedIo = IoError;
  // ReadFileBytes records an error only while IoError is 0, so an older error would hide a failure
  // of this read.
  IoError = 0;
  bool read = ReadFileBytes(SettingsFilePath(programFolder, LanguageModuleFileName(index)), bytes);
  bool failed = IoError != 0;
  IoError = savedIo;  // a failing module is not reported
  if (!read || failed) return false;
  auto table = ParseLanguageModule(DecodeCodePage(bytes, LanguageCodePage(index)));
  if (table.empty()) return false;
  InstallLanguageTable(std::move(table));
  return true;
}

void InitLanguage(const SettingsPaths& paths) {
  // Done before anything can return, so a missing setting file leaves no earlier module's table
  // installed.
  UnloadLanguageTable();
  IoError = 0;
  const std::string name = paths.LanguageFileName();
  std::string folder = SettingsFileExists(paths.settingsFolder, name) ? paths.settingsFolder : paths.dataFolder;
  std::string text;
  if (!ReadFileBytes(SettingsFilePath(folder, name), text)) return;  // English, no module

  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    // Only the first 255 bytes of a line are looked at; pos already moves past the whole line, so
    // the rest is not taken for a new one.
    std::string_view line = std::string_view(text).substr(pos, std::min(nl - pos, kSettingLineLimit));
    pos = nl + 1;
    if (line.size() < 9) continue;
    std::string head(line.substr(0, 9));
    // The key matches in any letter case, but the value is compared exactly as written.
    for (char& c : head)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (head != "LANGUAGE=") continue;
    std::string value = TrimSettingsLine(line.substr(9));
    // Names are tried before letters. With entry 7 named "German", "German" is found by the first
    // loop and "G" only by the second.
    int found = -1;
    for (int n = 0; n < kLanguageCount && found < 0; ++n)
      if (value == LanguageNames[n]) found = n;
    // A file written before the entries had names holds the letter.
    for (int n = 1; n < kLanguageCount && found < 0; ++n)
      if (value == LanguageLetter(n)) found = n;
    // A name that matches none is told, where it would silently give English.
    if (found >= 0) LanguageIndex = found;
    else ShowMessageText(FormatText(LoadStringById(kStrUnknownLanguage), {SettingsFilePath(folder, name), value}));
    // Set for each "Language=" line, so the last recognised one decides. Index 7 gives "TXG".
    TextFileExtension = LanguageIndex != 0 ? "TX" + LanguageLetter(LanguageIndex) : "TXT";
  }
  // A read that broke off is reported only after the lines that did arrive were used.
  if (IoError != 0) ShowIOError(IoError);

  // The result is ignored: without a usable module LanguageIndex and the extension still follow
  // the setting.
  if (LanguageIndex != 0) LoadLanguageModule(paths.programFolder, LanguageIndex);
}

bool WriteLanguageSetting(const SettingsPaths& paths, int index, const LanguageFileWriter& writer) {
  if (index < 0 || index >= kLanguageCount) return false;
  // InitLanguage looks in the settings folder first, so this file takes precedence over one in the
  // data folder.
  const std::string path = SettingsFilePath(paths.settingsFolder, paths.LanguageFileName());
  const std::string text = "Language=" + LanguageNames[index] + "\r\n";
  uint8_t savedIo = IoError;
  bool ok = writer ? writer(path, text) : WriteFileAtomically(path, text);
  IoError = savedIo;  // silent, as the setting file always was
  return ok;
}
