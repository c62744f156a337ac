// Printing the notation window's track: the print options dialog, the
// refusals before it, the page job and the print through QPrinter page by
// page with the cancel box.
#include "notation/ui/TStaffWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>

#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "notation/ui/TStaffWindowParts.h"
#include "platform/ui/StopRequest.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/PrinterChoice.h"
#include "song/SongModel.h"

using namespace staff_window;

bool TStaffWindow::PrintNotation(QPrinter& printer, const TPrintOptions& options) {
  printedPages_ = 0;
  if (!setUp_) return false;
  if (Playing()) {
    ShowErrorBox(LoadStringById(kStrPlaying));
    return false;
  }
  const int dpi = printer.resolution();
  const QRect page = printer.pageLayout().paintRectPixels(dpi);
  TNotationPagePainter painter;
  const TNotationPagePainter::TPrepared prepared =
      painter.Prepare(PageJob(options), page.size(), dpi, host_.fonts);
  if (prepared == TNotationPagePainter::TPrepared::EmptyTrack) ShowErrorBox(LoadStringById(kStrEmptyTrack));
  if (prepared == TNotationPagePainter::TPrepared::NothingToPrint) ShowErrorBox(LoadStringById(kStrNothingToPrint));
  if (prepared != TNotationPagePainter::TPrepared::Ok) return false;
  printer.setDocName(QString::fromStdString(LoadStringById(kStrNotation)));
  BusyJob busy;
  const std::string where = PrinterDisplayName(printer);  // the file's name, not its temporary one
  PrintFileGuard file(printer);
  QPainter p;
  if (!BeginPrintJob(p, printer, file)) return false;

  // The cancel box; the loop also stops on our own flag (abort is not
  // guaranteed for every printer).
  cancelled_ = false;
  if (TMSGCANCEL* box = cancelBox_.Create(this)) {
    box->ShowOK = 0;
    box->setWindowTitle(QString::fromStdString(LoadStringById(kStrNotation)));
    box->SetText(LoadStringById(kStrPrinting) + " " + LoadStringById(kStrOnThe) + " " + where);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) box->ShowDuringJob();
  }
  // Cancel, or a stop asked for by a signal, ends the job at the next page;
  // a file printed to then keeps what it held.
  for (int n = 1; n <= painter.PageCount() && !cancelled_; ++n) {
    if (n > 1) printer.newPage();
    painter.PaintPage(p, n);
    printedPages_ = n;
    QCoreApplication::processEvents();
    if (StopRequested()) cancelled_ = true;
  }
  if (cancelled_) printer.abort();
  const bool kept = EndPrintJob(p, file, !cancelled_);
  cancelBox_.Finish();
  PostMessage(this, kMsgStaffRefresh);
  return kept;
}

std::string TStaffWindow::DefaultPrintTitle() const {
  std::string title = hooks_.songTitle ? hooks_.songTitle() : std::string();
  return title.empty() ? ::SongTitle : title;
}

TNotationPageJob TStaffWindow::PageJob(const TPrintOptions& options) const {
  TNotationPageJob job;
  job.track = shownTrack_;
  job.title = options.title.empty() ? DefaultPrintTitle() : options.title;
  job.composer = options.composer;
  job.style = options.style;
  job.copyright = options.copyright;
  job.fromBar = std::max<int32_t>(1, PrintFromBar);
  job.thruBar = std::max<int32_t>(1, PrintThruBar);
  job.firstBarIsLeadIn = FirstBarIsLeadIn != 0;
  job.barsPerLine = options.barsPerLine;
  job.stavesPerPage = options.stavesPerPage;
  job.printFontPercent = Options.PrintFontPercent ? Options.PrintFontPercent : 100;
  job.marginLeft = options.marginLeft;
  job.marginRight = options.marginRight;
  job.treble = options.treble;
  job.bass = options.bass;
  job.clefSplit = options.clefSplit;
  job.barNumberOffset = options.barNumberOffset;
  job.songBarNumberOffset = SongBarOffset();
  job.tablature = UserSettings.ShowTablature != 0;
  job.tabPositions = hooks_.tabPositions;
  job.barNumbers = options.barNumbers;
  job.chordSymbols = options.chordSymbols;
  job.notes = options.notes;
  job.clefEveryLine = options.clefEveryLine;
  job.keyEveryLine = options.keyEveryLine;
  if (options.tracks.size() > 1)
    for (int t : options.tracks) {
      if (t < 1 || t > int(kTrackCount) || job.tracks.size() >= size_t(kMaxPrintedTracks)) continue;
      TPrintedTrack shown{t, Options.TrebleStaffPrinted[size_t(t)] != 0, Options.BassStaffPrinted[size_t(t)] != 0,
                          Options.TablaturePrinted[size_t(t)] != 0};
      job.tracks.push_back(shown);
    }
  return job;
}

int32_t TStaffWindow::ShownTrackLastBar() const {
  TTrackView view;
  view.LoadSongTrack(shownTrack_, gatherer_.Settings);
  TBarMap bars;
  bars.LoadSong(Ppq());
  return std::max<int32_t>(1, bars.BarAt(view.LastTick()).bar);
}

