/*
 * Turns an archive of page bitmaps into sheets on a printer, and prints HTML documents under the
 * same file guard. PrintSongBitmapPages drives the bitmap path: it picks and loads the archive,
 * counts its sheets, lets the options dialog set range and margins, and hands a filled job to
 * BitmapPagePrinter::Print. Values typed into that dialog reach the caller only after OK and a
 * chosen printer. The margins carry over from job to job in BitmapPrintMargins. Both print paths
 * finish in EndPrintJob, whose last argument says whether the output is to be kept.
 */
#include "mainwindow/ui/BitmapPrinting.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/archive/MemoryZipObj.h"
#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "platform/ui/StopRequest.h"
#include "shared/ui/PrinterChoice.h"
#include "shared/ui/UiHelpers.h"
#include "content/SongLibrary.h"

namespace {

QString S(int id) { return QString::fromStdString(LoadStringById(uint16_t(id))); }

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus; with
  // this off, Enter goes to the button marked as default, OKPrint.
  b->setAutoDefault(false);
  return b;
}


}  // namespace

// ---------------------------------------------------------------- dialogs

TPrintBMPOptions::TPrintBMPOptions(QPrinter* printer, QWidget* owner)
    : TXQForm(owner), printer_(printer ? printer : &SessionPrinter()) {
  setObjectName("TPrintBMPOptions");
  setWindowTitle(S(419));
  auto* grid = new QGridLayout;
  // Builds one grid line and returns its edit for the member to keep. The margin rows also get
  // string 422 in the third column; the buddy lets the label's shortcut key move the focus to the
  // edit.
  auto row = [&](int r, int label, const char* name, bool inches) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaximumWidth(80);
    auto* text = new QLabel(S(label), this);
    text->setBuddy(edit);
    grid->addWidget(text, r, 0);
    grid->addWidget(edit, r, 1);
    if (inches) grid->addWidget(new QLabel(S(422), this), r, 2);
    return edit;
  };
  StartPageEdit = row(0, 928, "StartPageEdit", false);
  EndPageEdit = row(1, 929, "EndPageEdit", false);
  LeftMarginEdit = row(2, 930, "LeftMarginEdit", true);
  RightMarginEdit = row(3, 931, "RightMarginEdit", true);
  TopMarginEdit = row(4, 932, "TopMarginEdit", true);
  BottomMarginEdit = row(5, 933, "BottomMarginEdit", true);
  SetupPrinter = Button(S(407), "SetupPrinter", this);
  OKPrint = Button(S(417), "OKPrint", this);
  OKPrint->setDefault(true);
  auto* cancel = Button(S(271), "Cancel", this);
  auto* help = Button(QStringLiteral("Help"), "Help", this);
  // Help and F1: help page 010.
  SetHelpContext(10);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
  // PrinterChosen stands second so that ChoosePrinter runs on every click; the other way round,
  // short-circuiting would keep the print dialog shut once a printer was chosen. Cancelling a
  // later choice leaves an earlier one standing.
  connect(SetupPrinter, &QPushButton::clicked, this, [this] { PrinterChosen = ChoosePrinter(*printer_, this) || PrinterChosen; });
  connect(OKPrint, &QPushButton::clicked, this, &TPrintBMPOptions::accept);
  connect(cancel, &QPushButton::clicked, this, &TPrintBMPOptions::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SetupPrinter);
  buttons->addStretch();
  buttons->addWidget(OKPrint);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

// The edits are filled here and not in the constructor because the caller sets the page range and
// margins after construction. Each show event writes the members over whatever the edits hold.
void TPrintBMPOptions::showEvent(QShowEvent* event) {
  StartPageEdit->setText(QString::number(StartPage));
  EndPageEdit->setText(QString::number(EndPage));
  LeftMarginEdit->setText(QString::number(Margins.left));
  RightMarginEdit->setText(QString::number(Margins.right));
  TopMarginEdit->setText(QString::number(Margins.top));
  BottomMarginEdit->setText(QString::number(Margins.bottom));
  TXQForm::showEvent(event);
}

