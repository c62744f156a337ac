// Printing page bitmaps and filling the bar editor.
//
// PrintFortyScreenPages: 40 screen pages (20 sheets) of 632 x 400 bitmaps
// from an archive held in memory to a PDF through QPrinter. Goal: a few
// seconds; the counter "sheet_images" is the most decoded bitmaps held at
// once (goal: 2, one sheet), "rss_growth_mb" what the job added to the peak.
// FillBarEditor: the bar editor's grid filled with 1310 rows. Goal: < 100 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>

#include "content/BarArray.h"
#include "content/ui/TBarEditWindow.h"
#include "mainwindow/ui/BitmapPrinting.h"
#include "platform/archive/MemoryZipObj.h"
#include "shared/MessageBox.h"

namespace {
namespace fs = std::filesystem;

fs::path Folder() {
  static fs::path dir = fs::temp_directory_path() / ("kf-print-bench-" + std::to_string(getpid()));
  return dir;
}

// Built once, on the first call. The loose bitmaps are deleted after zipping, so only the archive
// stays in the folder until main removes it.
const std::string& Archive() {
  static std::string path = [] {
    fs::create_directories(Folder() / "src");
    for (int i = 1; i <= 40; ++i) {
      QImage image(632, 400, QImage::Format_Indexed8);
      // In an indexed image setPixel takes a palette index, not a colour. The grey ramp makes
      // index 0 black and 255 white, as the pixel loop below uses them.
      image.setColorCount(256);
      for (int c = 0; c < 256; ++c) image.setColor(c, qRgb(c, c, c));
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 632; ++x) image.setPixel(x, y, (y % 40 < 2 || (x * 7 + y * i) % 97 == 0) ? 0 : 255);
      char name[32];
      std::snprintf(name, sizeof name, "BENCH%03d.BMP", i);
      image.save(QString::fromStdString((Folder() / "src" / name).string()), "BMP");
    }
    std::string zip = (Folder() / "BENCHB.ZIP").string();
    std::system(("cd '" + (Folder() / "src").string() + "' && zip -q -X '" + zip + "' *.BMP").c_str());
    fs::remove_all(Folder() / "src");
    return zip;
  }();
  return path;
}

// The peak resident size, in kilobytes on Linux. It never falls during a process, so a difference
// of two readings shows only growth beyond the earlier peak, and is 0 if the job stayed below it.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void PrintFortyScreenPages(benchmark::State& state) {
  MemoryZipObj archive;
  if (archive.LoadIntoMemory(Archive()) == 0) {
    state.SkipWithError("no archive");
    return;
  }
  BitmapPagePrinter pages;
  // Read after the archive was built and loaded, so their memory is not counted as the job's
  // growth.
  long before = PeakKb();
  for (auto _ : state) {
    // A new printer for each iteration starts a new PDF under the same name, so the size read at
    // the end is that of one job.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((Folder() / "bench.pdf").string()));
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    BitmapPrintJob job{"BENCH", false, 40, 1, 20, {}};
    // Two screen pages go on a sheet, so 40 pages must give 20 sheets; any other count is reported
    // as a failure.
    if (pages.Print(printer, archive, job) != PrintOutcome::Done || pages.SheetsPrinted() != 20)
      state.SkipWithError("print failed");
  }
  state.counters["sheet_images"] = pages.MostImagesHeld();
  state.counters["rss_growth_mb"] = double(PeakKb() - before) / 1024.0;
  state.counters["pdf_mb"] = double(fs::file_size(Folder() / "bench.pdf")) / 1e6;
}
BENCHMARK(PrintFortyScreenPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void FillBarEditor(benchmark::State& state) {
  ResizeBarArray(kMaxBars);
  for (int i = 0; i < kMaxBars; ++i) {
    // The last position is 1309 * 88200 = 115453800, which still fits in 32 bits.
    BarArray[size_t(i)].SamplePosition = i * 88200;
    BarArray[size_t(i)].Text = "Bar " + std::to_string(i + 1);
  }
  // The window is built once outside the loop, so the time is that of FillGrid alone, refilling
  // the same grid.
  TBarEditWindow window({}, nullptr);
  for (auto _ : state) window.FillGrid();
  state.counters["rows"] = kMaxBars;
}
BENCHMARK(FillBarEditor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when the QApplication is constructed, so this has to come first. The
  // benchmark then runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Messages go to stderr and are answered with 1 at once, so no box can halt the run waiting for
  // a click.
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    return 1;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(Folder());
  return 0;
}
