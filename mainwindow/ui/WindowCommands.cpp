// The window's menu commands, tool bar roles and messages that are neither
// transport nor song choice: the views, the tool bar, language, the system
// menu, help, About, trivia, the HTML font, the event list and notation
// notifications.
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <functional>

#include "content/PageButtons.h"
#include "content/ui/TTRIVIADIALOG.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/TransportCommands.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/HtmlFontChoice.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioNotation.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/WindowHosts.h"
#include "platform/engine/Engine.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/ui/TLanguageDialog.h"
#include "shared/ui/TXQForm.h"
#include "song/MidiDevices.h"
#include "song/Transport.h"
#include "song/ui/TEventList.h"

namespace {
constexpr uint32_t kMsgMixerClosed = WM_USER + 25;

// Gives null when the pane is null or isn't a ContentBrowser.
ContentBrowser* Pane(QTextBrowser* pane) { return qobject_cast<ContentBrowser*>(pane); }

// Null while the window has no menu actions, so callers test the result before using it.
QAction* MenuAction(TKeyfolio& window, MenuCommand command) {
  return window.MenuActions() ? window.MenuActions()->Action(command) : nullptr;
}

QScreen* WindowScreen(TKeyfolio& window) {
  QScreen* screen = window.screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

// F1 inside an open menu of the window opens the menu help page.
class MenuHelpFilter : public QObject {
public:
  using QObject::QObject;

protected:
  // The menu is closed before the help page opens, because an open popup holds the keyboard and
  // mouse. Returning true keeps F1 from the menu itself; other events pass through untouched.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
        qobject_cast<QMenu*>(watched)) {
      if (auto* menu = qobject_cast<QMenu*>(watched)) menu->close();
      ShowHelpContext(kHelpContextMenu);
      return true;
    }
    return false;
  }
};

void ShowSystemMenu(TKeyfolio& window) {
  QMenu menu(&window);
  menu.addAction(QObject::tr("Restore"), &window, [&window] { window.showNormal(); });
  menu.addAction(QObject::tr("Minimize"), &window, [&window] { window.showMinimized(); });
  menu.addAction(QObject::tr("Maximize"), &window, [&window] { window.showMaximized(); });
  menu.addSeparator();
  menu.addAction(QObject::tr("Close"), &window, [&window] { window.close(); });
  // exec returns only when the menu has closed, so the menu can live on the stack. The window
  // point (1, 1) is turned into screen coordinates because that is what exec expects.
  menu.exec(window.mapToGlobal(QPoint(1, 1)));
}

}  // namespace

