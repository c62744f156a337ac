/*
 * Encodes a page image as the bytes of a BMP, PCX, PNG, JPEG or TIFF file and writes it to disk.
 * SavePageRange names the pages one by one and hands their images to SavePagePicture, which lets
 * EncodePagePicture choose the colour reduction and the builder for the stored type. A builder
 * works into a string in memory, and the file writer is called only with a finished string, so a
 * failed encoding never reaches the disk. The BMP and PCX builders lay out their bytes by hand and
 * report no failure; the PNG, JPEG and TIFF builders return false with a text in `error`.
 */
#include "notation/PagePictures.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <QHash>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "shared/BufferedFile.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// Low byte first whatever the host's byte order, as BMP and PCX store their numbers: 0x1234 goes
// out as 34 12.
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
// Low half first, so the four bytes run from lowest to highest: 54 goes out as 36 00 00 00.
void Put32(std::string& s, uint32_t v) {
  Put16(s, uint16_t(v & 0xFFFF));
  Put16(s, uint16_t(v >> 16));
}

// The 16 colours of the standard system palette.
const QList<QRgb>& SystemColours16() {
  // Built on the first call and shared after that. The order of the entries decides the pixel
  // indices of the reduced page.
  static const QList<QRgb> table = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return table;
}

// The page's most frequent colours, at most `limit` of them; `all` tells
// whether they are every colour of the page.
QList<QRgb> MostFrequentColours(const QImage& rgb, int limit, bool& all) {
  QHash<QRgb, qint64> counts;
  for (int y = 0; y < rgb.height(); ++y) {
    // Takes whole 32-bit pixels from the line, so the image must be in a 32-bit format;
    // ReducePageColours converts to Format_RGB32 before it calls this.
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    // The top byte is forced to 0xFF so that pixels differing only there count as one colour.
    for (int x = 0; x < rgb.width(); ++x) ++counts[line[x] | 0xFF000000u];
  }
  std::vector<std::pair<qint64, QRgb>> sorted;
  sorted.reserve(counts.size());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) sorted.push_back({it.value(), it.key()});
  // Ties by colour value, so the same page always gives the same palette.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  // With a limit of 256, a page of 256 colours sets `all`; one of 257 clears it and loses its
  // rarest colour below.
  all = int(sorted.size()) <= limit;
  QList<QRgb> table;
  for (size_t i = 0; i < sorted.size() && int(i) < limit; ++i) table.push_back(sorted[i].second);
  // A page without pixels still gets one entry, so the conversion has a colour table to work with;
  // `all` is true in that case.
  if (table.isEmpty()) table.push_back(qRgb(255, 255, 255));
  return table;
}

// Mono pixel test independent of the image's colour table order.
std::vector<uint8_t> MonoRowsBlackIsOne(const QImage& mono, int& rowBytes) {
  // Rows are packed to whole bytes, without the padding QImage adds to its scan lines: 10 pixels
  // take 2 bytes here but 4 in the image. The image must be Format_Mono, whose leftmost pixel is
  // the highest bit.
  rowBytes = (mono.width() + 7) / 8;
  std::vector<uint8_t> bits(size_t(rowBytes) * mono.height(), 0);
  const QList<QRgb> table = mono.colorTable();
  // A colour table with fewer than two entries counts as "1 is not black", so the bits are
  // inverted.
  bool oneIsBlack = table.size() > 1 && qGray(table[1]) < qGray(table[0]);
  for (int y = 0; y < mono.height(); ++y) {
    const uchar* src = mono.constScanLine(y);
    uint8_t* dst = bits.data() + size_t(y) * rowBytes;
    for (int i = 0; i < rowBytes; ++i) dst[i] = oneIsBlack ? src[i] : uint8_t(~src[i]);
    // Inverting also sets the unused bits after the last pixel, so they are cleared here. A width
    // of 10 leaves a tail of 2, and the mask 0xC0 keeps the top two bits of the last byte.
    int tail = mono.width() % 8;
    if (tail) dst[rowBytes - 1] &= uint8_t(0xFF << (8 - tail));
  }
  return bits;
}

}  // namespace

// Keep this in step with EncodePagePicture: a type without a case in either switch becomes a
// colour bitmap there and "BMP" here, so the name fits the content.
std::string PictureExtension(uint8_t fileType) {
  switch (fileType) {
    case kPictureJpg: return "JPG";
    case kPicturePcx: return "PCX";
    case kPicturePng:
    case kPicturePngInterlaced: return "PNG";
    case kPictureTif:
    case kPictureTifCcitt:
    case kPictureTifLzw:
    case kPictureTifPackBits: return "TIF";
    default: return "BMP";
  }
}

