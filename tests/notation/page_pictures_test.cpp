// Picture files of preview pages, checked with the outside tools that read
// them (file, pngcheck, tiffinfo, identify, pcxtoppm, tifftopnm).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "notation/PagePictures.h"
#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// The shell's own lookup answers through its exit status, with its output thrown away. The tests
// turn a false into GTEST_SKIP, so a machine without the tool reports a skip and not a failure.
// The name goes in unquoted: pass a plain command name.
bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Standard error is joined to the output, so a tool's complaints can be searched and show up in
// the failure text. The exit status is dropped; if the pipe can't be opened the result is empty,
// and the callers' searches for an expected phrase then fail.
std::string RunTool(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A converter's output into a file (its messages kept out of the picture).
void Convert(const std::string& tool, const std::string& in, const std::string& out) {
  // Single quotes let a path hold spaces, but not a single quote of its own.
  std::string cmd = tool + " '" + in + "' > '" + out + "' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Reads bytes as they are, with no line-end translation. A file that can't be opened gives an
// empty string, not an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 486 x 648 page: white, staff lines, black note heads, a red frame and a
// grey band, so colour, grey and mono reductions all have something to do.
QImage DemoPage() {
  QImage page(486, 648, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (int staff = 0; staff < 6; ++staff)
    for (int line = 0; line < 5; ++line)
      for (int x = 20; x < 466; ++x) page.setPixel(x, 60 + staff * 90 + line * 8, qRgb(0, 0, 0));
  // Heads of 8 x 6 on the first staff; the last one ends at column 40 + 29 * 14 + 7 = 453, inside
  // the page. setPixel needs coordinates within the image.
  for (int n = 0; n < 30; ++n)
    for (int dy = 0; dy < 6; ++dy)
      for (int dx = 0; dx < 8; ++dx) page.setPixel(40 + n * 14 + dx, 62 + (n % 5) * 4 + dy, qRgb(0, 0, 0));
  // Rows 140 and 180 fall between staff lines (the second staff's are 150, 158, 166, 174 and 182),
  // so the red lies on white.
  for (int x = 100; x < 200; ++x) {
    page.setPixel(x, 140, qRgb(255, 0, 0));
    page.setPixel(x, 180, qRgb(255, 0, 0));
  }
  for (int y = 600; y < 620; ++y)
    for (int x = 0; x < 486; ++x) page.setPixel(x, y, qRgb(128, 128, 128));
  page.setPixel(485, 647, qRgb(0, 0, 0));  // last column and row reach the file
  return page;
}

// Pixels of two images equal after both are taken to RGB.
::testing::AssertionResult SamePixels(const QImage& a, const QImage& b) {
  // Sizes come first because the loops below use one image's bounds for both. A picture that
  // failed to load is 0 x 0, so it fails here against a real page.
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "size " << a.width() << "x" << a.height() << " vs " << b.width() << "x"
                                         << b.height();
  // One common format compares colours and not palette indexes, so a 1-bit, palette or grey image
  // can be held against a 32-bit one.
  QImage ra = a.convertToFormat(QImage::Format_RGB32), rb = b.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < ra.height(); ++y)
    for (int x = 0; x < ra.width(); ++x)
      if (ra.pixel(x, y) != rb.pixel(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex << ra.pixel(x, y)
                                             << " vs " << rb.pixel(x, y);
  return ::testing::AssertionSuccess();
}

// Every test gets a new fixture object, and so its own folder and its own freshly drawn page.
class PagePicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep test programs running side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("kf_pictures_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run with the same process id may have left files, which would upset the tests that
    // count or list the folder's entries.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // One test makes the folder read-only. If it stops before undoing that, the files inside could
    // not be removed without this. The error code overloads keep cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // A failed save is recorded but does not stop the test: the path is returned either way, and the
  // checks on the file then fail as well.
  std::string Save(const std::string& name, uint8_t type, uint8_t resolution = kResolutionAutomatic,
                   uint8_t quality = 75, uint8_t smoothing = 0) {
    PictureSettings s;
    s.fileType = type;
    s.resolution = resolution;
    s.jpgQuality = quality;
    s.jpgSmoothing = smoothing;
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(SavePagePicture(page_, path, s)) << name;
    return path;
  }
  fs::path dir_;
  QImage page_ = DemoPage();
};

TEST_F(PagePicturesTest, MonoBitmapIsTheWindowsThreeOnePixelLayout) {
  std::string path = Save("Page.BMP", kPictureMonoBmp);
  // A row of 486 bits takes 61 bytes, padded to a multiple of four: 64. So 64 * 648 = 41472, and
  // 62 bytes of headers and colour table make 41534.
  EXPECT_EQ(fs::file_size(path), 41534u);  // 14 + 48 + 64 x 648
  std::string bytes = ReadAll(path);
  // Low byte of the pixel data's offset: 14 + 40 + 8. The cast matters because char may be signed.
  EXPECT_EQ(uint8_t(bytes[10]), 62);  // pixel data after the 8-byte colour table
  // Low byte of the bits per pixel.
  EXPECT_EQ(uint8_t(bytes[28]), 1);
  if (!HaveTool("file")) GTEST_SKIP() << "file not installed";
  std::string out = RunTool("file '" + path + "'");
  std::printf("%s", out.c_str());
  EXPECT_NE(out.find("PC bitmap, Windows 3.x format, 486 x 648 x 1"), std::string::npos) << out;
  QImage back(QString::fromStdString(path));
  ASSERT_FALSE(back.isNull());
  EXPECT_TRUE(SamePixels(back, MonoPage(page_)));
  // Threshold, no dither: the grey band is one colour across.
  QImage mono = MonoPage(page_);
  // Dithering would turn mid grey into a mix of black and white, so neighbours along the row and
  // on the next one must agree.
  EXPECT_EQ(mono.pixel(0, 610), mono.pixel(1, 610));
  EXPECT_EQ(mono.pixel(0, 610), mono.pixel(2, 611));
}

TEST_F(PagePicturesTest, ColourBitmapKeepsEveryPixel) {
  std::string path = Save("Page.BMP", kPictureColorBmp);
  EXPECT_EQ(fs::file_size(path), 54u + 1460u * 648u);  // rows of 486 x 3 padded to 1460
  if (!HaveTool("file")) GTEST_SKIP() << "file not installed";
  std::string out = RunTool("file '" + path + "'");
  std::printf("%s", out.c_str());
  EXPECT_NE(out.find("486 x 648 x 24"), std::string::npos) << out;
  EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(path)), page_));
}

TEST_F(PagePicturesTest, PngInterlacedAndNot) {
  if (!HaveTool("pngcheck")) GTEST_SKIP() << "pngcheck not installed";
  struct Case {
    uint8_t type, resolution;
    const char* interlace;
    // Matched as a part of pngcheck's report: "4-bit palette" fixes the depth, while plain
    // "palette" leaves it open.
    const char* kind;
  } cases[] = {
      {kPicturePng, kResolutionTrueColor, "non-interlaced", "24-bit RGB"},
      {kPicturePngInterlaced, kResolutionTrueColor, "interlaced", "24-bit RGB"},
      {kPicturePng, kResolution16, "non-interlaced", "4-bit palette"},
      {kPicturePngInterlaced, kResolution256, "interlaced", "palette"},
      {kPicturePng, kResolutionGray, "non-interlaced", "8-bit grayscale"},
  };
  // Numbers the files, since one picture type comes up in several cases.
  int i = 0;
  for (const Case& c : cases) {
    std::string path = Save("Page" + std::to_string(i++) + ".PNG", c.type, c.resolution);
    std::string out = RunTool("pngcheck -v '" + path + "'");
    std::printf("%s", out.c_str());
    // The leading comma and space tell the two apart: "interlaced" alone would also be found
    // inside "non-interlaced".
    EXPECT_NE(out.find(std::string(", ") + c.interlace), std::string::npos) << out;
    if (std::string(c.interlace) == "interlaced") {
      EXPECT_EQ(out.find("non-interlaced"), std::string::npos);
    }
    EXPECT_NE(out.find(c.kind), std::string::npos) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    // PNG loses nothing, so the file must decode to exactly the reduced page, not merely resemble
    // it.
    EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(path)), ReducePageColours(page_, c.resolution)));
  }
}

