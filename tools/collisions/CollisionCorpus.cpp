/*
 * Loads a MIDI file into the program's global song model and hands each drawing of its tracks with
 * notes to a callback: a list of operations, the fonts and, on request, a picture. DrawFile
 * prepares the model once, loads the file, then moves one notation window from track to track,
 * taking screen lines before printed pages. Operations and fonts are lent by pointer, and the
 * lists are local to the walk, so a callback must copy what it wants to keep.
 */
#include "tools/collisions/CollisionCorpus.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/NotationSettings.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

namespace {

int Ppq() { return TempoVars ? std::max<int>(1, TempoVars->Resolution) : 480; }

// Goes through the track's linked events until the first note-on. One with velocity 0 is a
// note-off in MIDI and does not count.
bool HasNotes(int track) {
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Events()[n].next)
    if ((Events()[n].status & 0xF0) == 0x90 && Events()[n].Data2 > 0) return true;
  return false;
}

// Every line of the shown track, from the first: the window is moved to
// each line's start as its scroll bar would, and what it paints for the
// line is read through the paint tap.
void ScreenLines(TStaffWindow& window, int track, const TCorpusOptions& options,
                 const std::function<void(const TDrawing&)>& each) {
  TTrackView view;
  view.LoadSongTrack(track, NotationSettingsFromUser(Ppq(), TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120));
  const int32_t end = std::max<int32_t>(1, view.LastTick());
  int32_t quarter = 0, lastStart = -1;
  // Both limits guarantee an end: each pass either counts a new line or moves on by a quarter.
  for (int index = 1; index <= 4000 && quarter <= 32766;) {
    TRecordingCanvas canvas;
    // The tap is set just around the move, so the list holds what is painted during that call and
    // nothing from other repaints.
    SetPaintTap(&canvas);
    window.SetHorzPosition(quarter);
    SetPaintTap(nullptr);
    const TLineState& state = window.Line();
    if (state.ScreenFirstTick <= lastStart) {
      ++quarter;  // still the line before (a line starting inside a quarter)
      continue;
    }
    lastStart = state.ScreenFirstTick;
    TDrawing d;
    d.track = track;
    d.index = index++;
    d.ops = &canvas.ops();
    d.fonts = &window.Layer().fonts();
    if (options.pictures) d.picture = window.Backing().copy();
    each(d);
    const int32_t next = state.ScreenFirstTick + std::max(1, state.LineTicks);
    if (next > end) break;
    // Rounded up to a whole quarter: at 480 ticks a line starting at tick 1000 gives quarter 3.
    quarter = (next + Ppq() - 1) / Ppq();
  }
}

void PrintedPages(TStaffWindow& window, int track, const TCorpusOptions& options,
                  const std::function<void(const TDrawing&)>& each) {
  // As File > Print onto a PDF printer, at the given resolution.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(options.dpi);
  const int dpi = printer.resolution();
  const QSize page = printer.pageLayout().paintRectPixels(dpi).size();
  TNotationPagePainter painter;
  if (painter.Prepare(window.PageJob(window.PrintOptions()), page, dpi) != TNotationPagePainter::TPrepared::Ok) return;
  for (int n = 1; n <= painter.PageCount(); ++n) {
    // Without pictures the page is painted onto one pixel: only the list counts.
    QImage image(options.pictures ? page : QSize(1, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    TRecordingCanvas canvas;
    {
      QPainter p(&image);
      painter.PaintPage(p, n, &canvas);
    }
    TDrawing d;
    d.track = track;
    d.printed = true;
    d.index = n;
    d.ops = &canvas.ops();
    d.fonts = &painter.Fonts();
    if (options.pictures) d.picture = image;
    each(d);
  }
}

}  // namespace

bool PrepareSongModel() {
  static bool done = false, ok = false;
  if (done) return ok;
  // Set before the attempt, so a failure is remembered and later calls return false without trying
  // again.
  done = true;
  if (!AllocateEngineBlocks()) return false;
  ResetUserSettings();
  Switches->TempoTracking = 1;  // as the program starts
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  // Messages go to stderr and are answered with OK, so no dialog holds up the run.
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "collisions: %s\n", text.c_str());
    return IDOK;
  });
  ok = true;
  return ok;
}

bool DrawFile(const std::string& path, const TCorpusOptions& options, const std::function<void(const TDrawing&)>& each,
              std::string* why) {
  if (!PrepareSongModel()) {
    if (why) *why = "out of memory";
    return false;
  }
  std::string name = path;  // the reader may empty it
  if (LoadMidiFile(name) == MidiLoadResult::Refused) {
    if (why) *why = "the file was refused";
    return false;
  }
  std::vector<int> tracks;
  // Tracks count from 1, which leaves 0 free to mean all of them.
  for (int t = 1; t <= kTrackCount; ++t)
    if ((options.track == 0 || options.track == t) && HasNotes(t)) tracks.push_back(t);
  if (tracks.empty()) return true;
  TrackVars->CurrentTrack = tracks.front();
  UserSettings.ShowTablature = options.tablature ? 1 : 0;
  auto window = std::make_unique<TStaffWindow>();
  TStaffWindow::THooks hooks;
  hooks.playing = [] { return false; };
  window->SetHooks(hooks);
  window->resize(options.window);
  window->show();
  if (!window->SetUp()) {
    if (why) *why = "the notation window could not be set up";
    return false;
  }
  window->resize(options.window);
  // Lets the pending show and resize events arrive before the first line is read.
  QApplication::processEvents();
  for (int track : tracks) {
    window->SetShownTrack(track);
    // A track that the window did not take is skipped; otherwise another track's drawing would be
    // reported under its number.
    if (window->ShownTrack() != track) continue;
    if (options.screen) ScreenLines(*window, track, options, each);
    if (options.print) PrintedPages(*window, track, options, each);
  }
  return true;
}