QImage MonoPage(const QImage& page) {
  return page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

QImage ReducePageColours(const QImage& page, uint8_t resolution) {
  // The common starting format: the colour counting reads 32-bit pixels, and the other choices
  // convert from the same copy.
  QImage rgb = page.convertToFormat(QImage::Format_RGB32);
  bool all = false;
  switch (resolution) {
    case kResolution16System:
      // ThresholdDither gives each pixel the nearest colour of the table and spreads no error to
      // its neighbours, so plain areas stay plain.
      return rgb.convertToFormat(QImage::Format_Indexed8, SystemColours16(), Qt::ThresholdDither);
    case kResolution16:
      return rgb.convertToFormat(QImage::Format_Indexed8, MostFrequentColours(rgb, 16, all), Qt::ThresholdDither);
    case kResolution256:
      return rgb.convertToFormat(QImage::Format_Indexed8, MostFrequentColours(rgb, 256, all), Qt::ThresholdDither);
    case kResolutionGray:
      return rgb.convertToFormat(QImage::Format_Grayscale8);
    case kResolutionAutomatic: {
      // The counting also tells whether the table is complete. A page of 200 colours is stored as
      // indices without loss; one of 300 gets no complete table and goes to RGB888 instead.
      QList<QRgb> table = MostFrequentColours(rgb, 256, all);
      if (all) return rgb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
      return rgb.convertToFormat(QImage::Format_RGB888);
    }
    // True colour ends here, and so does a stored value outside the enum.
    default:
      return rgb.convertToFormat(QImage::Format_RGB888);
  }
}

// ---- BMP ------------------------------------------------------------------

std::string BuildBmpFile(const QImage& page, bool mono) {
  QImage image = mono ? MonoPage(page) : page.convertToFormat(QImage::Format_RGB888);
  const int bits = mono ? 1 : 24;
  const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
  // Rows are padded to a multiple of four bytes. For 10 pixels, mono gives (10 + 31) / 32 * 4 = 4
  // bytes and 24 bits give (240 + 31) / 32 * 4 = 32 bytes for 30 bytes of pixels.
  const uint32_t rowBytes = (w * bits + 31) / 32 * 4;
  const uint32_t imageSize = rowBytes * h;
  // The 40-byte info header, followed for mono by two table entries of four bytes: 40 or 48.
  const uint32_t headerSize = bits == 24 ? 40 : 40 + 4 * (1u << bits);
  std::string s;
  s.reserve(14 + headerSize + imageSize);
  s += "BM";
  Put32(s, 14 + headerSize + imageSize);
  Put32(s, 0);
  // Where the pixels start, counted from the start of the file: 54 for colour, 62 for mono. It
  // must match the bytes written before the first row.
  Put32(s, 14 + headerSize);
  Put32(s, 40);
  Put32(s, w);
  // A positive height tells readers that the rows run from bottom to top, which is the order of
  // the loop below.
  Put32(s, h);
  Put16(s, 1);
  Put16(s, uint16_t(bits));
  Put32(s, 0);
  Put32(s, imageSize);
  // Horizontal and vertical resolution, colours used and important colours. Zero for the colours
  // used means the full table of that bit depth.
  for (int i = 0; i < 4; ++i) Put32(s, 0);
  if (mono) {
    // The image's own table is written, so the bits can be copied as they are, whichever index is
    // black. A short table is filled up because the header size counts two entries.
    QList<QRgb> table = image.colorTable();
    while (table.size() < 2) table.push_back(qRgb(255, 255, 255));
    for (int i = 0; i < 2; ++i) {
      // Table entries are stored blue, green, red and a zero byte.
      s.push_back(char(qBlue(table[i])));
      s.push_back(char(qGreen(table[i])));
      s.push_back(char(qRed(table[i])));
      s.push_back(0);
    }
  }
  // One buffer serves all rows; its padding bytes are never written to and so stay zero.
  std::string row(rowBytes, '\0');
  for (int y = int(h) - 1; y >= 0; --y) {
    const uchar* src = image.constScanLine(y);
    if (mono) {
      std::memcpy(row.data(), src, (w + 7) / 8);
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        // RGB888 keeps red first while BMP wants blue first, so the outer two bytes change places.
        row[3 * x] = char(src[3 * x + 2]);
        row[3 * x + 1] = char(src[3 * x + 1]);
        row[3 * x + 2] = char(src[3 * x]);
      }
    }
    s += row;
  }
  return s;
}