// Collects the checked values in locals and stores them only after all six have passed, so a bad
// field leaves the members as they were.
void TPrintBMPOptions::accept() {
  int status = 0;
  const int64_t start = ValidateIntegerEdit(StartPageEdit, 1, PageLimit, StartPage, status);
  if (status != kEntryOk) return;
  const int64_t end = ValidateIntegerEdit(EndPageEdit, 1, PageLimit, EndPage, status);
  if (status != kEntryOk) return;
  BitmapMargins m = Margins;
  // The pointers lead into the local copy m, not into Margins. The order of the pairs decides
  // which bad margin is reported first; it differs from the order of the rows on the form.
  for (auto [edit, value] : {std::pair{TopMarginEdit, &m.top}, std::pair{BottomMarginEdit, &m.bottom},
                             std::pair{LeftMarginEdit, &m.left}, std::pair{RightMarginEdit, &m.right}}) {
    *value = ValidateFloatEdit(edit, status, *value, kMinMarginInches, kMaxMarginInches);
    if (status != kEntryOk) return;
  }
  StartPage = int(start);
  EndPage = int(end);
  Margins = m;
  // Callers compare the dialog's result with mrOk, so the form closes with that value.
  done(mrOk);
}

TPrintOptions3::TPrintOptions3(QPrinter* printer, const std::string& caption, QWidget* owner)
    : TXQForm(owner), printer_(printer ? printer : &SessionPrinter()) {
  setObjectName("TPrintOptions3");
  setWindowTitle(QString::fromStdString(caption));
  SetupPrinter = Button(S(407), "SetupPrinter", this);
  OKPrint = Button(S(417), "OKPrint", this);
  OKPrint->setDefault(true);
  auto* cancel = Button(S(271), "Cancel", this);
  connect(SetupPrinter, &QPushButton::clicked, this, [this] { PrinterChosen = ChoosePrinter(*printer_, this) || PrinterChosen; });
  connect(OKPrint, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, &TPrintOptions3::reject);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(SetupPrinter);
  layout->addStretch();
  layout->addWidget(OKPrint);
  layout->addWidget(cancel);
}

bool ConfirmPrint(QPrinter* printer, const std::string& caption, QWidget* owner) {
  TPrintOptions3 dialog(printer, caption, owner);
  if (ExecPrintForm(dialog, dialog.OKPrint) != mrOk) return false;
  // Where it prints: asked here unless Setup Printer... just chose it.
  return dialog.PrinterChosen || ChoosePrinter(dialog.Printer(), owner);
}

// The fields must be set before ExecPrintForm, as showing the form copies them into the edits.
// start, end and BitmapPrintMargins are written last, so cancelling either this form or the system
// print dialog leaves them unchanged.
bool RunBitmapPrintOptions(QPrinter* printer, int& start, int& end, int limit, QWidget* owner) {
  TPrintBMPOptions dialog(printer, owner);
  dialog.StartPage = start;
  dialog.EndPage = end;
  dialog.PageLimit = limit;
  dialog.Margins = BitmapPrintMargins;
  if (ExecPrintForm(dialog, dialog.OKPrint) != mrOk) return false;
  if (!dialog.PrinterChosen && !ChoosePrinter(dialog.Printer(), owner)) return false;
  start = dialog.StartPage;
  end = dialog.EndPage;
  BitmapPrintMargins = dialog.Margins;
  return true;
}

