// The session's printer and the safe start and end of a print job.
//
// Every print path prints on one printer object, so the user's choice in the
// system print dialog (a printer, or a PDF file, its paper and options) holds
// for the rest of the session. A job that prints to a file writes a temporary
// file beside it and renames it over the old one only when the job has ended
// whole: a cancelled or interrupted job leaves the old file as it was.
#pragma once
#include <string>

class QAbstractButton;
class QDialog;
class QPainter;
class QPrinter;
class QWidget;

inline constexpr unsigned short kStrPrintCannotStart = 9640;  // "The print job could not start."
inline constexpr unsigned short kStrPrintFileNotWritten = 9641;  // "The printed file could not be written: "

// The printer every print path uses (made on first use, high resolution,
// quarter-inch margins). ResetPrinterChoice forgets the choice (tests).
QPrinter& SessionPrinter();
void ResetPrinterChoice();

// Test automation: with a file named, ChoosePrinter asks nothing and chooses
// that PDF file, and ExecPrintForm answers the program's print forms with
// their OK button and the values they show. "" switches it off.
void SetAutomaticPrintFile(const std::string& pdf);
bool AutomaticPrinting();

// The system print dialog on `printer` (preset with the session's last
// choice; with no printer installed it offers a PDF file). True when the user
// chose, and the choice stays in `printer`.
bool ChoosePrinter(QPrinter& printer, QWidget* owner);

// The printer's name for the cancel box: the printer's, or the file's name
// for a print to a file.
std::string PrinterDisplayName(const QPrinter& printer);

// Runs a print form modally, or under automation presses `ok` on it.
// Returns the form's result.
int ExecPrintForm(QDialog& form, QAbstractButton* ok);

// The output of one job on `printer`: a printer, or a file written through a
// temporary file in the file's folder.
class PrintFileGuard {
public:
  explicit PrintFileGuard(QPrinter& printer);
  // Removes the temporary file unless committed, and names the real file in
  // the printer again.
  ~PrintFileGuard();
  PrintFileGuard(const PrintFileGuard&) = delete;
  PrintFileGuard& operator=(const PrintFileGuard&) = delete;

  bool ToFile() const { return !target_.empty(); }
  // False when the temporary file could not be made; Error() says why.
  bool Ready() const { return error_.empty(); }
  // Renames the finished temporary file over the file; false with Error().
  bool Commit();
  const std::string& Error() const { return error_; }
  const std::string& Target() const { return target_; }

private:
  QPrinter& printer_;
  std::string target_, temp_;
  bool committed_ = false;
  std::string error_;
};

// Begins painting on the guarded printer; when the job cannot start, says so
// (string 9640 and the reason) and returns false.
bool BeginPrintJob(QPainter& painter, QPrinter& printer, PrintFileGuard& guard);
// Ends painting; a job that ended whole (`keep`) replaces the file, else the
// old file stays. A file that could not be replaced is named (string 9641).
// True when the job's output was kept.
bool EndPrintJob(QPainter& painter, PrintFileGuard& guard, bool keep);
