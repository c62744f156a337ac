// notationshot IN.mid OUT.png [--track N] [--size WxH] [--follow TICK]
//              [--pdf OUT.pdf] [--from-bar N] [--bars-per-line N]
//              [--title T] [--composer C] [--copyright C]
//              [--spacing] [--screen-bars N] [--staff-roll]
//              [--preview OUT.png [--page-size WxH] [--page N] [--bmp OUT.BMP]]
//              [--staves N] [--no-treble] [--no-bass] [--clef-split PITCH]
//              [--bar-offset N] [--no-bar-numbers] [--no-chords] [--no-notes]
//              [--clef-every-line] [--key-every-line] [--tracks T1,T2,...]
//              [--tablature [--tuning S1,S2,S3,S4,S5,S6]]
//              [--setting KEY=VALUE ...] [--lyric-font FAMILY] [--lyric-size PERCENT]
//              [--hints OUT.png] [--id-dialogs DIR] [--dialogs DIR]
//
// Reads a Standard MIDI File with the program's reader and shows its first
// track with notes (or --track N) in the notation window, then saves the
// window as a picture. --follow plays the position forward to TICK in 60 Hz
// steps of the first tempo, as following playback does; --pdf prints the
// track page by page. --spacing turns the spacing pass on (EngraverSpacing),
// --screen-bars N sets the window's bars per line (0: quarters per screen),
// --staff-roll shows the staff-roll mode; --preview opens the print preview (at WxH, on page
// N), saves a screenshot of the screen with it and, with --bmp, page N as a
// 1-bit bitmap through Save. The print options (the print options dialog's)
// apply to --pdf and --preview; --tracks prints several tracks together,
// each with the staves kept for it in the options record (both when none
// is). --setting sets a number key of the settings file (ShowVelLines=1,
// DurLineColor=1 ...); --lyric-font picks a lyric face as "Other..." does.
// --hints saves the window with every tool's hint shown under it;
// --id-dialogs saves the notation, print and preview options dialogs as
// they show with the string ids on (NUMBERS.YES); --dialogs as they show
// in English.
// A developer check of the window beside an engraving
// of the same tune.
#include <QApplication>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "notation/PagePictures.h"
#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "shared/StringTable.h"
#include <QPainter>
#include "notation/ui/TPPreviewFrm.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/MidiFileReader.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"

