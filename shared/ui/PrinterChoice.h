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
inline constexpr unsigned short kStrPrintNoSong = 9642;          // "No song could be loaded: nothing was printed."
inline constexpr unsigned short kStrPdfNotWhole = 9643;          // "The PDF file was not written whole."
inline constexpr unsigned short kStrPrintNotEnded = 9644;        // "The print job did not end."

// The printer every print path uses (made on first use, high resolution,
// quarter-inch margins). ResetPrinterChoice forgets the choice (tests).
// After a print to a file failed, the next call gives a fresh printer with
// the same choice: the PDF writer of a failed job writes nothing again.
QPrinter& SessionPrinter();
void ResetPrinterChoice();

// A job that prints to a file notes its temporary file in `folder` (the
// program's cache folder) while it runs; "" notes nothing.
void SetPrintNoteFolder(const std::string& folder);
// Removes the temporary files that jobs of an ended run left (the program
// was killed while printing), with their notes.
void ClearStalePrintFiles();

// True when `path` is a PDF file its writer finished: a trailer whose
// startxref points at a cross-reference table. A full disk leaves less.
bool PdfFileWhole(const std::string& path);

// Test automation: with a file named, ChoosePrinter asks nothing and chooses
// that PDF file, and ExecPrintForm answers the program's print forms with
// their OK button and the values they show. "" switches it off.
void SetAutomaticPrintFile(const std::string& pdf);
bool AutomaticPrinting();

// The system print dialog on `printer` (preset with the session's last
// choice; with no printer installed it offers a PDF file). True when the user
// chose, and the choice stays in `printer`. Until a file has been chosen the
// file offered is named after the printer's document name (the song's title).
bool ChoosePrinter(QPrinter& printer, QWidget* owner);

// A dialog larger than its screen's free area: all but its buttons go into
// a scroll area and it is sized and moved into that area, its frame
// included. A dialog that fits is left alone. ChoosePrinter does this for
// every dialog shown while the system print dialog is open.
void FitDialogOnScreen(QDialog& dialog);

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
  QPrinter& Printer() const { return printer_; }

private:
  QPrinter& printer_;
  std::string target_, temp_, note_;
  bool committed_ = false;
  std::string error_;
};

// Begins painting on the guarded printer; when the job cannot start, says so
// (string 9640 and the reason) and returns false.
bool BeginPrintJob(QPainter& painter, QPrinter& printer, PrintFileGuard& guard);
// Ends painting; a job that ended whole (`keep`) replaces the file, else the
// old file stays. A file the PDF writer could not write whole (a full disk)
// or that could not be replaced is named with the reason (string 9641) and
// the old file stays. True when the job's output was kept.
bool EndPrintJob(QPainter& painter, PrintFileGuard& guard, bool keep);