// Fills the window's menu, tool bar and message tables with handlers. Those that use the window
// capture it by reference, so none of them may run after the window is gone.
void InstallWindowCommands(TKeyfolio& window) {
  using C = MenuCommand;
  // View 0 switches to 1, and any other view goes back to 0.
  window.SetMenuHandler(C::ToggleNotationContent, [&window] { ChooseView(window, ViewModeOf(window) == 0 ? 1 : 0); });
  window.SetMenuHandler(C::NotationWindow, [&window] { ChooseView(window, 0); });
  window.SetMenuHandler(C::ContentWindow, [&window] { ChooseView(window, 1); });
  window.SetMenuHandler(C::ToggleVideoMode, [&window] { NextVideoMode(window); });
  window.SetMenuHandler(C::HideToolBar, [&window] {
    ToggleToolBar(window);
    QWidget* bar = WindowToolBarWidget(window);
    // The setting is read from the bar after the toggle instead of being flipped itself, so it
    // follows what is on the screen. With no bar at all it is stored as hidden, 1.
    UserSettings.ToolBarHidden = bar && bar->isVisible() ? 0 : 1;
  });
  window.SetMenuHandler(C::Language, [] {
    // The folders are read when the command runs, not when it is installed, so later changes to
    // them are seen.
    ShowLanguageDialog(SettingsPaths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix});
  });
  window.SetMenuHandler(C::SendGmOn, [] { SendGMSystemOn(); });
  window.SetMenuHandler(C::SendXgOn, [] { SendSysExToAllPorts(kXGSystemOn); });
  window.SetMenuHandler(C::SystemMenu, [&window] { ShowSystemMenu(window); });
  window.SetMenuHandler(C::ConnectToWeb, [&window] {
    if (!WebPageAddress.empty() && window.ButtonHost()) OpenWebAddress(WebPageAddress, *window.ButtonHost());
  });
  window.SetMenuHandler(C::CdRomDrive, [&window] {
    SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
    // Until the window has finished its start, the dialog gets an empty function in place of the
    // one that writes the settings file. The callback holds its own copy of paths, so it doesn't
    // depend on this handler's local variable.
    ShowCDLetterDialog(false, window.InitFinished() ? std::function<void()>([paths] {
      DeviceSettingsPorts ports(ProgramMidiDevices());
      WriteSettingsFile(paths, &ports, {Switches, TrackVars});
    })
                                           : std::function<void()>());
  });
  // The system menu only matters where the caption may be off the screen.
  if (QAction* a = MenuAction(window, C::SystemMenu))
    if (QScreen* s = WindowScreen(window); s && s->geometry().height() > 480) a->setVisible(false);

  ToolbarCommandTable& bar = window.ToolbarTable();
  // A click that lifts the button chooses no view and goes to ShowViewButtons instead. HView works
  // the same way.
  bar.Set(ToolbarRole::NView, [&window](bool down) {
    if (down) ChooseView(window, 0);
    else ShowViewButtons(window);
  });
  bar.Set(ToolbarRole::HView, [&window](bool down) {
    if (down) ChooseView(window, 1);
    else ShowViewButtons(window);
  });
  bar.Set(ToolbarRole::VideoMode, [&window](bool) { NextVideoMode(window); });
  bar.Set(ToolbarRole::Help, [](bool) { ShowHelpContext(kHelpContextMainWindow); });
  bar.Set(ToolbarRole::About, [](bool) { ShowAboutBox(); });
  bar.Set(ToolbarRole::Trivia, [&window](bool) { RunTriviaQuiz(&window); });
  // "Activate Main Menu": the File menu at the screen's top left corner.
  bar.Set(ToolbarRole::Menu, [&window](bool) {
    // first() needs a list that isn't empty, and an action without a submenu has a null menu(), so
    // both are tested and the command does nothing in either case.
    if (window.menuBar()->actions().isEmpty()) return;
    if (QMenu* file = window.menuBar()->actions().first()->menu()) file->popup(QPoint(1, 1));
  });
  bar.Set(ToolbarRole::HtmlFont, [&window](bool) {
    ChooseHtmlFont({Pane(window.ChapterPane()), Pane(window.ContentsPane())});
  });

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
  // The shortcut works while this window is the active one. An open menu takes the keys itself,
  // which is why the menus get the filter below as well.
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, &window, [] { ShowHelpContext(kHelpContextMainWindow); });
  auto* menuHelp = new MenuHelpFilter(&window);
  // The search is recursive, so submenus below the menu bar are included, but a menu created after
  // this point gets no filter.
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) menu->installEventFilter(menuHelp);

  // The sender is a window pointer carried as an integer. The event list gets the notice as
  // WM_USER plus wParam, so wParam 5 arrives as WM_USER + 5; the notation window is always told,
  // with the sender passed along.
  window.SetMessageHandler(WM_NOTIFY_VIEWS, [&window](uintptr_t wParam, intptr_t sender) -> intptr_t {
    // The list that sent the notice has refilled itself already.
    if (EventListOpen && EventListWindow() && sender != reinterpret_cast<intptr_t>(EventListWindow()))
      EventListWindow()->HandleMessage(WM_USER + uint32_t(wParam), 0, 0);
    NotifyNotationWindow(window, wParam, sender);
    return 0;
  });
  window.SetMessageHandler(kMsgMixerClosed, [](uintptr_t, intptr_t) -> intptr_t { return 0; });
  // During a restart the window answers 0, so whoever asks doesn't get the reply of a running
  // instance.
  window.SetMessageHandler(WM_INSTANCE_QUERY, [&window](uintptr_t, intptr_t) -> intptr_t {
    return window.Restarting() ? 0 : INSTANCE_REPLY;
  });
}
