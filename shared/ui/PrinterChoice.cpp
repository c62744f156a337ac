#include "shared/ui/PrinterChoice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "platform/ui/StopRequest.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {

std::unique_ptr<QPrinter>& Printer() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}
// Printers replaced after a failed job: a caller may still hold one until
// its print command returns.
std::vector<std::unique_ptr<QPrinter>>& Retired() {
  static std::vector<std::unique_ptr<QPrinter>> retired;
  return retired;
}
bool gRenew = false;
std::string gAutomaticFile;
std::string gNoteFolder;
int gNoteSerial = 0;
constexpr char kNotePrefix[] = ".keyfolio-print-";

std::string ErrnoText(int error) { return std::strerror(error); }

// While it lives, every dialog that shows is held to the screen (the system
// print dialog's own dialogs are made by it, out of our reach).
class DialogsOnScreen : public QObject {
public:
  DialogsOnScreen() { qApp->installEventFilter(this); }
  ~DialogsOnScreen() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    // Before the dialog centres itself over its owner (its showEvent).
    if (event->type() == QEvent::Show && object->isWidgetType())
      if (auto* dialog = qobject_cast<QDialog*>(object); dialog && dialog->isWindow()) FitDialogOnScreen(*dialog);
    return false;
  }
};

std::unique_ptr<QPrinter> NewPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // The quarter inch the page-bitmap margins are measured from.
  printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
  return printer;
}

// A new printer with the old one's choice (the dialog's printer or file,
// paper, margins and options).
std::unique_ptr<QPrinter> CopyPrinter(const QPrinter& old) {
  auto printer = NewPrinter();
  printer->setOutputFormat(old.outputFormat());
  if (old.outputFormat() == QPrinter::NativeFormat) printer->setPrinterName(old.printerName());
  printer->setOutputFileName(old.outputFileName());
  printer->setFullPage(old.fullPage());
  printer->setPageLayout(old.pageLayout());
  printer->setResolution(old.resolution());
  printer->setCopyCount(old.copyCount());
  printer->setCollateCopies(old.collateCopies());
  printer->setColorMode(old.colorMode());
  printer->setDuplex(old.duplex());
  printer->setPageOrder(old.pageOrder());
  printer->setPdfVersion(old.pdfVersion());
  printer->setCreator(old.creator());
  printer->setDocName(old.docName());
  return printer;
}

// Whether the process `pid` still runs (a note of a living run stays).
bool ProcessRuns(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// The reason a PDF file was not written whole: the folder's disk is full, or
// the writer stopped.
std::string NotWholeReason(const std::string& folder) {
  struct statvfs fs{};
  if (::statvfs(folder.c_str(), &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < 64 * 1024)
    return ErrnoText(ENOSPC);
  return LoadStringById(kStrPdfNotWhole);
}

}  // namespace

QPrinter& SessionPrinter() {
  auto& printer = Printer();
  if (!printer) {
    // Gone with the application object, before the print plugins it uses.
    static const bool routine = (qAddPostRoutine([] {
                                   Printer().reset();
                                   Retired().clear();
                                 }),
                                 true);
    (void)routine;
    printer = NewPrinter();
  } else if (gRenew) {
    auto fresh = CopyPrinter(*printer);
    Retired().push_back(std::move(printer));
    printer = std::move(fresh);
  }
  gRenew = false;
  return *printer;
}

void ResetPrinterChoice() {
  Printer().reset();
  Retired().clear();
  gRenew = false;
  gAutomaticFile.clear();
}

void SetPrintNoteFolder(const std::string& folder) { gNoteFolder = folder; }

void ClearStalePrintFiles() {
  namespace fs = std::filesystem;
  if (gNoteFolder.empty()) return;
  std::error_code ec;
  for (fs::directory_iterator it(gNoteFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kNotePrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + sizeof kNotePrefix - 1, nullptr, 10);
    if (pid == long(::getpid()) || ProcessRuns(pid)) continue;
    std::string temp;
    std::getline(std::ifstream(it->path()), temp);
    // Only a temporary file of ours: ".NAME-XXXXXX.pdf".
    const std::string base = fs::path(temp).filename().string();
    std::error_code st;
    if (base.size() > 12 && base[0] == '.' && base.compare(base.size() - 4, 4, ".pdf") == 0 &&
        base[base.size() - 11] == '-' && fs::is_regular_file(fs::symlink_status(temp, st)))
      fs::remove(temp, st);
    fs::remove(it->path(), st);
  }
}

bool PdfFileWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 32) return false;
  const std::streamoff tailSize = std::min<std::streamoff>(size, 1024);
  std::string tail(size_t(tailSize), '\0');
  in.seekg(size - tailSize);
  in.read(tail.data(), tailSize);
  const size_t mark = tail.rfind("startxref");
  if (mark == std::string::npos || tail.find("%%EOF", mark) == std::string::npos) return false;
  const long long xref = std::strtoll(tail.c_str() + mark + 9, nullptr, 10);
  if (xref <= 0 || xref >= size - tailSize + std::streamoff(mark)) return false;
  std::string head(4, '\0');
  in.seekg(xref);
  in.read(head.data(), 4);
  std::string start(5, '\0');
  in.seekg(0);
  in.read(start.data(), 5);
  return in && head == "xref" && start == "%PDF-";
}

