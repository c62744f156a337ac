/*
 * Converts text between Windows code pages and UTF-8 through iconv. ContentTextToUtf8 tests for
 * valid UTF-8 first and falls back to the code page only when that fails. The two directions treat
 * bad input differently: decoding substitutes U+FFFD and goes on, while encoding gives up with
 * nullopt.
 */
#include "shared/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

const char* CodePageOfLanguage(int languageIndex) {
  switch (languageIndex) {
    case 10: return "CP932";
    case 18: return "CP1251";
    default: return "CP1252";
  }
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp, min;
    // n counts the bytes after the lead, and min is the smallest code point that needs this
    // length.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07, min = 0x10000;
    else return false;
    if (s.size() - i < n + 1) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end. E0 80 80 decodes to 0,
    // below its min of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string CodePageToUtf8(std::string_view bytes, const char* codePage) {
  iconv_t cd = iconv_open("UTF-8", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, size_t(o - buf));
    if (r != size_t(-1)) continue;
    // Only the output buffer was full; its bytes are already appended and the input has advanced.
    if (errno == E2BIG) continue;
    // EILSEQ: a byte the code page lacks; EINVAL: a cut-off character at the end.
    out += "\xEF\xBF\xBD";
    // Skips a single byte, so good text right after a bad byte is still decoded.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string ContentTextToUtf8(std::string_view bytes, const char* codePage) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return CodePageToUtf8(bytes, codePage);
}

namespace {
// Bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}
}  // namespace

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, const char* codePage, size_t limit) {
  iconv_t cd = iconv_open(codePage, "UTF-8");
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    // Capped at the end of the text, so a cut-off last character is not read beyond it.
    const size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string one;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      one.assign(utf8.substr(i, n));
    } else {
      char* in = const_cast<char*>(utf8.data() + i);
      size_t inLeft = n;
      char buf[8];
      char* o = buf;
      size_t oLeft = sizeof buf;
      if (iconv(cd, &in, &inLeft, &o, &oLeft) == size_t(-1) || inLeft != 0) {
        iconv_close(cd);
        return std::nullopt;
      }
      one.assign(buf, size_t(o - buf));
    }
    // Whole characters only: with limit 3, two double-byte characters yield just the first, 2
    // bytes. Text after the cut is not converted and cannot cause nullopt.
    if (out.size() + one.size() > limit) break;
    out += one;
    i += n;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}
