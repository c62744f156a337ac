#include "mainwindow/ui/MainWindowParts.h"

#include "audio/ui/TMediaForm.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/KeysBackToMain.h"
#include "mainwindow/ui/MainWindowMenus.h"
#include "mainwindow/ui/TKeyfolioDeveloper.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "mainwindow/ui/TKeyfolioNotation.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioPrintPages.h"
#include "mainwindow/ui/TKeyfolioTimeline.h"
#include "mainwindow/ui/TKeyfolioToolbar.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"

void InstallMainWindowParts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallMainWindowMenus();
  InstallPageDisplay();
  InstallToolbar();
  InstallTimeline();
  InstallSongSelection();
  InstallViews();
  InstallOptionsWindows();
  InstallTransportControls();
  InstallDeveloperTools();
  InstallPagePrinting();
  InstallInstruments();
  InstallNotationWindow();
  InstallKeysBackToMain();
  SetClipPageViewerFactory([](QWidget* parent) -> QTextBrowser* { return new ContentBrowser(parent); });
}
