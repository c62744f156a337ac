// The program block: start-up, the message loop, and a clean exit on close or SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/TKeyfolio.h"

namespace {
int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the message loop like closing the window does.
void InstallTerminationHandler(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
    if (MainForm) MainForm->close();
    app.quit();
  });
  struct sigaction sa{};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  MainWindowHandle = nullptr;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Keyfolio");
  QApplication::setApplicationDisplayName("Keyfolio");

  QCommandLineParser parser;
  parser.setApplicationDescription("Music lessons and listening");
  parser.addHelpOption();
  parser.addPositionalArgument("data-folder", "The content set to open (default: the program folder).");
  parser.process(app);

  EnvironmentOptions options;
  if (!parser.positionalArguments().isEmpty()) options.dataFolder = parser.positionalArguments().first().toStdString();

  InstallTerminationHandler(app);
  int rc;
  {
    TKeyfolio window(options);
    window.show();
    rc = app.exec();
  }
  ExitProgramEnvironment();
  return rc;
}
