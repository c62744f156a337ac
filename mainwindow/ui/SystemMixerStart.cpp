// Starting the system's mixer program (the Win Mixer role).
#include <QProcess>
#include <QStringList>
#include <filesystem>

#include <signal.h>

#include "content/PageButtons.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SystemMixer.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

bool StartSystemMixer() {
  // One copy: the mixer we started last is left alone while it runs.
  static pid_t started = 0;
  if (started > 0 && ::kill(started, 0) == 0) return true;
  std::vector<std::string> words = SplitMixerCommand(SystemMixerCommand);
  std::string name = words.empty() ? SystemMixerCommand : words.front();
  qint64 pid = 0;
  if (!words.empty()) {
    QStringList args;
    for (auto it = words.begin() + 1; it != words.end(); ++it) args << QString::fromStdString(*it);
    if (!QProcess::startDetached(QString::fromStdString(words.front()), args, QString(), &pid)) pid = 0;
  }
  if (pid <= 0) {
    ShowErrorBox(LoadStringById(kStrProgramNotStarted) + " " + name);
    return false;
  }
  started = pid_t(pid);
  RememberViewerProcess(pid_t(pid), std::filesystem::path(name).filename().string());
  return true;
}
