// The main window's print command: the HTML page window, the contents pane
// or the song's page bitmaps (InstallPagePrinting).
#include "mainwindow/ui/TKeyfolioPrintPages.h"

#include <QApplication>
#include <QPrinter>
#include <QTextBrowser>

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
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

namespace {

// The window's printer and job, made once with the window.
class PagePrinting : public QObject {
public:
  explicit PagePrinting(TKeyfolio& window) : QObject(&window), window_(window), songs_(window.Songs()) {
    printer_.setPageMargins(QMarginsF(kPrinterBorderInches, kPrinterBorderInches, kPrinterBorderInches,
                                      kPrinterBorderInches),
                            QPageLayout::Inch);
  }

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
    if (ConfirmPrint(&printer_, "Print: " + caption, &window_)) PrintHtmlDocument(page->Viewer()->document(), &printer_);
    return true;
  }

  void PrintButtonClick() {
    if (SongPlaying) window_.Transport().host.StopCurrentSong();
    if (PrintHtmlWindow()) return;
    if (ViewModeOf(window_) == 1) {
      OwnBoxes own;
      if (ConfirmPrint(&printer_, "Print the Welcome/Overview Screen", &window_))
        PrintHtmlDocument(window_.ContentsPane()->document(), &printer_);
      return;
    }
    const int song = CurrentSong;
    SongBitmapSource source;
    source.record = &SongTypeOf(song);
    source.base = SongFileBaseName(song);
    source.preferredSet = UserSettings.PreferredBitmapSet;
    source.fileOf = [this, song](std::string_view suffix) { return songs_.SongFile(song, std::string(suffix)); };
    // Songs without bitmaps print their notation.
    source.printNotation = [this] {
      if (!PrintNotationWithDialog(window_)) ShowErrorBox(LoadStringById(kStrNoBitmaps));
    };
    PrintSongBitmapPages(printer_, pages_, source, &window_);
    window_.update();
  }

  void PrintPageWindow() {
    THTMLDlg* page = HTMLPageWindow();
    if (!page) return;
    OwnBoxes own;
    if (ConfirmPrint(&printer_, "Print: " + page->windowTitle().toStdString(), page))
      PrintHtmlDocument(page->Viewer()->document(), &printer_);
  }

private:
  TKeyfolio& window_;
  SongMedia& songs_;
  QPrinter printer_{QPrinter::HighResolution};
  BitmapPagePrinter pages_;
};

}  // namespace

void InstallPagePrinting() {
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    auto* printing = new PagePrinting(window);
    window.SetMenuHandler(MenuCommand::Print, [printing] { printing->PrintButtonClick(); });
    window.ToolbarTable().Set(ToolbarRole::Print, [printing](bool) { printing->PrintButtonClick(); });
    SetPagePrintHandler([printing] { printing->PrintPageWindow(); });
  });
}
