#include "mainwindow/ui/MainWindowMenus.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QMenu>

#include "content/ContentDefinition.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"

namespace {
constexpr uint16_t kStrAbout = 262;
constexpr uint16_t kStrWebPage = 823;
}  // namespace

void RunMainWindowCommand(TKeyfolio& window, MenuCommand command) {
  // A part's own handler first; the built-in ones below until a part takes them over.
  if (window.RunMenuCommand(command)) return;
  switch (command) {
    case MenuCommand::PlayOrStop:
    case MenuCommand::PlaySong: window.PlayButtonClick(); break;
    case MenuCommand::Stop: window.StopButtonClick(); break;
    case MenuCommand::PlayAll: window.AllSongsButtonClick(); break;
    case MenuCommand::Help: ShowHelpContext(kHelpContextMainWindow); break;
    case MenuCommand::About: ShowAboutBox(); break;
    case MenuCommand::CdRomDrive: ShowCDLetterDialog(false); break;
    case MenuCommand::Exit: window.close(); break;
    default: break;  // handlers of later parts
  }
}

void InstallMainWindowMenus() {
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    InstallHelpPages();
    window.SetMenuActions(new MainMenuActions(
        &window, window.menuBar(), [&window](MenuCommand command) { RunMainWindowCommand(window, command); }));
    // A content set on the hard disk has no drive to choose.
    if (QAction* drive = window.MenuActions()->Action(MenuCommand::CdRomDrive)) drive->setVisible(MULTICD);
    // The song-history entries and Toggle Video Mode leave the Play menu
    // unless the content places their tool bar commands (CONTROL=21, 20,
    // 10); the keys stay the window's. Guitar Options leaves the File menu
    // of a set without a guitar window.
    const auto placed = [](int command) {
      return std::any_of(ControlPlacements.begin(), ControlPlacements.end(),
                         [command](const TControlPlacement& p) { return p.Command == command; });
    };
    const std::pair<MenuCommand, int> playEntries[] = {{MenuCommand::PlayNextSongHistory, 21},
                                                       {MenuCommand::PlayPrevSongHistory, 20},
                                                       {MenuCommand::ToggleVideoMode, 10}};
    if (QMenu* play = window.MenuActions()->PlayMenu())
      for (const auto& [c, command] : playEntries)
        if (QAction* a = window.MenuActions()->Action(c); a && !placed(command)) play->removeAction(a);
    if (QMenu* file = window.MenuActions()->FileMenu())
      if (QAction* a = window.MenuActions()->Action(MenuCommand::GuitarOptions); a && GuitarWindowTable.empty())
        file->removeAction(a);
    // The web entry names its address; About names the program.
    if (QAction* web = window.MenuActions()->Action(MenuCommand::ConnectToWeb))
      web->setText(QString::fromStdString(LoadStringById(kStrWebPage) + WebPageAddress));
    if (QAction* about = window.MenuActions()->Action(MenuCommand::About))
      about->setText(QString::fromStdString(LoadStringById(kStrAbout) + " " + ContentText(ProgramTitle) + "..."));
  });
}
