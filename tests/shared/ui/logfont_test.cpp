// The stored font record to a Qt font and back.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/ui/LogFont.h"

namespace {
TLogFont Record(const char* face, int32_t height, int32_t weight, uint8_t italic, uint8_t underline, uint8_t strike) {
  TLogFont f{};
  f.SetFace(face);
  f.Height = height;
  f.Weight = weight;
  f.Italic = italic;
  f.Underline = underline;
  f.StrikeOut = strike;
  f.CharSet = 1;
  f.OutPrecision = 3;
  f.Quality = 2;
  f.PitchAndFamily = 0x12;
  return f;
}

TEST(LogFont, RecordToQtFontAndBack) {
  const struct {
    TLogFont record;
    int pixels;
    QFont::Weight weight;
  } cases[] = {
      {Record("Arial", -13, 400, 0, 0, 0), 13, QFont::Normal},
      {Record("KF Chords", -20, 700, 1, 1, 0), 20, QFont::Bold},
      {Record("Liberation Serif", 16, 300, 0, 0, 1), 16, QFont::Light},  // a cell height stays positive
      {Record("Noto Sans CJK JP", -24, 900, 1, 0, 1), 24, QFont::Black},
      {Record("Arial", 0, 0, 0, 0, 0), -1, QFont::Normal},  // default size, any weight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.Face() + " " + std::to_string(c.record.Height));
    QFont q = QFontFromLogFont(c.record);
    EXPECT_EQ(q.family().toStdString(), c.record.Face());
    EXPECT_EQ(q.pixelSize(), c.pixels);
    EXPECT_EQ(q.weight(), c.weight);
    EXPECT_EQ(q.italic(), c.record.Italic != 0);
    EXPECT_EQ(q.underline(), c.record.Underline != 0);
    EXPECT_EQ(q.strikeOut(), c.record.StrikeOut != 0);
    TLogFont back = LogFontFromQFont(q, c.record);
    EXPECT_EQ(std::memcmp(&back, &c.record, sizeof back), 0) << "round trip changed the record";
  }
}

TEST(LogFont, QtFontToRecord) {
  TLogFont base = Record("Arial", -13, 400, 0, 0, 0);
  QFont q("Liberation Sans", 12);  // points: 16 pixels at 96 per inch
  q.setBold(true);
  TLogFont f = LogFontFromQFont(q, base);
  EXPECT_EQ(f.Face(), "Liberation Sans");
  EXPECT_EQ(f.Height, -16);
  EXPECT_EQ(f.Weight, 700);
  EXPECT_EQ(f.PitchAndFamily, 0x12) << "kept from the record";
  // A face longer than the record holds is cut on a character boundary.
  // Byte 31 falls inside the a-umlaut: the face ends before it.
  q.setFamily(QString::fromUtf8("Schriftart mit \xC3\xBC" "berlangem Nam\xC3\xA4 \xC3\xB6"));
  f = LogFontFromQFont(q, base);
  EXPECT_EQ(f.Face(), "Schriftart mit \xC3\xBC" "berlangem Nam");
  EXPECT_EQ(f.FaceName.back(), '\0');
}
}  // namespace
