/*
 * Runs the installers of the window's parts once per process, then hands the sound clip windows
 * what they need from the main window: a page viewer factory, a position and a caption switch. The
 * links are callbacks, evaluated when called, so they can be set before the main window exists and
 * follow its later state.
 */
#include "mainwindow/ui/MainWindowParts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "audio/ui/TMediaForm.h"
#include "content/ContentDefinition.h"
#include "shared/ui/TXQForm.h"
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
  // A second call would register the parts' hooks again.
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
  // A sound clip's bar stands on the main window's top strip (tool bar, song
  // boxes, timeline); a developer sees the clip's file name in its caption.
  ClipWindowLinks links;
  links.anchorBottom = [] {
    QWidget* main = ApplicationMainForm();
    QWidget* strip = main ? main->findChild<QWidget*>("TopArea") : nullptr;
    // The height is one past the strip's last row: a strip at screen row 0, 80 high, gives 80.
    if (strip && strip->isVisible()) return strip->mapToGlobal(QPoint(0, strip->height())).y();
    QScreen* s = QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside, so an area of rows 0 to 1079 gives 1080.
    return s ? s->availableGeometry().bottom() + 1 : 0;
  };
  links.showFileNames = [] { return DeveloperMode; };
  SetClipWindowLinks(std::move(links));
  WatchClipDebugKeys();
}