bool PrintHtmlDocument(QTextDocument* document, QPrinter* printer) {
  if (!document || !printer) return false;
  BusyJob busy;
  // QPrinter keeps a range set earlier, and QTextDocument::print would then leave out the pages
  // outside it.
  printer->setFromTo(0, 0);  // every page the document has
  // The PDF's title: the page's own, else the program's.
  const QString title = document->metaInformation(QTextDocument::DocumentTitle);
  printer->setDocName(title.isEmpty() ? QString::fromStdString(MessageBoxTitle()) : title);
  PrintFileGuard guard(*printer);
  // Never begun; it only fills EndPrintJob's painter parameter, which the bitmap job uses for its
  // real painter.
  QPainter none;
  if (!guard.Ready() || !printer->isValid()) {
    ShowErrorBox(LoadStringById(kStrPrintCannotStart) + "\n" + (guard.Ready() ? guard.Target() : guard.Error()));
    return false;
  }
  // The document prints through a painter of its own and reports nothing;
  // the printer's state and the file tell.
  document->print(printer);
  if (printer->printerState() == QPrinter::Error) {
    ShowErrorBox(LoadStringById(kStrPrintCannotStart) + "\n" + guard.Target());
    return EndPrintJob(none, guard, false);
  }
  // A file is checked whole before it replaces the old one.
  return EndPrintJob(none, guard, true);
}

// ---------------------------------------------------------------- the job

BitmapPagePrinter::BitmapPagePrinter(QObject* parent) : QObject(parent) {}
BitmapPagePrinter::~BitmapPagePrinter() = default;

// Only a cancel message that the cancel box accepts sets the flag, which Print reads between
// sheets. The result is 0 for every message.
intptr_t BitmapPagePrinter::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The job ends at the next sheet: a printer cannot always abort a job
  // that has begun, so the loop's own flag decides.
  if (msg == WM_CANCELPRINT && cancelBox_.HandleCancelPrint(wParam, lParam)) cancelled_ = true;
  return 0;
}

// Posted messages arrive as Qt events; those DeliverPostedMessage does not take go on to QObject.
bool BitmapPagePrinter::event(QEvent* e) { return DeliverPostedMessage(this, e) || QObject::event(e); }

PrintOutcome BitmapPagePrinter::Print(QPrinter& printer, MemoryZipObj& archive, const BitmapPrintJob& job) {
  // One object can run several jobs, so the last job's flag and counts are reset first; the counts
  // stay readable after Print returns.
  cancelled_ = false;
  printed_ = 0;
  mostHeld_ = 0;
  printer_ = &printer;
  printer.setDocName(S(kStrPrintJob));
  if (TMSGCANCEL* box = cancelBox_.Create(this)) {
    box->ShowOK = 0;
    box->setWindowTitle(S(kStrPrintJob));
    box->SetText(LoadStringById(kStrPrinting) + " " + LoadStringById(kStrOnThe) + " " + PrinterDisplayName(printer));
    box->ShowDuringJob();
  }
  PrintOutcome outcome = PrintOutcome::Done;
  BusyJob busy;
  PrintFileGuard guard(printer);
  QPainter painter;
  // Leaving here skips the common ending below, so the cancel box has to be finished on this path
  // too.
  if (!BeginPrintJob(painter, printer, guard)) {
    cancelBox_.Finish();
    printer_ = nullptr;
    return PrintOutcome::Failed;
  }
  // Both ends are included: start 2 and end 4 print sheets 2, 3 and 4, and printed_ ends at 3. All
  // bitmaps of a sheet are decoded before any is drawn, so a bad member never leaves a half-drawn
  // sheet.
  for (int sheet = job.start; sheet <= job.end; ++sheet) {
    // Only this sheet's bitmaps are held; each is decoded from the archive's bytes.
    std::vector<std::pair<QImage, int>> images;
    bool failed = false;
    for (const SheetImage& member : SheetImages(job.base, sheet, job.members, job.fullPages)) {
      QImage image;
      const bool extracted = archive.ExtractToMemory(member.member) != 0;
      if (!extracted || !image.loadFromData(archive.Data(), int(archive.Size()), "BMP")) {
        failed = true;
        break;
      }
      // The decoded QImage has its own pixels, so the member's bytes can go before the next one is
      // extracted. This must stay after loadFromData, which reads those bytes.
      archive.FreeExtracted();
      images.emplace_back(std::move(image), member.mode);
      mostHeld_ = std::max(mostHeld_, int(images.size()));
    }
    // The break above leaves only the member loop; the flag carries the failure out to end the
    // sheet loop.
    if (failed) {
      ShowErrorText(LoadStringById(kStrUnzipError) + " " + std::to_string(UnzipError) + " " +
                    ArchiveStatusText(archive));
      outcome = PrintOutcome::Failed;
      break;
    }
    // The begun painter already stands on the first page, so three sheets need two calls. Calling
    // it before a sheet, and only once its bitmaps are decoded, avoids an empty page at the end.
    if (printed_ > 0) printer.newPage();
    for (const auto& [image, mode] : images) {
      const PrintRect r = BitmapTargetRect(mode, printer.width(), printer.height(), printer.logicalDpiX(),
                                           printer.logicalDpiY(), job.margins);
      // A rectangle without area is not drawn, yet the sheet still counts in printed_.
      if (r.width > 0 && r.height > 0) painter.drawImage(QRect(r.left, r.top, r.width, r.height), image);
    }
    ++printed_;
    images.clear();
    if (afterSheet) afterSheet(sheet);
    // The cancel box's Cancel arrives here; a stop asked for by a signal ends the job too.
    QCoreApplication::processEvents();
    // Tested after the sheet is drawn and counted: with sheets 1 to 3 and a cancel during sheet 2,
    // printed_ is 2, sheet 3 is never decoded and the outcome is Cancelled.
    if (cancelled_ || StopRequested()) {
      outcome = PrintOutcome::Cancelled;
      break;
    }
  }
  // A cancelled job is aborted: a file printed to keeps what it held. The
  // sheets before a bad member were printed whole and stay.
  if (printed_ == 0 || outcome == PrintOutcome::Cancelled) printer.abort();
  // A file the writer could not finish (a full disk) is a failed job: the old file stays.
  const bool kept = EndPrintJob(painter, guard, printed_ > 0 && outcome != PrintOutcome::Cancelled);
  // Only Done is changed. A cancelled job asked for its output not to be kept, so it must stay
  // Cancelled.
  if (outcome == PrintOutcome::Done && !kept) outcome = PrintOutcome::Failed;
  cancelBox_.Finish();
  printer_ = nullptr;
  return outcome;
}

