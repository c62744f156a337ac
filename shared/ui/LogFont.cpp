#include "shared/ui/LogFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shared/CodePage.h"
#include "shared/StringTable.h"

namespace {
// At most n bytes of UTF-8, never ending inside a character.
std::string CutUtf8(std::string s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}
}  // namespace

QFont QFontFromLogFont(const TLogFont& f) {
  QFont q;
  q.setFamily(QString::fromStdString(ContentTextToUtf8(f.Face(), CodePageOfLanguage(LanguageIndex))));
  int32_t px = f.Height < 0 ? -f.Height : f.Height;
  if (px > 0) q.setPixelSize(std::min(px, 1000));
  int weight = f.Weight <= 0 ? 400 : std::clamp(int(f.Weight), 1, 1000);
  q.setWeight(QFont::Weight(weight));
  q.setItalic(f.Italic != 0);
  q.setUnderline(f.Underline != 0);
  q.setStrikeOut(f.StrikeOut != 0);
  return q;
}

TLogFont LogFontFromQFont(const QFont& q, const TLogFont& base) {
  TLogFont f = base;
  f.SetFace(CutUtf8(q.family().toStdString(), f.FaceName.size() - 1));
  int px = q.pixelSize();
  // A record of the default size (0) shown at Qt's default size stays 0.
  bool defaultSize = px <= 0 && base.Height == 0 && q.pointSizeF() == QFont().pointSizeF();
  if (px <= 0 && q.pointSizeF() > 0) px = int(std::lround(q.pointSizeF() * 96.0 / 72.0));
  if (px > 0 && !defaultSize) f.Height = base.Height > 0 ? px : -px;  // keep the record's own sense of the height
  int weight = int(q.weight());
  f.Weight = base.Weight == 0 && weight == 400 ? 0 : weight;  // "any" stays "any" when left alone
  f.Italic = q.italic() ? 1 : 0;
  f.Underline = q.underline() ? 1 : 0;
  f.StrikeOut = q.strikeOut() ? 1 : 0;
  return f;
}
