// Save Range of a 20-page preview as PNG (goal: under two seconds), and one
// page in each of the heavier formats.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>

#include "notation/PagePictures.h"

namespace fs = std::filesystem;

namespace {

// Draws six staves of five lines and 40 short marks. The page number shifts the marks so that
// neighbouring pages differ: mark 0 lies at y = 64 + 1 % 9 * 3 = 67 on page 1 and at 70 on page 2.
// The pattern repeats after nine pages.
QImage Page(int n) {
  QImage page(486, 648, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (int staff = 0; staff < 6; ++staff)
    for (int line = 0; line < 5; ++line)
      for (int x = 20; x < 466; ++x) page.setPixel(x, 60 + staff * 90 + line * 8, qRgb(0, 0, 0));
  for (int k = 0; k < 40; ++k)
    for (int d = 0; d < 6; ++d) page.setPixel(30 + k * 11 + d, 64 + (k + n) % 9 * 3, qRgb(0, 0, 0));
  return page;
}

void BM_SaveRange20Png(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("kf_bench_pictures_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The pages are drawn ahead of the loop, so the callback only hands out a QImage that shares its
  // pixels.
  std::vector<QImage> pages;
  for (int p = 1; p <= 20; ++p) pages.push_back(Page(p));
  PictureSettings png;
  png.fileType = kPicturePng;
  for (auto _ : state) {
    // Each save starts with an empty folder; the removal is part of the measured time.
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    int n = SavePageRange([&](int p) { return pages[size_t(p - 1)]; }, 1, 20, dir.string(), "Bench.MID", png);
    benchmark::DoNotOptimize(n);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveRange20Png)->Unit(benchmark::kMillisecond);

void BM_EncodeOnePage(benchmark::State& state) {
  QImage page = Page(1);
  PictureSettings s;
  // The argument is one of the kPicture constants registered below, one run for each format.
  s.fileType = uint8_t(state.range(0));
  std::string out, error;
  for (auto _ : state) {
    EncodePagePicture(page, s, out, error);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EncodeOnePage)
    ->Arg(kPictureMonoBmp)->Arg(kPictureJpg)->Arg(kPicturePcx)->Arg(kPicturePngInterlaced)
    ->Arg(kPictureTifCcitt)->Arg(kPictureTifLzw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
