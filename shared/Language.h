// Language selection and language modules.
//
// The choice is kept in the language setting file (prefix + "_Lang.Ini", one
// line "Language=" + the language's name). A language other than English is
// served by its language module: a data file in the program folder named
// "KEYFOLIO" + the language's letter chr(64 + index) + ".DLL" that holds the
// translated string table by id, one "id<TAB>text" line each (the escapes \n
// \r \t \\ as in the program's own table; "#" starts a comment line), encoded
// in the language's code page and decoded with iconv. LanguageIndex lives in
// StringTable.h; the module's table is installed there.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/SettingsPaths.h"

inline constexpr int kLanguageCount = 27;      // 0 English, 1..26 by letter
inline constexpr size_t kLanguageNameLimit = 32;  // characters

// Entry 0 "English"; entry n the letter chr(64 + n) until the main window names it.
extern std::array<std::string, kLanguageCount> LanguageNames;
// Extension of the content's language text files: "TXT" for English (also
// before any setting is read), "TX" + the language's letter otherwise.
extern std::string TextFileExtension;

// Names entry `index` (1..26); cut to 32 characters.
void SetLanguageName(int index, const std::string& name);
// The names the program knows: 3 Chinese, 6 French, 7 German, 8 Finnish,
// 9 Italian, 10 Japanese, 19 Spanish; the other entries keep their letter.
void BuildLanguageNameTable();
// Names, extension, LanguageIndex and the module back to the start state.
void ResetLanguageState();

// chr(64 + index): "A" for 1 ... "Z" for 26; "" for 0 or out of range.
std::string LanguageLetter(int index);
// "KEYFOLIO" + letter + ".DLL"; "" for index 0.
std::string LanguageModuleFileName(int index);
// True when the module file of `index` (1..26) exists in the folder (any letter case).
bool LanguageModuleInstalled(const std::string& programFolder, int index);
// English and every index 1..26 whose module is installed, in index order.
std::vector<int> InstalledLanguages(const std::string& programFolder);

// The iconv name of a language's code page: "CP932" for 10 (Japanese),
// "CP1251" for 18 (Cyrillic), "CP1252" otherwise.
const char* LanguageCodePage(int index);
// Bytes in a code page to UTF-8. A byte sequence the code page does not have
// becomes U+FFFD and decoding goes on; an unknown code page gives the bytes unchanged.
std::string DecodeCodePage(std::string_view bytes, const char* codePage);
// Parses a decoded module's text. Lines that are not "id<TAB>text" with an id
// 0..65535 are skipped; the first text of an id wins.
std::unordered_map<uint16_t, std::string> ParseLanguageModule(std::string_view utf8);
// Reads, decodes and installs the module of `index`; false (nothing
// installed) when it is missing, unreadable or holds no text.
bool LoadLanguageModule(const std::string& programFolder, int index);

// Reads the setting file (settings folder first, else the data folder) and
// loads the module. A missing file keeps English; a missing or failing module
// keeps the program's own texts; neither is reported. A value that is neither
// a name nor the letter of a named entry (what earlier versions wrote) is
// reported (string 9960) and leaves the language as it was.
void InitLanguage(const SettingsPaths& paths);

using LanguageFileWriter = std::function<bool(const std::string& path, const std::string& bytes)>;
// Writes "Language=" + the name of entry `index` into the settings folder
// (atomically). A failure returns false silently.
bool WriteLanguageSetting(const SettingsPaths& paths, int index, const LanguageFileWriter& writer = {});
