#include "shared/ui/PrinterChoice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/StopRequest.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {

std::unique_ptr<QPrinter>& Printer() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}
std::string gAutomaticFile;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

QPrinter& SessionPrinter() {
  auto& printer = Printer();
  if (!printer) {
    // Gone with the application object, before the print plugins it uses.
    static const bool routine = (qAddPostRoutine([] { Printer().reset(); }), true);
    (void)routine;
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The quarter inch the page-bitmap margins are measured from.
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
  }
  return *printer;
}

void ResetPrinterChoice() {
  Printer().reset();
  gAutomaticFile.clear();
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
  return dialog.exec() == QDialog::Accepted;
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
  std::string pattern =
      info.absolutePath().toStdString() + "/." + info.completeBaseName().toStdString() + "-XXXXXX.pdf";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    error_ = info.absolutePath().toStdString() + ": " + ErrnoText(errno);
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
  temp_ = name.data();
  AddForcedExitFile(temp_);
  printer.setOutputFileName(QString::fromStdString(temp_));
}

PrintFileGuard::~PrintFileGuard() {
  if (temp_.empty()) return;
  if (!committed_) ::unlink(temp_.c_str());
  RemoveForcedExitFile(temp_);
  printer_.setOutputFileName(QString::fromStdString(target_));
}

bool PrintFileGuard::Commit() {
  if (!ToFile()) return true;
  if (!Ready()) return false;
  // On the disk before it replaces the old file.
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const int syncError = errno;
  if (fd >= 0) ::close(fd);
  if (!synced) {
    error_ = ErrnoText(syncError);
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
  if (!keep) return false;
  if (ended && guard.Commit()) return true;
  ShowErrorBox(LoadStringById(kStrPrintFileNotWritten) + guard.Target() + "\n" + guard.Error());
  return false;
}