// ---- PCX ------------------------------------------------------------------

namespace {
// Writes a run as a count byte with the two top bits set, then the value. Five bytes of 07 become
// C5 07. The count has six bits, so a run ends at 63: a hundred equal bytes become runs of 63 and
// 37.
void PcxEncodeLine(std::string& out, const uint8_t* data, int n) {
  int i = 0;
  while (i < n) {
    uint8_t v = data[i];
    int run = 1;
    while (i + run < n && run < 63 && data[i + run] == v) ++run;
    // A single byte below 0xC0 stands for itself. From 0xC0 up it would read as a count, so it
    // gets a run of one: C3 becomes C1 C3.
    if (run > 1 || v >= 0xC0) out.push_back(char(0xC0 | run));
    out.push_back(char(v));
    i += run;
  }
}
}  // namespace

std::string BuildPcxFile(const QImage& source) {
  QImage image;
  int bitsPerPixel = 8, planes = 1;
  if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB) {
    image = source.convertToFormat(QImage::Format_Mono);
    bitsPerPixel = 1;
  } else if (source.format() == QImage::Format_Indexed8) {
    image = source;
  } else if (source.format() == QImage::Format_Grayscale8) {
    image = source;
  } else {
    image = source.convertToFormat(QImage::Format_RGB888);
    planes = 3;
  }
  const int w = image.width(), h = image.height();
  int lineBytes = bitsPerPixel == 1 ? (w + 7) / 8 : w;
  // The pad byte is part of the encoded line: 11 pixels of 8 bits give 12 bytes, 17 pixels of 1
  // bit give 3 and then 4.
  lineBytes += lineBytes & 1;  // even, as readers expect
  std::string s;
  s.push_back(10);  // manufacturer
  s.push_back(5);   // version
  s.push_back(1);   // run-length encoding
  s.push_back(char(bitsPerPixel));
  Put16(s, 0);
  Put16(s, 0);
  // The window's corners are inclusive, so a page 800 wide ends at 799.
  Put16(s, uint16_t(w - 1));
  Put16(s, uint16_t(h - 1));
  Put16(s, 96);
  Put16(s, 96);
  // Room for 16 colours in the header. The mono page alone fills it; an 8-bit page carries its 256
  // colours at the end of the file.
  std::string headerPalette(48, '\0');
  if (bitsPerPixel == 1) {
    // Index 0 black, 1 white; the bits are written so that 1 is white.
    std::memset(headerPalette.data() + 3, 0xFF, 3);
  }
  s += headerPalette;
  s.push_back(0);
  s.push_back(char(planes));
  Put16(s, uint16_t(lineBytes));
  Put16(s, 1);  // colour/mono palette
  Put16(s, 0);
  Put16(s, 0);
  // Fills the header up to its fixed 128 bytes, after the 74 written so far.
  s.append(54, '\0');

  std::vector<uint8_t> line(lineBytes);
  int monoRow = 0;
  std::vector<uint8_t> monoBits = bitsPerPixel == 1 ? MonoRowsBlackIsOne(image, monoRow) : std::vector<uint8_t>();
  for (int y = 0; y < h; ++y) {
    const uchar* src = image.constScanLine(y);
    // A colour line is stored plane by plane: its red bytes, then its green ones, then its blue
    // ones. The other formats have one plane.
    for (int p = 0; p < planes; ++p) {
      // Clears what the plane before left, so the pad byte is zero as well.
      std::fill(line.begin(), line.end(), 0);
      if (bitsPerPixel == 1) {
        const uint8_t* bits = monoBits.data() + size_t(y) * monoRow;
        // The helper gives 1 for black and the header palette has 1 as white, so the bits are
        // turned round; this sets the unused end bits again, which the mask below clears.
        for (int i = 0; i < monoRow; ++i) line[i] = uint8_t(~bits[i]);
        int tail = w % 8;
        if (tail) line[monoRow - 1] &= uint8_t(0xFF << (8 - tail));
      } else if (planes == 3) {
        for (int x = 0; x < w; ++x) line[x] = src[3 * x + p];
      } else {
        std::memcpy(line.data(), src, w);
      }
      // Encoding line by line keeps a run from crossing into the next plane or row.
      PcxEncodeLine(s, line.data(), lineBytes);
    }
  }
  if (bitsPerPixel == 8 && planes == 1) {
    // The value 12 announces the palette. With its 768 bytes it makes the last 769 bytes of the
    // file, where readers look for it, so nothing may be appended after it.
    s.push_back(12);
    for (int i = 0; i < 256; ++i) {
      // Gray pages get an even ramp. Indices past the image's own table become black, since the
      // file needs 256 entries.
      QRgb c = image.format() == QImage::Format_Grayscale8 ? qRgb(i, i, i)
               : i < image.colorCount()                   ? image.color(i)
                                                          : qRgb(0, 0, 0);
      s.push_back(char(qRed(c)));
      s.push_back(char(qGreen(c)));
      s.push_back(char(qBlue(c)));
    }
  }
  return s;
}

