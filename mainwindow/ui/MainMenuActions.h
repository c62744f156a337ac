// The main window's menus and shortcuts made from the menu table
// (MenuEntries): one QAction per row, named after the row's menu item,
// with its caption and key. The File and Play menus go on the menu bar;
// the hidden hot-key rows are actions of the window only, so their keys work
// without a visible entry. Every key is a window shortcut.
//
// Developer rows stay disabled outside developer mode (their keys do
// nothing then). Window thread only.
#pragma once
#include <QObject>
#include <functional>
#include <map>

#include "mainwindow/MenuCommands.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenuActions : public QObject {
  // No signals of its own: the actions carry them.
public:
  using Handler = std::function<void(MenuCommand)>;
  // Builds the actions on `window` (which owns them) and, when `menuBar` is
  // given, the File and Play menus on it.
  MainMenuActions(QWidget* window, QMenuBar* menuBar, Handler handler);

  QAction* Action(MenuCommand command) const;
  QMenu* FileMenu() const { return fileMenu_; }
  QMenu* PlayMenu() const { return playMenu_; }
  // Enables or disables the developer rows.
  void SetDeveloperMode(bool on);

private:
  std::map<MenuCommand, QAction*> actions_;
  QMenu* fileMenu_ = nullptr;
  QMenu* playMenu_ = nullptr;
};
