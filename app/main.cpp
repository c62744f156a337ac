// The program block: start-up, the message loop, and a clean exit on close or SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/MainWindowMenus.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioToolbar.h"
#include "mainwindow/ui/TKeyfolioViews.h"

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
  parser.setApplicationDescription(
      "Music lessons and listening.\n\nEnvironment: KEYFOLIO_MESSAGE_LOG=FILE (test automation) appends every "
      "message box to FILE, one line each, instead of showing it, and answers it with its first button.");
  parser.addHelpOption();
  parser.addPositionalArgument("data-folder", "The content set to open (default: the program folder).");
  QCommandLineOption playAll("play-all-once", "Test automation: play every song of the list once, then quit.");
  QCommandLineOption playSong("play-song", "Test automation: play song <n> after start-up.", "n");
  QCommandLineOption quitAfter("quit-after", "Test automation: quit <ms> milliseconds after start-up.", "ms");
  QCommandLineOption screenshot("screenshot", "Test automation: save a picture of the window to <file> after start-up.",
                                "file");
  parser.addOption(screenshot);
  QCommandLineOption quitAtEnd("quit-at-song-end", "Test automation: quit when the song played has ended.");
  parser.addOption(quitAtEnd);
  parser.addOption(playAll);
  parser.addOption(playSong);
  parser.addOption(quitAfter);
  QCommandLineOption view("view", "Test automation: start in view <n> (0 the notation pages, 1 text and graphics).", "n");
  parser.addOption(view);
  parser.process(app);
  AutomationOptions automation;
  automation.playAllOnce = parser.isSet(playAll);
  automation.playSong = parser.value(playSong).toInt();
  automation.quitAfterMs = parser.value(quitAfter).toInt();
  automation.quitAtSongEnd = parser.isSet(quitAtEnd);
  automation.screenshot = parser.value(screenshot).toStdString();
  if (parser.isSet(view)) StartViewRequest = parser.value(view).toInt();
  automation.messageLog = qEnvironmentVariable("KEYFOLIO_MESSAGE_LOG").toStdString();

  EnvironmentOptions options;
  if (!parser.positionalArguments().isEmpty()) options.dataFolder = parser.positionalArguments().first().toStdString();

  InstallTerminationHandler(app);
  InstallMainWindowMenus();
  InstallPageDisplay();
  InstallToolbar();
  InstallSongSelection();
  InstallViews();
  InstallOptionsWindows();
  int rc;
  {
    TKeyfolio window(options, automation);
    if (window.OtherInstanceFound()) {
      rc = 0;  // the first copy came forward
    } else if (!window.CreateCompleted()) {
      rc = window.ExitStatus() ? window.ExitStatus() : 1;
    } else {
      window.show();
      rc = app.exec();
      if (rc == 0) rc = window.ExitStatus();
    }
  }
  ExitProgramEnvironment();
  return rc;
}
