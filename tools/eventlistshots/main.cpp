// eventlistshots OUT_FOLDER SONG.mid: opens the event list window over a song
// with the real engine and the built-in synthesizer, and saves the screen:
//   eventlist-stopped.png   the list at the song start
//   eventlist-playing.png   following playback (position updates every 10 ms)
//   eventlist-transmit.png  a note sounded with Transmit
//   eventdialog-*.png       the event dialogs (a note, a pitch bend, the kind choice)
// It also presses Down, Home, End and a scroll-bar page while the song plays
// and reports whether anything moved, and after Transmit waits 1.5 s,
// presses Down (which silences the note) and waits again: a recording of the
// output has the song, 1.5 s of quiet, 1.5 s of the note, then quiet.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Pump.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "song/ui/TEVENT.h"
#include "song/ui/TEVENTCHOICE.h"
#include "song/ui/TEventList.h"

namespace {
bool SaveScreen(const QDir& dir, const char* name) {
  PumpMessages();
  const QString path = dir.filePath(name);
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool ok = screen->grabWindow(0).save(path);
  std::printf("%s %s (screen %dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), screen->size().width(),
              screen->size().height());
  return ok;
}

void Key(TEventList& w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w.List(), &press);
}

// Waits, calling the window's position update every 10 ms as the main window does.
void Follow(TEventList& w, int ms) {
  for (int t = 0; t < ms; t += 10) {
    WaitMsPumping(10);
    w.FollowPlayPosition();
  }
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: eventlistshots OUT_FOLDER SONG.mid\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  dir.mkpath(".");
  if (!AllocateEngineBlocks()) return 2;
  SetEngineBlockStartValues();
  RegisterEngineBlocks();
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return IDOK;
  });
  PortVars->OutputDevice[1] = 0;  // the built-in synthesizer
  if (!OpenMidiOut(1)) std::fprintf(stderr, "no output: %s\n", EngineLastError().c_str());
  PortVars->OpenOutputs = 1;
  std::string song = argv[2];
  if (LoadMidiFile(song) != MidiLoadResult::Loaded) {
    std::fprintf(stderr, "could not load %s\n", argv[2]);
    return 1;
  }
  for (int t = 1; t <= kTrackCount; ++t) TrackVars->TrackPlays[t] = TrackVars->TrackEventCount[t] > 0;
  SeekAllTracks(0);

  TEventList* w = OpenEventList(nullptr, {});
  w->move(10, 10);
  WaitMsPumping(300);
  int failures = !SaveScreen(dir, "eventlist-stopped.png");

  SendTrackSettings();
  if (!StartPlayback()) {
    std::fprintf(stderr, "playback did not start\n");
    return 1;
  }
  Follow(*w, 3000);
  failures += !SaveScreen(dir, "eventlist-playing.png");
  const int first = w->Model().Row(0).ordinal, selected = w->Model().SelectedRow();
  const int32_t before = TimeVars->PlayPosition;
  for (int key : {Qt::Key_Down, Qt::Key_Home, Qt::Key_End}) Key(*w, key);
  w->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const bool moved = w->Model().Row(0).ordinal != first || w->Model().SelectedRow() != selected ||
                     TimeVars->PlayPosition < before;
  std::printf("while playing, keys and the scroll bar %s\n", moved ? "MOVED the list" : "changed nothing");
  failures += moved;
  Follow(*w, 1000);
  std::printf("following: first row %d, selected row %d, position %d\n", w->Model().Row(0).ordinal,
              w->Model().SelectedRow(), int(TimeVars->PlayPosition));
  StopPlayback();
  WaitMsPumping(1500);  // quiet before the transmitted note

  Key(*w, Qt::Key_Home);
  for (int i = 0; i < w->Model().RowCount(); ++i)
    if (w->Model().Row(i).event && (Node(w->Model().Row(i).event).status & 0xF0) == 0x90) {
      w->Model().ClickRow(i);
      break;
    }
  std::printf("transmit: %s\n", w->Model().Row(w->Model().SelectedRow()).text.c_str());
  const TEventNode note = Node(w->Model().Row(w->Model().SelectedRow()).event);
  w->Transmit();
  WaitMsPumping(1500);
  failures += !SaveScreen(dir, "eventlist-transmit.png");
  std::printf("sounding after Transmit: %d\n", int(w->Model().Sounding()));
  Key(*w, Qt::Key_Down);
  std::printf("sounding after Down: %d\n", int(w->Model().Sounding()));
  WaitMsPumping(1500);

  // The dialogs, shown without waiting for them.
  TEVENT noteDialog(note, 1, 2);
  noteDialog.show();
  failures += !SaveScreen(dir, "eventdialog-note.png");
  noteDialog.hide();
  TEventNode bend{};
  bend.status = 0xE1;
  bend.Data2 = 64;
  TEVENT bendDialog(bend, 1, 1);
  bendDialog.show();
  failures += !SaveScreen(dir, "eventdialog-bend.png");
  bendDialog.hide();
  TEVENTCHOICE choice;
  choice.Prepare(LoadStringById(kStrEventToAdd), 0x90);
  choice.show();
  failures += !SaveScreen(dir, "eventdialog-choice.png");
  choice.hide();

  w->close();
  WaitMsPumping(100);
  StopClock();
  CloseMidiOut(1);
  UnregisterEngineBlocks();
  FreeEngineBlocks();
  return failures == 0 ? 0 : 1;
}