void SetAutomaticPrintFile(const std::string& pdf) { gAutomaticFile = pdf; }
bool AutomaticPrinting() { return !gAutomaticFile.empty(); }

bool ChoosePrinter(QPrinter& printer, QWidget* owner) {
  if (StopRequested()) return false;
  if (AutomaticPrinting()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(gAutomaticFile));
    return true;
  }
  QPrintDialog dialog(&printer, owner);
  // Before any file is chosen, the file offered is named after the document
  // (the song), in the folder the dialog offers, on every platform.
  if (printer.outputFileName().isEmpty() && !printer.docName().trimmed().isEmpty())
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
      QString folder = file->text();
      if (folder.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) folder = QFileInfo(folder).path();
      if (folder.isEmpty()) folder = QDir::homePath();
      if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
      QString name = printer.docName().trimmed();
      name.replace(QLatin1Char('/'), QLatin1Char('-'));
      file->setText(folder + name + QStringLiteral(".pdf"));
    }
  // Its Printer Properties and any other dialog it opens stay on the screen.
  DialogsOnScreen onScreen;
  return dialog.exec() == QDialog::Accepted;
}

void FitDialogOnScreen(QDialog& dialog) {
  QScreen* screen = dialog.screen();
  if (QWidget* owner = dialog.parentWidget()) screen = owner->window()->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame the window system adds: the owner's, else a usual title bar and border.
  QMargins frame(4, 30, 4, 4);
  if (QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr) {
    const QRect outer = owner->frameGeometry(), inner = owner->geometry();
    if (outer != inner)
      frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  }
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (auto* layout = dialog.layout()) layout->activate();
  const QSize wanted = dialog.size().expandedTo(dialog.sizeHint());
  if (wanted.width() <= room.width() && wanted.height() <= room.height()) return;
  auto* layout = qobject_cast<QBoxLayout*>(dialog.layout());
  if (layout && !dialog.findChild<QScrollArea*>(QStringLiteral("FitOnScreen"), Qt::FindDirectChildrenOnly)) {
    // All but the dialog's buttons scroll; the buttons stay in view.
    auto* inside = new QWidget;
    auto* insideLayout = new QVBoxLayout(inside);
    insideLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < layout->count();) {
      QWidget* w = layout->itemAt(i)->widget();
      if (!w || qobject_cast<QDialogButtonBox*>(w)) {
        ++i;
        continue;
      }
      delete layout->takeAt(i);
      insideLayout->addWidget(w);
    }
    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("FitOnScreen"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inside);
    layout->insertWidget(0, scroll, 1);
    layout->activate();
  }
  const int bar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  dialog.resize(std::min(wanted.width() + bar, room.width()), std::min(wanted.height(), room.height()));
  // A dialog not yet placed is centred over its owner within the screen as it shows.
  if (!dialog.testAttribute(Qt::WA_Moved)) return;
  const QRect placed(dialog.pos(), dialog.size());
  dialog.move(std::clamp(placed.x(), area.left() + frame.left(), area.right() - frame.right() - placed.width() + 1),
              std::clamp(placed.y(), area.top() + frame.top(), area.bottom() - frame.bottom() - placed.height() + 1));
}

