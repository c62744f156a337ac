// Texts of the content set are bytes in a Windows code page: Shift-JIS
// (CP932) for language 10, Cyrillic (CP1251) for language 18, Western
// (CP1252) otherwise. These turn them into the program's UTF-8.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// "CP932", "CP1251" or "CP1252" for a language index.
const char* CodePageOfLanguage(int languageIndex);
bool IsValidUtf8(std::string_view bytes);
// Bytes in a code page to UTF-8. A byte sequence the code page does not have
// becomes U+FFFD and decoding goes on; an unknown code page gives the bytes unchanged.
std::string CodePageToUtf8(std::string_view bytes, const char* codePage);
// Bytes that are valid UTF-8 are kept as they are; others are converted from
// the code page (a byte the code page lacks becomes U+FFFD).
std::string ContentTextToUtf8(std::string_view bytes, const char* codePage);
// UTF-8 text to the bytes of a code page, at most `limit` bytes, cut between
// characters (a double-byte character is never split). nullopt when the code
// page has no byte for a character of the text. An unknown code page gives
// the UTF-8 itself, cut between characters.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, const char* codePage, size_t limit);
