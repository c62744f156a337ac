// The main window's print command: the HTML page window, the contents pane
// or the song's page bitmaps (InstallPagePrinting).
#include "mainwindow/ui/TKeyfolioPrintPages.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTextBrowser>
#include <QTimer>
#include <memory>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/BitmapPrinting.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/BitmapPrint.h"
#include "mainwindow/ui/TKeyfolioNotation.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "platform/ui/StopRequest.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/PrinterChoice.h"

namespace {

// The window's printer and job, made once with the window.
class PagePrinting : public QObject {
public:
  explicit PagePrinting(TKeyfolio& window) : QObject(&window), window_(window), songs_(window.Songs()) {}

  // Our own message boxes while a print command runs.
  struct OwnBoxes {
    OwnBoxes() { UseOwnMessageBox = true; }
    ~OwnBoxes() { UseOwnMessageBox = false; }
  };

  bool PrintHtmlWindow() {
    THTMLDlg* page = HTMLPageWindow();
    if (!page) return false;
    OwnBoxes own;
    const std::string caption = page->windowTitle().toStdString();
    if (!page->isActiveWindow() && !AskYesNo("Print  \"" + caption + "\" ?")) return false;
    if (ConfirmPrint(&SessionPrinter(), "Print: " + caption, &window_)) PrintHtmlDocument(page->Viewer()->document(), &SessionPrinter());
    return true;
  }

  void PrintButtonClick() {
    if (SongPlaying) window_.Transport().host.StopCurrentSong();
    if (PrintHtmlWindow()) return;
    if (ViewModeOf(window_) == 1) {
      OwnBoxes own;
      if (ConfirmPrint(&SessionPrinter(), "Print the Welcome/Overview Screen", &window_))
        PrintHtmlDocument(window_.ContentsPane()->document(), &SessionPrinter());
      return;
    }
    PrintSongPages();
  }

  // What the print command prints for the song: its pages, else its notation.
  PrintOutcome PrintSongPages() {
    const int song = CurrentSong;
    // Before any file is chosen, the system dialog's first file name is the song's.
    QPrinter& printer = SessionPrinter();
    if (printer.outputFileName().isEmpty() && song > 0 && size_t(song) < SongTitleTable.size())
      printer.setDocName(QString::fromStdString(ContentText(SongTitleTable[size_t(song)].Title)));
    SongBitmapSource source;
    source.record = &SongTypeOf(song);
    source.base = SongFileBaseName(song);
    source.preferredSet = UserSettings.PreferredBitmapSet;
    source.fileOf = [this, song](std::string_view suffix) { return songs_.SongFile(song, std::string(suffix)); };
    // Songs without bitmaps print their notation.
    PrintOutcome notation = PrintOutcome::Failed;
    source.printNotation = [this, &notation] {
      switch (PrintNotationWithDialog(window_)) {
        case NotationPrint::NoNotation: ShowErrorBox(LoadStringById(kStrNoBitmaps)); break;
        case NotationPrint::Printed: notation = PrintOutcome::Done; break;
        case NotationPrint::NotPrinted: break;
      }
    };
    PrintOutcome outcome = PrintSongBitmapPages(SessionPrinter(), pages_, source, &window_);
    window_.update();
    return source.record && !SongHasBitmapArchive(*source.record) ? notation : outcome;
  }

  void PrintPageWindow() {
    THTMLDlg* page = HTMLPageWindow();
    if (!page) return;
    OwnBoxes own;
    if (ConfirmPrint(&SessionPrinter(), "Print: " + page->windowTitle().toStdString(), page))
      PrintHtmlDocument(page->Viewer()->document(), &SessionPrinter());
  }

  // --print-pdf: once the song is loaded (song `song` for --play-song, else
  // the one start-up loaded), the song's print command into `pdf` with the
  // dialogs' defaults; then the window closes (exit status 1 when nothing
  // was printed).
  void AutomaticPrint(const std::string& pdf, int song, int idleChecks = 0) {
    // The song may still be on its way; one that never loads (its files
    // missing or unreadable) ends the run with a message.
    const bool loaded = !SongMidiFileName.empty() || !SongWaveFileName.empty();
    const bool waiting = SongLoading || (song > 0 && CurrentSong != song) || !loaded;
    constexpr int kIdleChecks = 150;  // 3 s without a load under way
    if (waiting && (SongLoading || idleChecks < kIdleChecks)) {
      const int idle = SongLoading ? 0 : idleChecks + 1;
      QTimer::singleShot(20, this, [this, pdf, song, idle] { AutomaticPrint(pdf, song, idle); });
      return;
    }
    if (waiting) {
      ShowErrorText(LoadStringById(kStrPrintNoSong));
      window_.SetExitStatus(1);
      window_.close();
      return;
    }
    // As the print command does, with the song stopped first.
    if (SongPlaying) {
      window_.Transport().host.StopCurrentSong();
      QTimer::singleShot(20, this, [this, pdf, song] { AutomaticPrint(pdf, song); });
      return;
    }
    SetAutomaticPrintFile(pdf);
    // Without a message log the questions are answered by their first
    // button and every box goes to stderr: nothing waits for a user.
    const bool logged = !window_.Automation().messageLog.empty();
    MessageSink shown = logged ? MessageSink() : SetMessageSink({});
    const PrintOutcome outcome = PrintSongPages();
    if (!logged) SetMessageSink(shown);
    SetAutomaticPrintFile("");
    // Said where a run can tell a job that ended at a stop request from one
    // the forced exit cut short (that one ends the program without a word).
    if (outcome == PrintOutcome::Cancelled && StopRequested() && logged) {
      QFile log(QString::fromStdString(window_.Automation().messageLog));
      if (log.open(QIODevice::Append | QIODevice::Text)) log.write("event\tprint stopped\n");
    }
    if (outcome != PrintOutcome::Done) window_.SetExitStatus(1);
    window_.close();
  }

private:
  TKeyfolio& window_;
  SongMedia& songs_;
  BitmapPagePrinter pages_;
};

}  // namespace

void InstallPagePrinting() {
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    auto part = std::make_unique<PagePrinting>(window);
    PagePrinting* printing = part.get();
    window.SetMenuHandler(MenuCommand::Print, [printing] { printing->PrintButtonClick(); });
    window.ToolbarTable().Set(ToolbarRole::Print, [printing](bool) { printing->PrintButtonClick(); });
    SetPagePrintHandler([printing] { printing->PrintPageWindow(); });
    // --print-pdf: the song's print command once start-up has finished, into
    // the file, with the dialogs' defaults; then the program closes.
    std::function<void()> finish;
    if (const std::string pdf = window.Automation().printPdf; !pdf.empty())
      finish = [printing, pdf, &window] { printing->AutomaticPrint(pdf, window.Automation().playSong); };
    window.AdoptPart(std::move(part), std::move(finish));
  });
}