bool TStaffWindow::ShownTrackHasNotes() const {
  TTrackView view;
  view.LoadSongTrack(shownTrack_, gatherer_.Settings);
  for (const TTrackEvent& ev : view.Events())
    if (ev.kind == TTrackEvent::kNoteKind) return true;
  return false;
}

// The one place the print options' "Setup Printer..." lands: the session's
// printer, which the next print starts from.
void TStaffWindow::SetupPrinter(QWidget* owner) {
  QPrinter& printer = SessionPrinter();
  if (printer.outputFileName().isEmpty()) printer.setDocName(QString::fromStdString(DefaultPrintTitle()));
  ChoosePrinter(printer, owner ? owner : this);
}

bool TStaffWindow::PrintWithChooser(const TPrintOptions& options) {
  // The session's printer: the choice made for any print holds for this one.
  QPrinter& printer = SessionPrinter();
  // Before any file is chosen, the system dialog's first file name is the song's.
  if (printer.outputFileName().isEmpty()) printer.setDocName(QString::fromStdString(DefaultPrintTitle()));
  if (hooks_.choosePrinter ? !hooks_.choosePrinter(printer) : !ChoosePrinter(printer, this)) return false;
  return PrintNotation(printer, options);
}

namespace {
// The print options dialog's settings, kept for the program run.
TPrintDialogSettings& PrintDialogSettings() {
  static TPrintDialogSettings settings;
  return settings;
}
}  // namespace

bool TStaffWindow::RefusesPrint() const {
  if (Playing()) {
    ShowErrorBox(LoadStringById(kStrPlaying));
    return true;
  }
  if (!ShownTrackHasNotes()) {
    ShowErrorBox(LoadStringById(kStrEmptyTrack));
    return true;
  }
  return false;
}

bool TStaffWindow::PrintWithOptions() {
  if (!setUp_) return false;
  // Refused before the dialog: nothing the user enters there would help.
  if (RefusesPrint()) return false;
  TPrintDialogSettings& s = PrintDialogSettings();
  s.PrintFromBar = std::max<int32_t>(1, PrintFromBar);
  // Thru left at its default reaches the song's last bar: a long song prints whole.
  s.PrintThruBar = PrintThruBar == kDefaultPrintThruBar ? std::max<int32_t>(PrintThruBar, ShownTrackLastBar())
                                                        : std::max<int32_t>(1, PrintThruBar);
  s.FirstBarIsLeadIn = FirstBarIsLeadIn != 0;
  s.PrintFontPercent = Options.PrintFontPercent ? Options.PrintFontPercent : 100;
  s.ShowTablature = UserSettings.ShowTablature != 0;
  s.ClefSplit = UserSettings.ClefSplit;
  if (!s.TitleEdited) s.SongTitle = DefaultPrintTitle();
  ::TPrintOptions dialog(s, this);
  dialog.SetupPrinter = [this](QWidget* owner) { SetupPrinter(owner); };
  const int result = ExecPrintForm(dialog, dialog.OKPrint);
  if (result != mrOk && result != ::TPrintOptions::kClosedKeepingSettings) return false;
  PrintFromBar = s.PrintFromBar;
  PrintThruBar = s.PrintThruBar;
  FirstBarIsLeadIn = s.FirstBarIsLeadIn ? 1 : 0;
  Options.PrintFontPercent = uint16_t(s.PrintFontPercent);
  printOptions_.title = s.TitleEdited ? s.SongTitle : std::string();
  printOptions_.composer = s.PrintComposer;
  printOptions_.style = s.PrintStyle;
  printOptions_.copyright = s.PrintCopyright;
  printOptions_.barsPerLine = s.PrintBarsPerLine;
  printOptions_.stavesPerPage = s.PrintStavesPerPage;
  printOptions_.marginLeft = s.PrintMarginLeft;
  printOptions_.marginRight = s.PrintMarginRight;
  printOptions_.treble = s.ShowTrebleStaff;
  printOptions_.bass = s.ShowBassStaff;
  printOptions_.clefSplit = s.ClefSplit;
  printOptions_.barNumberOffset = s.PrintBarNumberOffset;
  printOptions_.barNumbers = s.PrintBarNumbers;
  printOptions_.chordSymbols = s.PrintChordSymbols;
  printOptions_.notes = s.PrintNotes;
  printOptions_.clefEveryLine = s.PrintClefEveryLine;
  printOptions_.keyEveryLine = s.PrintKeyEveryLine;
  printOptions_.tracks = s.PrintTracks;
  // The split is the notation options' setting too: the screen follows.
  if (s.ClefSplit != UserSettings.ClefSplit) {
    UserSettings.ClefSplit = uint8_t(std::clamp(s.ClefSplit, 0, 127));
    if (hooks_.settingsChanged) hooks_.settingsChanged();
    Refresh();
  }
  if (result != mrOk) return false;
  if (s.PrintToPreview) {
    PrintToPreview(printOptions_);
    return false;
  }
  return PrintWithChooser(printOptions_);
}

