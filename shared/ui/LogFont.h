// The stored font record (TLogFont, as the options record keeps it) and the
// Qt font the windows use.
//
// Carried over: the face name (bytes in the content's code page on the
// record's side, decoded; UTF-8 written back, cut to 31 bytes on a character
// boundary), the height (a negative height is the character height in
// pixels, a positive one the cell height, taken here as the pixel size; 0 the
// default size), the weight (1..1000, 400 normal, 700 bold; 0 "any" reads as
// normal), italic, underline and strike-out. Width, angles, character set,
// precisions, quality and pitch have no Qt counterpart: LogFontFromQFont
// takes them from the record it is given, so a record shown and confirmed
// unchanged comes back byte for byte.
#pragma once
#include <QFont>

#include "shared/SettingsBinary.h"

QFont QFontFromLogFont(const TLogFont& font);
// `base` gives the fields a QFont does not carry. Sizes set in points count
// at 96 pixels per inch.
TLogFont LogFontFromQFont(const QFont& font, const TLogFont& base);
