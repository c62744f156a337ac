// Texts by string id: the language module first, the program's own table second.
//
// The loaders never fail and never show a message. Texts are UTF-8; limits
// count characters (code points), never cutting one in half.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Translator aids and form flags (set at start-up from the marker files).
extern bool ShowStringIds;         // "NUMBERS.YES": texts show their id
extern bool MarkTableStrings;      // "ASTERISK.YES": texts start with "*"
extern bool LocalizeCaptions;      // forms reload captions from the table
extern bool LocalizeDialogButtons; // the dialog base class's copy
// The chosen language (0 = English); set by the language selection.
extern int LanguageIndex;
// Non-zero while a language module is loaded.
extern intptr_t LanguageModule;

inline constexpr size_t kLongTextLimit = 1000;
inline constexpr size_t kShortTextLimit = 259;
inline constexpr size_t kTitleTextLimit = 512;

// The text of an id; "1" when neither table has it. At most 1,000 characters.
std::string LoadStringById(uint16_t id);
// The short-text buffer (shared: the next call overwrites it); "" when absent;
// cut to 259 characters.
const char* LoadStringBuffer(uint16_t id);
// The title buffer (shared likewise); "" when absent; 512 characters. With the
// id aid on, the id's digits alone.
const char* LoadTitleBuffer(uint16_t id);
// LoadStringById, then WrapText at 60 columns without indent.
std::string LoadStringWrapped(uint16_t id);
// True when either table has a text for the id (captions keep their layout
// text when this is false, rather than showing a fallback).
bool HasStringId(uint16_t id);

// Line-wraps a text at `width` columns; languages 3 and 10 are never wrapped;
// "|" becomes "/".
std::string WrapText(std::string_view text, int width, bool indent);

// The loaded language module's table (installed by the language selection).
void InstallLanguageTable(std::unordered_map<uint16_t, std::string> table);
void UnloadLanguageTable();

// Back to the start state (no module, no aids, English). For tests.
void ResetStringTableState();

// UTF-8 helpers shared by the loaders.
size_t Utf8Length(std::string_view s);
// The first n characters of s.
std::string Utf8Prefix(std::string_view s, size_t n);
