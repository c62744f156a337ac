// Printing: the two print-options dialogs and the page-bitmap print job.
//
// The job decodes each sheet's bitmaps from the archive in memory (nothing
// is written to disk, the current folder never changes), stretches them into
// the sheet through QPainter on a QPrinter, and holds one sheet's bitmaps at
// a time. The cancel box reports to the printer object; Cancel (or a stop
// asked for by a signal) ends the job at the next sheet, and a file printed to
// then keeps what it held.
#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "mainwindow/BitmapPrint.h"
#include "platform/ui/Messages.h"
#include "shared/ui/TMSGCANCEL.h"
#include "shared/ui/TXQForm.h"

class MemoryZipObj;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTextDocument;

// The page range and margins ("Print Options").
class TPrintBMPOptions : public TXQForm {
  Q_OBJECT
public:
  TPrintBMPOptions(QPrinter* printer, QWidget* owner = nullptr);
  int StartPage = 1, EndPage = 1, PageLimit = 1;
  BitmapMargins Margins;
  // OK - Print: start and end in 1..limit, then the top, bottom, left and
  // right margins in range; the first failing field keeps the dialog open.
  void accept() override;

  QLineEdit* StartPageEdit = nullptr;
  QLineEdit* EndPageEdit = nullptr;
  QLineEdit* LeftMarginEdit = nullptr;
  QLineEdit* RightMarginEdit = nullptr;
  QLineEdit* TopMarginEdit = nullptr;
  QLineEdit* BottomMarginEdit = nullptr;
  QPushButton* SetupPrinter = nullptr;
  QPushButton* OKPrint = nullptr;
  // Setup Printer... chose where it prints (the job asks no more).
  bool PrinterChosen = false;
  QPrinter& Printer() { return *printer_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  QPrinter* printer_;
};

// The confirmation with printer set-up; its caption is the caller's.
class TPrintOptions3 : public TXQForm {
  Q_OBJECT
public:
  TPrintOptions3(QPrinter* printer, const std::string& caption, QWidget* owner = nullptr);
  QPushButton* SetupPrinter = nullptr;
  QPushButton* OKPrint = nullptr;
  bool PrinterChosen = false;
  QPrinter& Printer() { return *printer_; }

private:
  QPrinter* printer_;
};

// The dialogs' printer is `printer`, or the session's when null; their Setup
// Printer... opens the system print dialog on it.
// TPrintOptions3 modally; true when closed with OK - Print and the printer
// chosen (the system print dialog follows OK unless Setup Printer... chose).
bool ConfirmPrint(QPrinter* printer, const std::string& caption, QWidget* owner);
// TPrintBMPOptions filled with start, end and the margins; on OK they are
// copied back (margins into BitmapPrintMargins), the printer is chosen as
// for ConfirmPrint, and true is returned.
bool RunBitmapPrintOptions(QPrinter* printer, int& start, int& end, int limit, QWidget* owner);

// Prints an HTML document, pages 1 to 9999 (all it has); a file printed to is
// replaced only by a whole one. False with the message shown when the job
// could not start or its file could not be written.
bool PrintHtmlDocument(QTextDocument* document, QPrinter* printer);

// One page-bitmap print job.
struct BitmapPrintJob {
  std::string base;        // the song's base name ("KD001")
  bool fullPages = false;
  int members = 0;         // members in the archive
  int start = 1, end = 1;  // sheets
  BitmapMargins margins;
};

enum class PrintOutcome { Done, Cancelled, Failed };

class BitmapPagePrinter : public QObject, public MessageTarget {
public:
  explicit BitmapPagePrinter(QObject* parent = nullptr);
  ~BitmapPagePrinter() override;

  // Prints the sheets on `printer` (begun and ended here) from the open
  // archive, with the cancel box shown while it runs (owned by `boxOwner`'s
  // window). A member that is missing or not a bitmap shows string 832 with
  // the archive's status and ends the job; the sheets printed stay printed.
  PrintOutcome Print(QPrinter& printer, MemoryZipObj& archive, const BitmapPrintJob& job);

  // Called after each printed sheet, before the window's messages are
  // dispatched (tests press the cancel box's button there).
  std::function<void(int sheet)> afterSheet;
  int SheetsPrinted() const { return printed_; }
  // The most decoded bitmaps held at once during the last job.
  int MostImagesHeld() const { return mostHeld_; }
  TMSGCANCEL* CancelBox() const { return cancelBox_.Box(); }

  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QObject* MessageObject() override { return this; }
  bool event(QEvent* e) override;

private:
  PrintCancelBox cancelBox_;
  QPrinter* printer_ = nullptr;
  bool cancelled_ = false;
  int printed_ = 0;
  int mostHeld_ = 0;
};

// What PrintSongBitmapPages needs to know of the song.
struct SongBitmapSource {
  const TSongTypeRecord* record = nullptr;
  std::string base;          // "KD001"
  int preferredSet = 1;      // PreferredBitmapSet
  // The full name of the song's file with that suffix when it exists, else "".
  std::function<std::string(std::string_view suffix)> fileOf;
  // Prints the engraved notation (a song without bitmaps); empty: string 819.
  std::function<void()> printNotation;
};
// The print command for the song's pages: the archive (string 824 asks for
// full pages), read into memory (string 820 when missing or unreadable), its
// sheets (string 821 when it has none), the options dialog, then the job.
PrintOutcome PrintSongBitmapPages(QPrinter& printer, BitmapPagePrinter& pagePrinter, const SongBitmapSource& song,
                                  QWidget* owner);
