// videosoak VIDEO_FILE [LOADS] [PLAY_MS]: loads the video LOADS times (default 100)
// into one player shown in a window, plays each PLAY_MS (default 60) and closes it,
// as the main window does on song changes; prints the resident memory
// (VmRSS, MB) after every tenth load. Flat after the first loads means the
// previous song's media pipeline was released. The threads share malloc
// heaps as in the program.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVideoWidget>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/media/MediaPlayer.h"
#include "platform/media/ThreadHeaps.h"

namespace {
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double ResidentMb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  ShareThreadHeaps();
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: videosoak VIDEO_FILE [LOADS] [PLAY_MS]\n");
    return 2;
  }
  const int loads = argc > 2 ? std::atoi(argv[2]) : 100;
  const int playMs = argc > 3 ? std::atoi(argv[3]) : 60;
  QWidget window;
  window.resize(400, 300);
  MediaPlayer player;
  QVideoWidget* video = player.VideoWidget(&window);
  video->setGeometry(0, 0, 400, 300);
  window.show();
  std::printf("load  rss_mb\n0  %.1f\n", ResidentMb());
  for (int i = 1; i <= loads; ++i) {
    if (!player.Open(argv[1], 5000)) {
      std::fprintf(stderr, "load %d: %s\n", i, player.LastError().c_str());
      return 1;
    }
    player.Play();
    Wait(playMs);
    player.Stop();
    player.Close();
    Wait(10);
    if (i % 10 == 0 || i <= 3) std::printf("%d  %.1f\n", i, ResidentMb());
    std::fflush(stdout);
  }
  return 0;
}
