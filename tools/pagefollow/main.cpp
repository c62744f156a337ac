// pagefollow DATA_FOLDER SONG OUTPUT_FOLDER [WIDTHxHEIGHT] [--ahead] [--own-size] [--wave FILE]
//
// Lays out a window the way the main window does (the new tool bar with the
// content's CONTROL= lines, the timeline with the song's overview, the page
// area with its scroll bar), then moves the position to the middle of every
// bar in turn, as playback would, running the page follower each time and
// saving the window as OUTPUT_FOLDER/WxH-barNN.png. --ahead turns the
// look-ahead half page on; --own-size shows the pages at their own size;
// --wave takes the timeline's overview from another wave (a louder copy of
// a quiet song shows more than a centre line).
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/Overview.h"
#include "audio/WaveFile.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "mainwindow/ui/TPageDisplay.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "platform/archive/MemoryZipObj.h"
#include "shared/ContentPath.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: pagefollow DATA_FOLDER SONG OUTPUT_FOLDER [WxH] [--ahead] [--own-size] [--wave FILE]\n");
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/";
  const int song = std::atoi(argv[2]);
  const QDir out(argv[3]);
  QDir().mkpath(out.path());
  int width = 1280, height = 1024;
  bool ahead = false, expanded = true;
  std::string overviewWave;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wave") == 0 && i + 1 < argc) {
      overviewWave = argv[++i];
    } else if (std::strcmp(argv[i], "--ahead") == 0) {
      ahead = true;
    } else if (std::strcmp(argv[i], "--own-size") == 0) {
      expanded = false;
    } else {
      std::sscanf(argv[i], "%dx%d", &width, &height);
    }
  }

  DefineReadOptions define;
  define.dataFolder = data;
  if (!ReadDefineFile(define)) std::fprintf(stderr, "no content definition in %s\n", data.c_str());
  char base[16];
  std::snprintf(base, sizeof base, "%s%03d", SongFilePrefix.c_str(), song);
  auto file = [&](const char* suffix) {
    const auto found = FindContentFile(data, std::string(base) + suffix);
    return found ? found->string() : std::string();
  };
  if (!ReadBarArrayFile(file(".BRY"), false)) std::fprintf(stderr, "song %d has no bar array\n", song);
  ReadButtonFile(file(".ZBC"));
  MemoryZipObj archive;
  const bool pages = archive.LoadIntoMemory(file("B.ZIP")) > 0;

  QMainWindow window;
  window.setWindowTitle(QString("%1 %2").arg(QString::fromStdString(ProgramTitle)).arg(base));
  window.setStyleSheet("QMainWindow { background: black; }");
  ToolbarCommandTable commands;
  auto* toolbar = new TNewToolBar(&commands, &window);
  toolbar->ApplyPlacements(ControlPlacements);
  window.addToolBar(toolbar);
  auto* central = new QWidget;
  auto* timeline = new TTimelinePanel(central);
  auto* area = new QWidget(central);
  TPageDisplay pagesShown(area);
  window.setCentralWidget(central);
  window.resize(width, height);
  window.show();
  Settle();

  int64_t lengthMs = 0;
  TWaveFileInfo wave;
  std::string error;
  OverviewBytes columns{};
  if (overviewWave.empty()) overviewWave = file(".WAV");
  if (ReadWaveFileInfo(overviewWave, &wave, &error) && wave.rate > 0 && wave.BlockBytes() > 0 &&
      BuildOverviewColumns(overviewWave, columns, {}, &error) == OverviewResult::Built) {
    lengthMs = wave.dataSize / wave.BlockBytes() * 1000 / wave.rate;
    timeline->SetOverview(columns);
  } else {
    std::fprintf(stderr, "no overview: %s\n", error.c_str());
  }
  timeline->SetSongLength(lengthMs);
  timeline->setGeometry((central->width() - timeline->sizeHint().width()) / 2, 0, timeline->sizeHint().width(), 40);
  area->setGeometry(0, 40, central->width(), central->height() - 40);

  PageDisplayGeometry geometry;
  geometry.clientWidth = central->width();
  geometry.clientHeight = central->height() + toolbar->height();
  geometry.toolbarHeight = toolbar->height() + 40;
  geometry.screenWidth = width;
  geometry.screenHeight = height;
  geometry.scrollBarWidth = pagesShown.ScrollBar()->sizeHint().width();
  geometry.expanded = expanded;
  pagesShown.Relayout(geometry);
  pagesShown.SongLoaded(pages ? &archive : nullptr, SongFilePrefix, song);
  TPageView* view = pagesShown.View();
  if (BarCount > 0) timeline->SetMarks(1, kTimelineColumns);

  FollowInputs follow;
  follow.songPlaying = true;
  follow.enginePlays = true;
  follow.scrollAhead = ahead;
  follow.archiveLoaded = pages;
  int failures = 0;
  const int steps = std::max<int>(BarCount, 1);
  for (int bar = 1; bar <= steps; ++bar) {
    int64_t sample = 0;
    if (BarCount > 0) {
      const int64_t start = BarArray[static_cast<size_t>(bar - 1)].SamplePosition;
      const int64_t end = bar < BarCount ? BarArray[static_cast<size_t>(bar)].SamplePosition : start + 44100;
      sample = (start + end) / 2;
    }
    follow.samplePosition = sample;
    view->Follow(follow);
    timeline->UpdatePositionLine(sample * 1000 / 44100);
    Settle();
    const QString name = out.filePath(QString("%1x%2-bar%3.png").arg(width).arg(height).arg(bar, 2, 10, QChar('0')));
    const bool ok = window.grab().save(name);
    failures += ok ? 0 : 1;
    std::printf("%s %s: bar %d page %d, %d hot spots, position line x %d\n", ok ? "wrote" : "FAILED",
                qPrintable(name), view->State().currentBar, view->State().shownPage + 1, view->VisibleHotSpots(),
                timeline->State().positionLineX);
  }
  return failures == 0 ? 0 : 1;
}