namespace {
int Fail(const std::string& why) {
  std::fprintf(stderr, "notationshot: %s\n", why.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: notationshot IN.mid OUT.png [--track N] [--size WxH] [--follow TICK] [--pdf F] [--from-bar N]\n");
    return 2;
  }
  int track = 0, width = 1280, height = 520, fromBar = 1, screenBars = -1;
  bool spacing = false, staffRoll = false, tablature = false;
  std::vector<int> tuning;
  std::vector<std::string> settings;
  std::string lyricFont, hints, idDialogs;
  bool withIds = true;
  int lyricSize = 0;
  int32_t follow = -1;
  std::string pdf, preview, bmp;
  int pageWidth = 0, pageHeight = 0, previewPage = 1;
  TStaffWindow::TPrintOptions print;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--track") && i + 1 < argc) track = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
    else if (!std::strcmp(argv[i], "--follow") && i + 1 < argc) follow = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--pdf") && i + 1 < argc) pdf = argv[++i];
    else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) preview = argv[++i];
    else if (!std::strcmp(argv[i], "--page-size") && i + 1 < argc)
      std::sscanf(argv[++i], "%dx%d", &pageWidth, &pageHeight);
    else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) previewPage = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--bmp") && i + 1 < argc) bmp = argv[++i];
    else if (!std::strcmp(argv[i], "--from-bar") && i + 1 < argc) fromBar = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--bars-per-line") && i + 1 < argc) print.barsPerLine = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--title") && i + 1 < argc) print.title = argv[++i];
    else if (!std::strcmp(argv[i], "--spacing")) spacing = true;
    else if (!std::strcmp(argv[i], "--staff-roll")) staffRoll = true;
    else if (!std::strcmp(argv[i], "--screen-bars") && i + 1 < argc) screenBars = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--composer") && i + 1 < argc) print.composer = argv[++i];
    else if (!std::strcmp(argv[i], "--copyright") && i + 1 < argc) print.copyright = argv[++i];
    else if (!std::strcmp(argv[i], "--staves") && i + 1 < argc) print.stavesPerPage = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-treble")) print.treble = false;
    else if (!std::strcmp(argv[i], "--no-bass")) print.bass = false;
    else if (!std::strcmp(argv[i], "--clef-split") && i + 1 < argc) print.clefSplit = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--bar-offset") && i + 1 < argc) print.barNumberOffset = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-bar-numbers")) print.barNumbers = false;
    else if (!std::strcmp(argv[i], "--no-chords")) print.chordSymbols = false;
    else if (!std::strcmp(argv[i], "--no-notes")) print.notes = false;
    else if (!std::strcmp(argv[i], "--clef-every-line")) print.clefEveryLine = true;
    else if (!std::strcmp(argv[i], "--key-every-line")) print.keyEveryLine = true;
    else if (!std::strcmp(argv[i], "--tablature")) tablature = true;
    else if (!std::strcmp(argv[i], "--tuning") && i + 1 < argc) {
      for (const char* t = argv[++i]; *t;) {
        tuning.push_back(std::atoi(t));
        while (*t && *t != ',') ++t;
        if (*t == ',') ++t;
      }
    } else if (!std::strcmp(argv[i], "--tracks") && i + 1 < argc) {
      for (const char* t = argv[++i]; *t;) {
        print.tracks.push_back(std::atoi(t));
        while (*t && *t != ',') ++t;
        if (*t == ',') ++t;
      }
    }
    else if (!std::strcmp(argv[i], "--setting") && i + 1 < argc) settings.push_back(argv[++i]);
    else if (!std::strcmp(argv[i], "--hints") && i + 1 < argc) hints = argv[++i];
    else if (!std::strcmp(argv[i], "--id-dialogs") && i + 1 < argc) idDialogs = argv[++i];
    else if (!std::strcmp(argv[i], "--dialogs") && i + 1 < argc) {
      idDialogs = argv[++i];
      withIds = false;
    }
    else if (!std::strcmp(argv[i], "--lyric-font") && i + 1 < argc) lyricFont = argv[++i];
    else if (!std::strcmp(argv[i], "--lyric-size") && i + 1 < argc) lyricSize = std::atoi(argv[++i]);
    else return Fail(std::string("unknown option ") + argv[i]);
  }
  if (!AllocateEngineBlocks()) return Fail("out of memory");
  ResetUserSettings();
  UserSettings.EngraverSpacing = spacing ? 1 : 0;
  UserSettings.ShowTablature = tablature ? 1 : 0;
  if (tuning.size() == 6)
    for (size_t s = 0; s < 6; ++s) UserSettings.GuitarTuning[s] = uint8_t(std::clamp(tuning[s], 1, 127));
  if (screenBars >= 0) UserSettings.OptionsBarsPerLine = uint8_t(std::min(screenBars, 16));
  for (const std::string& line : settings) {
    const size_t eq = line.find('=');
    bool known = false;
    for (const SettingsKey& k : SettingsKeyTable()) {
      if (eq == std::string::npos || k.kind != KeyKind::Number || line.compare(0, eq + 1, k.key) != 0) continue;
      k.set({Switches, TrackVars}, std::clamp<int32_t>(std::atoi(line.c_str() + eq + 1), k.min, k.max));
      known = true;
    }
    if (!known) return Fail("unknown setting " + line);
  }
  Options.FontSizePercent = {100, 100, 100, 100};
  Options.ScreenFontPercent = 100;
  if (!lyricFont.empty()) {
    Options.FontChoice1 = 1;
    StoreNotationRecordFont(Options, 1, QFont(QString::fromStdString(lyricFont)));
  }
  if (lyricSize > 0) Options.FontSizePercent[1] = std::clamp(lyricSize, 10, 1000);
  Switches->TempoTracking = 1;  // as the program starts
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "notationshot: %s\n", text.c_str());
    return IDOK;
  });
  std::string file = argv[1];
  if (LoadMidiFile(file) == MidiLoadResult::Refused) return Fail("the file was refused");
  if (!track)
    for (int t = 1; t <= kTrackCount && !track; ++t)
      for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Events()[n].next)
        if ((Events()[n].status & 0xF0) == 0x90 && Events()[n].Data2 > 0) {
          track = t;
          break;
        }
  if (!track) return Fail("no track has notes");
  TrackVars->CurrentTrack = track;
  for (int t : print.tracks)
    if (t >= 1 && t <= kTrackCount && !Options.TrebleStaffPrinted[size_t(t)] && !Options.BassStaffPrinted[size_t(t)])
      Options.TrebleStaffPrinted[size_t(t)] = Options.BassStaffPrinted[size_t(t)] = 1;
  PrintFromBar = fromBar;

  bool playing = false;
  int32_t position = 0;
  TStaffWindow window;
  TStaffWindow::THooks hooks;
  hooks.playing = [&playing] { return playing; };
  hooks.position = [&position] { return position; };
  window.SetHooks(hooks);
  window.resize(width, height);
  window.show();
  if (!window.SetUp()) return Fail("the window could not be set up");
  window.SetShownTrack(track);
  if (staffRoll) window.SetStandardNotation(false);
  app.processEvents();
  if (follow >= 0) {
    playing = true;
    const int32_t tempo = TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120;
    const int32_t step = std::max<int32_t>(1, TempoVars->Resolution * tempo / 60 / 60);
    for (position = 0; position <= follow; position += step) {
      window.FollowPlayback(position, true);
      app.processEvents();
    }
  }
  app.processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) return Fail("cannot write the picture");
  if (!hints.empty()) {
    // The strip, and under it each tool's hint at the tool's left edge.
    QImage shot(window.width(), 35 + 24 * 11, QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawPixmap(0, 0, window.grab(QRect(0, 0, window.width(), 35)));
    int y = 40;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (w->toolTip().isEmpty() || !w->isVisible()) continue;
      const QString text = w->toolTip();
      const QRect box = p.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
      const QRect at = box.translated(w->x() - box.left(), y - box.top());
      p.fillRect(at, QColor(255, 255, 225));
      p.setPen(Qt::black);
      p.drawRect(at);
      p.drawLine(w->x() + w->width() / 2, w->y() + w->height(), w->x() + 2, at.top());
      p.drawText(at, Qt::AlignCenter, text);
      y += 24;
    }
    p.end();
    if (!shot.save(QString::fromStdString(hints))) return Fail("cannot write " + hints);
  }
  if (!idDialogs.empty()) {
    ShowStringIds = withIds;
    LocalizeCaptions = LocalizeDialogButtons = withIds;
    TUserSettings s = UserSettings;
    TOptions o = Options;
    TStaffOptions options(s, o);
    TPrintDialogSettings printSettings{};
    TPrintOptions printOptions(printSettings);
    TPreviewOptions previewSettings{};
    TPrintPreviewOpt previewOptions(previewSettings, false);
    const std::pair<QWidget*, const char*> dialogs[] = {
        {&options, "notation-options"}, {&printOptions, "print-options"}, {&previewOptions, "preview-options"}};
    for (const auto& [d, name] : dialogs) {
      d->show();
      app.processEvents();
      // The caption is the window manager's: written over the picture's top.
      QPixmap body = d->grab();
      QImage shot(body.width(), body.height() + 24, QImage::Format_RGB32);
      shot.fill(QColor(0xD0, 0xD0, 0xE8));
      QPainter p(&shot);
      p.drawText(QRect(6, 0, body.width() - 12, 24), Qt::AlignVCenter, d->windowTitle());
      p.drawPixmap(0, 24, body);
      p.end();
      shot.save(QString::fromStdString(idDialogs + "/" + name + ".png"));
      d->hide();
    }
    ShowStringIds = LocalizeCaptions = LocalizeDialogButtons = false;
  }
  if (!preview.empty()) {
    playing = false;
    window.PrintOptions() = print;
    bool shot = false;
    QTimer::singleShot(0, [&] {
      auto* frame = qobject_cast<TPPreviewFrm*>(QApplication::activeModalWidget());
      if (!frame) return;
      if (pageWidth > 0 && pageHeight > 0) {
        // As Opt does with an entered size.
        SetPreviewPage(PreviewPageOfSize(pageWidth, pageHeight, PreviewAspectWidth, PreviewAspectHeight));
        SendMessage(&window, WM_STAFF_REPRINT, 0, 0);
        frame->ShowPage(1);
      }
      for (int n = 1; n < previewPage; ++n) frame->Button(TPPreviewFrm::kNext)->click();
      QTimer::singleShot(500, [&, frame] {
        const QImage* page = window.PreviewPrinter()->Page(frame->CurrentPage());
        std::printf("notationshot: preview of %d pages, page %d of %dx%d\n", window.PreviewPrinter()->PageCount(),
                    frame->CurrentPage(), page ? page->width() : 0, page ? page->height() : 0);
        QScreen* screen = QGuiApplication::primaryScreen();
        shot = screen && screen->grabWindow(0).save(QString::fromStdString(preview));
        if (!shot) shot = frame->grab().save(QString::fromStdString(preview));
        if (page && !bmp.empty()) {
          PictureSettings mono;
          mono.fileType = kPictureMonoBmp;
          if (!SavePagePicture(*page, bmp, mono)) shot = false;
        }
        frame->reject();
      });
    });
    if (!window.PrintToPreview(print)) return Fail("nothing to preview");
    if (!shot) return Fail("cannot write the preview picture");
  }
  if (!pdf.empty()) {
    playing = false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    if (!window.PrintNotation(printer, print)) return Fail("nothing printed");
    std::printf("notationshot: %d pages\n", window.PrintedPages());
  }
  return 0;
}
