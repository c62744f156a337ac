/*
 * Runs a child process on the calling thread, alternating waits of up to 100 ms with rounds of
 * event handling, and folds a failed start or a crash into -1.
 */
#include "platform/shell/RunAndWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const std::function<void()>& pump) {
  if (program.empty()) return -1;
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QString::fromStdString(program), args);
  if (!process.waitForStarted(-1)) return -1;
  process.closeWriteChannel();  // the program reads end-of-file, never our input
  while (!process.waitForFinished(100)) {
    // A false return can also mean the process has already ended, so its state decides here, not
    // the time-out.
    if (process.state() == QProcess::NotRunning) break;
    if (pump) pump();
    else if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }
  if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::Crashed) return -1;
  return process.exitCode();
}