// ---- PNG ------------------------------------------------------------------

namespace {
// What the libpng callbacks share with BuildPngFile. The same object is given as error pointer and
// as write pointer, and it must outlive the png struct.
struct PngSink {
  std::string* out;
  std::string message;
};
void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->append(reinterpret_cast<const char*>(data), size);
}
// The bytes go straight into a string, so there is nothing to flush.
void PngFlush(png_structp) {}
void PngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->message = message ? message : "PNG error";
  // libpng does not allow its error function to return. The jump lands at the setjmp in
  // BuildPngFile, with the message already kept in the sink.
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}
}  // namespace

bool BuildPngFile(const QImage& source, bool interlaced, std::string& out, std::string& error) {
  QImage image = source;
  int colourType = PNG_COLOR_TYPE_RGB, depth = 8;
  switch (source.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      image = source.convertToFormat(QImage::Format_Mono);
      colourType = PNG_COLOR_TYPE_PALETTE;
      depth = 1;
      break;
    case QImage::Format_Indexed8:
      colourType = PNG_COLOR_TYPE_PALETTE;
      // Up to 16 colours an index fits in half a byte, which halves the raw row data.
      depth = source.colorCount() <= 16 ? 4 : 8;
      break;
    case QImage::Format_Grayscale8:
      colourType = PNG_COLOR_TYPE_GRAY;
      break;
    default:
      image = source.convertToFormat(QImage::Format_RGB888);
      break;
  }
  const int w = image.width(), h = image.height();
  // Rows in PNG layout, built before libpng takes over the control flow.
  const size_t rowBytes = size_t(w * depth * (colourType == PNG_COLOR_TYPE_RGB ? 3 : 1) + 7) / 8;
  std::vector<uint8_t> rows(rowBytes * h, 0);
  for (int y = 0; y < h; ++y) {
    const uchar* src = image.constScanLine(y);
    uint8_t* dst = rows.data() + rowBytes * y;
    if (depth == 4) {
      // The left pixel of a pair goes into the high half: indices 1, 2, 3 become 12 30. The rows
      // start as zeros, so combining with OR is enough.
      for (int x = 0; x < w; ++x) dst[x / 2] |= uint8_t((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
  std::vector<png_color> palette;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    QList<QRgb> table = image.colorTable();
    // A palette image must carry a palette chunk, so an empty table gets one entry.
    if (table.isEmpty()) table.push_back(qRgb(255, 255, 255));
    for (QRgb c : table) palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
  }
  std::vector<png_bytep> rowPointers(h);
  for (int y = 0; y < h; ++y) rowPointers[y] = rows.data() + rowBytes * y;

  std::string data;
  PngSink sink{&data, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
  if (!png) {
    error = "PNG writer could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A libpng error after this point returns here a second time. The buffers above are declared
  // before the setjmp, so the jump passes over none of their destructors.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    error = sink.message.empty() ? "PNG writer failed" : sink.message;
    return false;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  if (interlaced) png_set_interlace_handling(png);
  png_write_image(png, rowPointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // `out` changes only after the last chunk is written; a failure leaves it as the caller gave it.
  out.swap(data);
  return true;
}

// ---- JPEG -----------------------------------------------------------------

namespace {
// `mgr` must stay the first member: JpegErrorExit casts the manager's address back to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
// Replaces libjpeg's default handler, which ends the process. It must not return either, so it
// formats the message and jumps back to BuildJpegFile.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}
}  // namespace

bool BuildJpegFile(const QImage& source, int quality, int smoothing, bool grayscale, std::string& out,
                   std::string& error) {
  QImage image = grayscale ? source.convertToFormat(QImage::Format_Grayscale8)
                           : source.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct cinfo;
  JpegError jerr;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = JpegErrorExit;
  // Set before the compressor is created, so that an error during creation finds a valid jump
  // target too.
  if (setjmp(jerr.jump)) {
    error = jerr.message;
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(image.width());
  cinfo.image_height = JDIMENSION(image.height());
  cinfo.input_components = grayscale ? 1 : 3;
  cinfo.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also reset quality
  // and smoothing, so those two follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
  cinfo.smoothing_factor = std::clamp(smoothing, 0, 100);
  jpeg_start_compress(&cinfo, TRUE);
  // The library advances next_scanline as it takes rows, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_finish_compress delivers the final buffer and size, so the copy must come after it. The
  // buffer comes from malloc and is freed here by the caller.
  out.assign(reinterpret_cast<const char*>(buffer), size);
  free(buffer);
  return true;
}

// ---- TIFF -----------------------------------------------------------------

namespace {
// A file in memory for libtiff. A position is needed besides the bytes because libtiff seeks back
// to fill in offsets it wrote earlier.
struct MemTiff {
  std::string data;
  toff_t pos = 0;
};
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<MemTiff*>(h);
  // Reading at or past the end gives 0 bytes; a read that crosses the end is cut short.
  if (m->pos >= m->data.size()) return 0;
  tsize_t n = std::min<tsize_t>(size, tsize_t(m->data.size() - m->pos));
  std::memcpy(buf, m->data.data() + m->pos, size_t(n));
  m->pos += toff_t(n);
  return n;
}
tsize_t TiffWrite(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<MemTiff*>(h);
  // Grows only when the write passes the end, so patching earlier bytes keeps the size. A gap left
  // by seeking past the end is filled with zeros.
  if (m->pos + size_t(size) > m->data.size()) m->data.resize(m->pos + size_t(size));
  std::memcpy(m->data.data() + m->pos, buf, size_t(size));
  m->pos += toff_t(size);
  return size;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemTiff*>(h);
  // SEEK_SET and other values count from 0. The position may go past the end; the data grows only
  // when something is written there.
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? toff_t(m->data.size()) : 0;
  m->pos = base + off;
  return m->pos;
}
// The data belongs to the MemTiff in BuildTiffFile, so closing has nothing to release.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return toff_t(static_cast<MemTiff*>(h)->data.size()); }
// Zero says that the data can't be mapped, so libtiff uses the read function.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
void TiffQuiet(const char*, const char*, va_list) {}
}  // namespace

bool BuildTiffFile(const QImage& source, int compression, std::string& out, std::string& error) {
  QImage image = source;
  bool mono = false, palette = false, gray = false;
  // Group 4 handles only 1-bit pages, so that compression makes the page mono whatever its format.
  if (compression == COMPRESSION_CCITTFAX4 || source.format() == QImage::Format_Mono ||
      source.format() == QImage::Format_MonoLSB) {
    image = source.depth() == 1 ? source.convertToFormat(QImage::Format_Mono) : MonoPage(source);
    mono = true;
  } else if (source.format() == QImage::Format_Indexed8) {
    palette = true;
  } else if (source.format() == QImage::Format_Grayscale8) {
    gray = true;
  } else {
    image = source.convertToFormat(QImage::Format_RGB888);
  }
  // These handlers are global to libtiff and stay set after this call. They keep its messages off
  // the error stream.
  TIFFSetWarningHandler(TiffQuiet);
  TIFFSetErrorHandler(TiffQuiet);
  MemTiff mem;
  TIFF* tif = TIFFClientOpen("page", "w", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                             TiffUnmap);
  if (!tif) {
    error = "TIFF writer could not start";
    return false;
  }
  const int w = image.width(), h = image.height();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 96.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 96.0f);
  std::vector<uint16_t> red, green, blue;
  int monoRow = 0;
  std::vector<uint8_t> monoBits;
  if (mono) {
    monoBits = MonoRowsBlackIsOne(image, monoRow);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Goes with MonoRowsBlackIsOne, which delivers 1 for black.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else if (palette) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    red.assign(256, 0);
    green.assign(256, 0);
    blue.assign(256, 0);
    for (int i = 0; i < image.colorCount() && i < 256; ++i) {
      // TIFF colour maps have 16-bit entries; multiplying by 257 spreads 0..255 over the full
      // range: 255 becomes 65535 and 128 becomes 32896.
      red[i] = uint16_t(qRed(image.color(i)) * 257);
      green[i] = uint16_t(qGreen(image.color(i)) * 257);
      blue[i] = uint16_t(qBlue(image.color(i)) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, gray ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  }
  // The default strip size is worked out from the width, sample and compression tags, so those are
  // set first. A Group 4 page is stored as one strip.
  if (compression != COMPRESSION_CCITTFAX4)
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  else
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
  const size_t rowBytes = mono ? size_t(monoRow) : size_t(w) * (palette || gray ? 1 : 3);
  // TIFFWriteScanline takes a writable buffer, so rows are copied here instead of passing the
  // image's const lines.
  std::vector<uint8_t> row(rowBytes);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    if (mono)
      std::memcpy(row.data(), monoBits.data() + size_t(y) * monoRow, rowBytes);
    else
      std::memcpy(row.data(), image.constScanLine(y), rowBytes);
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
  }
  if (ok) ok = TIFFWriteDirectory(tif) == 1;
  // Closes on success and on failure alike, to free the handle. It may still write, so `mem.data`
  // is taken after it.
  TIFFClose(tif);
  if (!ok) {
    error = "TIFF writer failed";
    return false;
  }
  out.swap(mem.data);
  return true;
}

// ---- Saving ---------------------------------------------------------------

bool EncodePagePicture(const QImage& page, const PictureSettings& settings, std::string& out, std::string& error) {
  const uint8_t type = settings.fileType;
  switch (type) {
    case kPictureMonoBmp:
      // Both bitmap types ignore the resolution choice.
      out = BuildBmpFile(page, true);
      return true;
    case kPictureJpg:
      // JPEG uses the resolution only to tell gray from colour; its library gets the full page
      // otherwise.
      return BuildJpegFile(page, settings.jpgQuality, settings.jpgSmoothing, settings.resolution == kResolutionGray,
                           out, error);
    case kPicturePcx:
      out = BuildPcxFile(ReducePageColours(page, settings.resolution));
      return true;
    case kPicturePng:
    case kPicturePngInterlaced:
      return BuildPngFile(ReducePageColours(page, settings.resolution), type == kPicturePngInterlaced, out, error);
    case kPictureTif:
      return BuildTiffFile(ReducePageColours(page, settings.resolution), COMPRESSION_NONE, out, error);
    case kPictureTifCcitt:
      // The page is already 1 bit here, so the resolution choice plays no part.
      return BuildTiffFile(MonoPage(page), COMPRESSION_CCITTFAX4, out, error);
    case kPictureTifLzw:
      return BuildTiffFile(ReducePageColours(page, settings.resolution), COMPRESSION_LZW, out, error);
    case kPictureTifPackBits:
      return BuildTiffFile(ReducePageColours(page, settings.resolution), COMPRESSION_PACKBITS, out, error);
    default:
      out = BuildBmpFile(page, false);
      return true;
  }
}

bool SavePagePicture(const QImage& page, const std::string& path, const PictureSettings& settings) {
  std::string data, error;
  // A null page is turned away before any encoding, and the message then has no reason after the
  // file name.
  if (page.isNull() || !EncodePagePicture(page, settings, data, error)) {
    ShowErrorText("Could not make the picture " + path + (error.empty() ? std::string() : ": " + error));
    return false;
  }
  if (!WriteFileAtomically(path, data)) {
    ShowErrorText("Could not save " + path +
                  ".\r\rThe folder may be read-only or full; an older file of that name is left as it was.");
    return false;
  }
  return true;
}

std::string RangePictureName(const std::string& songPath, int page, uint8_t fileType) {
  std::string base = songPath.empty() ? std::string("Untit") : ExtractBaseName(songPath);
  char number[16];
  // A negative page counts as 0. Without a song, page 12 as PNG gives "Untit012.PNG".
  std::snprintf(number, sizeof number, "%03d", std::max(page, 0));  // 1000 and up: four digits
  return base + number + "." + PictureExtension(fileType);
}

int SavePageRange(const PageSource& pages, int from, int thru, const std::string& folder,
                  const std::string& songPath, const PictureSettings& settings) {
  int written = 0;
  for (int p = from; p <= thru; ++p) {
    std::string path = WithTrailingBackslash(folder) + RangePictureName(songPath, p, settings.fileType);
    std::error_code ec;
    // With an error code argument `exists` doesn't throw; if the test itself fails the name counts
    // as new and no question is asked. A kept file is not counted as written.
    if (fs::exists(path, ec) && !AskYesNo(path + " already exists.\r\rReplace it?")) continue;
    // The page is requested only after the question, so a page the user keeps is not rendered.
    // Files written before a failure stay and are counted; an empty page also ends the run.
    if (!SavePagePicture(pages(p), path, settings)) break;
    ++written;
  }
  return written;
}
