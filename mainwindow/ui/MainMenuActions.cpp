/*
 * Each table row becomes a QAction whose trigger passes the row's command to the one handler. The
 * menus are made before the rows so that each action can be placed as it is built, and the command
 * map filled on the way serves later lookups and the developer switch.
 */
#include "mainwindow/ui/MainMenuActions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "content/ContentDefinition.h"

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

MainMenuActions::MainMenuActions(QWidget* window, QMenuBar* menuBar, Handler handler) : QObject(window) {
  if (menuBar) {
    fileMenu_ = menuBar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName("File1");
    playMenu_ = menuBar->addMenu(QStringLiteral("&Play"));
    playMenu_->setObjectName("Play1");
  }
  for (const MenuEntry& entry : MenuEntries()) {
    auto* action = new QAction(Q(entry.caption), window);
    action->setObjectName(Q(entry.objectName));
    if (!entry.key.empty()) {
      QList<QKeySequence> keys{QKeySequence::fromString(Q(entry.key), QKeySequence::PortableText)};
      // The keypad's Enter is the same key to a user.
      if (entry.key == "Return") keys.append(QKeySequence(Qt::Key_Enter));
      // A row keyed "Return" gets two sequences here, any other keyed row one.
      action->setShortcuts(keys);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    MenuCommand command = entry.command;
    connect(action, &QAction::triggered, this, [handler, command] {
      if (handler) handler(command);
    });
    // A shortcut works only while its action belongs to a widget, so this keeps the key alive for
    // rows in no menu.
    window->addAction(action);
    if (entry.place == MenuPlace::File && fileMenu_) fileMenu_->addAction(action);
    if (entry.place == MenuPlace::Play && playMenu_) playMenu_->addAction(action);
    actions_.emplace(command, action);  // a command's keyed row comes first
  }
  // Comes last because it finds the actions through the map filled above.
  SetDeveloperMode(DeveloperMode);
}

QAction* MainMenuActions::Action(MenuCommand command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainMenuActions::SetDeveloperMode(bool on) {
  for (const MenuEntry& entry : MenuEntries()) {
    if (!entry.developer) continue;
    QAction* action = Action(entry.command);
    action->setEnabled(on);
    action->setVisible(on);
  }
}