PrintOutcome PrintSongBitmapPages(QPrinter& printer, BitmapPagePrinter& pagePrinter, const SongBitmapSource& song,
                                  QWidget* owner) {
  // Failed here says only that no bitmap job ran; printNotation may have been called instead.
  if (!song.record || !SongHasBitmapArchive(*song.record)) {
    if (song.printNotation)
      song.printNotation();
    else
      ShowErrorBox(LoadStringById(kStrNoBitmaps));
    return PrintOutcome::Failed;
  }
  const BitmapArchiveChoice choice = FindSongBitmapArchive(
      *song.record, song.preferredSet, true, song.fileOf, [] { return AskYesNo(LoadStringById(kStrUseFullPages)); });
  MemoryZipObj archive;
  if (choice.path.empty() || archive.LoadIntoMemory(choice.path) == 0) {
    ShowErrorBox(LoadStringById(kStrZipReadError));
    return PrintOutcome::Failed;
  }
  const int members = archive.CountEntries();
  const int sheets = SheetCount(members, choice.fullPages);
  if (sheets == 0) {
    ShowErrorBox(LoadStringById(kStrZipEmpty));
    return PrintOutcome::Failed;
  }
  // The range starts as the whole archive: with 6 sheets the dialog opens on 1 to 6 and takes
  // numbers within those limits.
  int start = 1, end = sheets;
  if (!RunBitmapPrintOptions(&printer, start, end, sheets, owner)) return PrintOutcome::Cancelled;
  BitmapPrintJob job;
  job.base = song.base;
  // These must be the same flag and member count that SheetCount was given, because Print passes
  // them to SheetImages and the chosen range counts in those sheets.
  job.fullPages = choice.fullPages;
  job.members = members;
  job.start = start;
  job.end = end;
  // Read only after the dialog, which has just stored the accepted margins there.
  job.margins = BitmapPrintMargins;
  return pagePrinter.Print(printer, archive, job);
}