TEST_F(PagePicturesTest, TiffNamesEachCompressionAndDecodesToThePage) {
  if (!HaveTool("tiffinfo") || !HaveTool("tifftopnm")) GTEST_SKIP() << "libtiff-tools or netpbm not installed";
  struct Case {
    uint8_t type;
    const char* name;
  } cases[] = {{kPictureTif, "None"},
               {kPictureTifCcitt, "CCITT Group 4"},
               {kPictureTifLzw, "LZW"},
               {kPictureTifPackBits, "PackBits"}};
  for (const Case& c : cases) {
    std::string path = Save("Page" + std::to_string(c.type) + ".TIF", c.type, kResolution16System);
    std::string out = RunTool("tiffinfo '" + path + "'");
    std::printf("%s", out.c_str());
    EXPECT_NE(out.find(std::string("Compression Scheme: ") + c.name), std::string::npos) << out;
    std::string ppm = path + ".ppm";
    Convert("tifftopnm", path, ppm);
    // Group 4 holds only black and white, so that file is compared with the mono page whatever
    // resolution was asked for.
    QImage expected = c.type == kPictureTifCcitt ? MonoPage(page_) : ReducePageColours(page_, kResolution16System);
    EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(ppm)), expected)) << c.name;
  }
  // The loop built this name from the type's number, so it relies on the CCITT type being 8. If
  // the constants are renumbered, change it too, or tiffinfo looks at another file or none.
  std::string ccitt = (dir_ / "Page8.TIF").string();
  EXPECT_NE(RunTool("tiffinfo '" + ccitt + "'").find("Bits/Sample: 1"), std::string::npos);
}

