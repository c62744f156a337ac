#include "audio/ui/MediaClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVideoWidget>

QWidget* MediaClipPlayer::VideoWidget(QWidget* parent) {
  QWidget* w = player_.VideoWidget(parent);
  // The picture's size is known once a frame reached the widget: play
  // silently for a moment (at most 1.5 s) and go back to the start.
  if (w && player_.VideoWidth() <= 0) {
    QElapsedTimer t;
    t.start();
    player_.Play();
    while (player_.VideoWidth() <= 0 && t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    player_.Stop();
    player_.SetPositionMs(0);
  }
  return w;
}

std::unique_ptr<ClipPlayer> MakeDefaultClipPlayer(const std::string& upperExtension) {
  if (auto midi = MakeMidiClipPlayer(upperExtension)) return midi;
  return std::make_unique<MediaClipPlayer>();
}