std::string PrinterDisplayName(const QPrinter& printer) {
  if (!printer.printerName().isEmpty()) return printer.printerName().toStdString();
  if (!printer.outputFileName().isEmpty()) return QFileInfo(printer.outputFileName()).fileName().toStdString();
  return "PDF";
}

int ExecPrintForm(QDialog& form, QAbstractButton* ok) {
  if (!AutomaticPrinting() || !ok) return form.exec();
  // The form fills its fields when shown; OK then checks them as for a user.
  form.setResult(QDialog::Rejected);
  form.show();
  ok->click();
  if (form.isVisible()) {
    form.hide();
    return QDialog::Rejected;
  }
  return form.result();
}

// ---------------------------------------------------------------- the file

PrintFileGuard::PrintFileGuard(QPrinter& printer) : printer_(printer) {
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
  target_ = printer.outputFileName().toStdString();
  const QFileInfo info(QString::fromStdString(target_));
  // The next start's note names the file before the file exists, so a run
  // killed at any moment leaves nothing the next start does not know of.
  if (!gNoteFolder.empty())
    note_ = gNoteFolder + "/" + kNotePrefix + std::to_string(::getpid()) + "-" + std::to_string(++gNoteSerial);
  const std::string stem = info.absolutePath().toStdString() + "/." + info.completeBaseName().toStdString() + "-";
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  int fd = -1, openError = 0;
  std::string name;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    name += ".pdf";
    if (!note_.empty()) std::ofstream(note_, std::ios::trunc) << name << "\n";
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    openError = errno;
    if (fd < 0 && openError != EEXIST) break;
  }
  if (fd < 0) {
    error_ = info.absolutePath().toStdString() + ": " + ErrnoText(openError);
    if (!note_.empty()) ::unlink(note_.c_str());
    note_.clear();
    return;
  }
  // The new file gets the old one's permissions, or the usual ones.
  struct stat old{};
  mode_t mode;
  if (::stat(target_.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  temp_ = name;
  AddForcedExitFile(temp_);
  printer.setOutputFileName(QString::fromStdString(temp_));
}

PrintFileGuard::~PrintFileGuard() {
  if (temp_.empty()) return;
  if (!committed_) ::unlink(temp_.c_str());
  RemoveForcedExitFile(temp_);
  if (!note_.empty()) ::unlink(note_.c_str());
  printer_.setOutputFileName(QString::fromStdString(target_));
}

bool PrintFileGuard::Commit() {
  if (!ToFile()) return true;
  if (!Ready()) return false;
  // On the disk before it replaces the old file.
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  int syncError = errno;
  if (fd >= 0 && ::close(fd) != 0 && synced) {
    synced = false;
    syncError = errno;
  }
  if (!synced) {
    error_ = ErrnoText(syncError);
    return false;
  }
  // The PDF writer reports no failed write: a full disk leaves a file
  // without its end, which must not replace the old one.
  if (!PdfFileWhole(temp_)) {
    error_ = NotWholeReason(QFileInfo(QString::fromStdString(temp_)).absolutePath().toStdString());
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = ErrnoText(errno);
    return false;
  }
  committed_ = true;
  return true;
}

bool BeginPrintJob(QPainter& painter, QPrinter& printer, PrintFileGuard& guard) {
  std::string reason = guard.Error();
  if (reason.empty() && painter.begin(&printer)) return true;
  if (reason.empty()) reason = guard.ToFile() ? guard.Target() : printer.printerName().toStdString();
  ShowErrorBox(LoadStringById(kStrPrintCannotStart) + (reason.empty() ? "" : "\n" + reason));
  return false;
}

bool EndPrintJob(QPainter& painter, PrintFileGuard& guard, bool keep) {
  const bool ended = !painter.isActive() || painter.end();
  // A failed or cancelled job may leave the writer unable to write again.
  if (guard.ToFile() && &guard.Printer() == Printer().get() && (!keep || !ended)) gRenew = true;
  if (!keep) return false;
  if (ended && guard.Commit()) return true;
  if (guard.ToFile() && &guard.Printer() == Printer().get()) gRenew = true;
  ShowErrorBox(LoadStringById(kStrPrintFileNotWritten) + guard.Target() + "\n" +
               (guard.Error().empty() ? LoadStringById(kStrPrintNotEnded) : guard.Error()));
  return false;
}