TEST_F(PagePicturesTest, JpegCarriesQualityAndGrayscale) {
  if (!HaveTool("identify")) GTEST_SKIP() << "imagemagick not installed";
  std::string q40 = Save("Q40.JPG", kPictureJpg, kResolutionTrueColor, 40);
  std::string q90 = Save("Q90.JPG", kPictureJpg, kResolutionTrueColor, 90);
  std::string gray = Save("Gray.JPG", kPictureJpg, kResolutionGray, 75);
  // Same quality and resolution as Q90.JPG, so smoothing is the only setting that can make the two
  // files differ.
  std::string smooth = Save("Smooth.JPG", kPictureJpg, kResolutionTrueColor, 90, 80);
  // A JPEG stores no quality number; identify works it out from the quantisation tables, so this
  // shows the setting reached the encoder. JPEG is lossy, hence no pixel comparison in this test.
  std::string out = RunTool("identify -verbose '" + q40 + "'");
  EXPECT_NE(out.find("Quality: 40"), std::string::npos) << out;
  EXPECT_NE(out.find("Geometry: 486x648"), std::string::npos) << out;
  out = RunTool("identify -verbose '" + q90 + "'");
  EXPECT_NE(out.find("Quality: 90"), std::string::npos) << out;
  out = RunTool("identify -verbose '" + gray + "'");
  EXPECT_NE(out.find("Colorspace: Gray"), std::string::npos) << out;
  // For the log only; nothing is checked here.
  std::printf("%s", RunTool("identify -format '%f %[colorspace] q=%Q %wx%h\\n' '" + q40 + "' '" + q90 + "' '" + gray +
                        "' '" + smooth + "'")
                        .c_str());
  // Smoothing changes what is encoded.
  EXPECT_NE(ReadAll(q90), ReadAll(smooth));
}

TEST_F(PagePicturesTest, PcxGivesThePageBackPixelForPixel) {
  if (!HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm not installed";
  for (uint8_t resolution : {kResolutionTrueColor, kResolution16, kResolution256, kResolutionGray}) {
    std::string path = Save("Page" + std::to_string(resolution) + ".PCX", kPicturePcx, resolution);
    std::string ppm = path + ".ppm";
    Convert("pcxtoppm", path, ppm);
    EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(ppm)), ReducePageColours(page_, resolution)))
        << "resolution " << int(resolution);
  }
  // The 1-bit layout (one plane) too.
  std::string mono = (dir_ / "Mono.PCX").string();
  // Builds the file straight from a mono image, without going through Save and its settings.
  ASSERT_TRUE(WriteFileAtomically(mono, BuildPcxFile(MonoPage(page_))));
  Convert("pcxtoppm", mono, mono + ".ppm");
  EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(mono + ".ppm")), MonoPage(page_)));
}

