// Saving preview pages as picture files, in-process.
//
// Every file goes through the atomic writer: a temporary file beside the
// target, then a rename, so an older file of the name is replaced whole or
// kept whole. Nothing else is written into the user's folder.
#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

// The stored save file type (options record byte).
enum PictureFileType : uint8_t {
  kPictureColorBmp = 0,
  kPictureMonoBmp = 1,
  kPictureJpg = 2,
  kPictureGif = 3,  // not offered; saved as a colour bitmap
  kPicturePcx = 4,
  kPicturePng = 5,
  kPicturePngInterlaced = 6,
  kPictureTif = 7,
  kPictureTifCcitt = 8,
  kPictureTifLzw = 9,
  kPictureTifPackBits = 10,
};

// The stored resolution choice (index of the resolution combo).
enum PictureResolution : uint8_t {
  kResolution16System = 0,
  kResolution16 = 1,
  kResolution256 = 2,
  kResolutionTrueColor = 3,
  kResolutionGray = 4,
  kResolutionAutomatic = 5,
};

struct PictureSettings {
  uint8_t fileType = kPictureColorBmp;
  uint8_t resolution = kResolutionAutomatic;
  uint8_t jpgQuality = 75;   // 0..100
  uint8_t jpgSmoothing = 0;  // 0..100
};

// "BMP", "JPG", "PCX", "PNG" or "TIF" for a stored type (unknown types: BMP).
std::string PictureExtension(uint8_t fileType);

// The page reduced to a resolution choice: Indexed8 with at most 16 or 256
// colours, RGB888, Grayscale8, or for Automatic the page's own colours when
// there are at most 256 of them, else RGB888.
QImage ReducePageColours(const QImage& page, uint8_t resolution);
// The 1-bit page (threshold, no dithering), as the mono bitmap and the
// CCITT file take it.
QImage MonoPage(const QImage& page);

// The file images. BMP: 24 bits, or 1 bit with its two-entry colour table.
std::string BuildBmpFile(const QImage& page, bool mono);
// PCX version 5, run-length encoded: 1 bit, 8-bit palette or 24 bits in
// three planes, after the image's format (Mono, Indexed8/Grayscale8, else RGB).
std::string BuildPcxFile(const QImage& image);
// PNG, JPEG and TIFF through their libraries; false with `error` set when
// the library refuses.
bool BuildPngFile(const QImage& image, bool interlaced, std::string& out, std::string& error);
bool BuildJpegFile(const QImage& image, int quality, int smoothing, bool grayscale, std::string& out,
                   std::string& error);
// compression: a libtiff COMPRESSION_* value; CCITT Group 4 needs a Mono image.
bool BuildTiffFile(const QImage& image, int compression, std::string& out, std::string& error);

// The whole file for a page under the settings.
bool EncodePagePicture(const QImage& page, const PictureSettings& settings, std::string& out, std::string& error);

// Writes one page atomically. On failure shows a message naming the file and
// returns false; the older file of the name, if any, is left as it was.
bool SavePagePicture(const QImage& page, const std::string& path, const PictureSettings& settings);

// The range name: the song's base name (or "Untit" without a song), the
// three-digit page number and the type's extension: "Blues002.TIF".
std::string RangePictureName(const std::string& songPath, int page, uint8_t fileType);

// Saves pages from..thru (1-based) into `folder` under the range names.
// A name that exists is only replaced after the user agreed (Yes/No through
// the message box; No keeps that file and goes on with the next page).
// Stops at the first failed write (with its message). Returns the number
// of files written.
using PageSource = std::function<QImage(int page)>;
int SavePageRange(const PageSource& pages, int from, int thru, const std::string& folder,
                  const std::string& songPath, const PictureSettings& settings);
