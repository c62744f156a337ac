/*
 * Splits a command into program and arguments, looks the program up on the search path and starts
 * it detached.
 */
#include "audio/ui/SystemMixer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"

bool RunSystemMixer(const std::vector<std::string>& command) {
  const std::string program = command.empty() ? std::string() : command.front();
  QStringList args;
  for (size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
  const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
  // The tests run in this order, so nothing is started for an empty command or an unfound program.
  if (program.empty() || found.isEmpty() || !QProcess::startDetached(found, args)) {
    ShowErrorText(LoadStringById(kStrMixerNotStarted) + " " + program);
    return false;
  }
  return true;
}