TEST_F(PagePicturesTest, FailedWriteKeepsTheOlderFileAndLeavesNoPartialFile) {
  RecordingMessageSink boxes;
  fs::path target = dir_ / "Song.PNG";
  ASSERT_TRUE(WriteFileAtomically(target.string(), std::string("older picture")));
  PictureSettings png;
  png.fileType = kPicturePng;
  for (int err : {ENOSPC, EROFS}) {
    // A lambda passed as a plain function pointer can't capture, so the error number reaches it
    // through a static.
    static int failWith;
    failWith = err;
    SetFileWriteFunctionForTests([](int, const void*, unsigned long) -> long {
      errno = failWith;
      return -1;
    });
    EXPECT_FALSE(SavePagePicture(page_, target.string(), png));
    // Taken out before anything else writes: the good save at the end has to reach the disk.
    SetFileWriteFunctionForTests(nullptr);
  }
  // A folder the user may not write to. Root ignores folder permissions: the
  // save runs in a child that gave up root.
  fs::permissions(dir_, fs::perms(0555));
  // Empties the output buffers first, so the child inherits no pending text that could be printed
  // twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code 90
    // marks a child that could not give up root, 1 a save that wrongly succeeded, 2 a wrong
    // message. _exit skips TearDown, which would otherwise delete the parent's folder.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    // The child works on a copy of the parent's memory, so its messages are counted here and never
    // show in the parent's list.
    RecordingMessageSink refused;
    if (SavePagePicture(page_, target.string(), png)) ::_exit(1);
    ::_exit(refused.boxes().size() == 1 && refused.boxes()[0].text.find("Song.PNG") != std::string::npos ? 0 : 2);
  }
  // Should fork or waitpid fail, -1 stays, which does not read as a normal exit, and the check
  // below fails.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused, with one message naming the file";
  // Without write permission back, the final save could not replace the picture.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  // At least one message for each of the two write errors; stopping here also guards the index
  // below.
  ASSERT_GE(boxes.boxes().size(), 2u);
  EXPECT_NE(boxes.boxes()[0].text.find("Song.PNG"), std::string::npos);
  EXPECT_EQ(ReadAll(target), "older picture");
  // Only the older picture may be left, so a temporary file forgotten by a failed save would make
  // this 2.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
  // A good write replaces the older file whole.
  EXPECT_TRUE(SavePagePicture(page_, target.string(), png));
  EXPECT_TRUE(SamePixels(QImage(QString::fromStdString(target.string())), ReducePageColours(page_, png.resolution)));
}

TEST_F(PagePicturesTest, SaveRangeNamesPagesAfterTheSongAndAsksBeforeReplacing) {
  RecordingMessageSink boxes(IDNO);
  ASSERT_TRUE(WriteFileAtomically((dir_ / "Notes.txt").string(), std::string("mine")));
  ASSERT_TRUE(WriteFileAtomically((dir_ / "Blues003.TIF").string(), std::string("older")));
  std::vector<int> asked;
  auto pages = [&](int p) {
    asked.push_back(p);
    QImage page = page_.copy();
    // The black pixel's column is the page number, which lets the end of the test tell which page
    // each file holds.
    page.setPixel(p, 0, qRgb(0, 0, 0));  // each page its own
    return page;
  };
  PictureSettings lzw;
  lzw.fileType = kPictureTifLzw;
  // Of pages 2, 3 and 4, the existing 003 is refused, and the result counts only the two written.
  EXPECT_EQ(SavePageRange(pages, 2, 4, dir_.string(), "/songs/Blues.MID", lzw), 2);
  ASSERT_EQ(boxes.boxes().size(), 1u);  // only the existing name
  EXPECT_NE(boxes.boxes()[0].text.find("Blues003.TIF"), std::string::npos);
  EXPECT_EQ(ReadAll(dir_ / "Blues003.TIF"), "older");
  EXPECT_EQ(ReadAll(dir_ / "Notes.txt"), "mine");

  boxes.SetAnswer(IDYES);
  // Now all three names exist, two of them from the call above, and Yes replaces every one.
  EXPECT_EQ(SavePageRange(pages, 2, 4, dir_.string(), "/songs/Blues.MID", lzw), 3);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // A directory is listed in no set order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Blues002.TIF", "Blues003.TIF", "Blues004.TIF", "Notes.txt"}));
  EXPECT_EQ(RangePictureName("", 12, kPicturePng), "Untit012.PNG");
  EXPECT_EQ(RangePictureName("C:\\KF\\Rag.MID", 1000, kPictureJpg), "Rag1000.JPG");
  // Kept until here so the naming and replacing checks run without the tools.
  if (!HaveTool("tiffinfo") || !HaveTool("tifftopnm")) GTEST_SKIP() << "libtiff-tools or netpbm not installed";
  for (int p = 2; p <= 4; ++p) {
    fs::path tif = dir_ / RangePictureName("Blues.MID", p, kPictureTifLzw);
    std::string out = RunTool("tiffinfo '" + tif.string() + "'");
    EXPECT_NE(out.find("Compression Scheme: LZW"), std::string::npos) << out;
    fs::path ppm = fs::temp_directory_path() / ("kf_range_" + std::to_string(::getpid()) + ".ppm");
    Convert("tifftopnm", tif.string(), ppm.string());
    QImage back(QString::fromStdString(ppm.string()));
    // The image is already in memory. Removing the file before the assertion leaves nothing behind
    // if that one stops the test; it lies outside the fixture's folder, so TearDown would miss it.
    fs::remove(ppm);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(qRed(back.pixel(p, 0)), 0) << p;  // the page's own mark
    // Page 3 is black at column 3 and white at 4; page 4's picture under that name would fail both
    // checks.
    EXPECT_EQ(qRed(back.pixel(p + 1, 0)), 255) << p;
  }
}

}  // namespace
