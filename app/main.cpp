// The program block: start-up, the message loop, and a clean exit on close or SIGTERM.
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <QApplication>
#include <QCommandLineParser>
#include <QProcess>
#include <QFileInfo>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include "app/WarmUp.h"
#include "mainwindow/ProgramEnvironment.h"
#include "platform/audio/AudioOutput.h"
#include "platform/engine/SynthPort.h"
#include "platform/media/ThreadHeaps.h"
#include "platform/ui/StopRequest.h"
#include "mainwindow/ui/MainWindowMenus.h"
#include "mainwindow/ui/MainWindowParts.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioTimeline.h"
#include "mainwindow/ui/TKeyfolioToolbar.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"

namespace {
int gSignalPipe[2] = {-1, -1};
bool gTerminated = false;  // SIGTERM or SIGINT arrived
sem_t gStopSignal;                     // posted by the signal handler
std::atomic<bool> gStopAnswered{false};  // the window thread took the signal

void OnTerminate(int) {
  RequestStop();  // a print job ends at its next page
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
  ::sem_post(&gStopSignal);
}

// Should the exit itself hang, the signal still ends the program, and its
// private temporary folder goes too: 1.8 s after it once the window thread
// has taken it, 0.6 s when that thread does not even take it (held in a long
// layout or a stuck call). A print job ends at its next page, and a slow
// machine's page may take longer: while one still runs the wait goes on (to
// 10 s), so that the close still saves what it saves.
void StartStopWatchdog() {
  std::thread([] {
    while (::sem_wait(&gStopSignal) != 0) {}
    auto start = std::chrono::steady_clock::now();
    while (!gStopAnswered.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gStopAnswered.load(std::memory_order_acquire)) {
      auto until = start + std::chrono::milliseconds(1800);
      std::this_thread::sleep_until(until);
      // After the job's last page the close still has a second of its own.
      while (BusyJobCount() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      }
      std::this_thread::sleep_until(until);
    }
    std::string temp = TempFolder.find("/keyfolio-") != std::string::npos ? TempFolder : std::string();
    std::error_code ec;
    if (!temp.empty()) std::filesystem::remove_all(temp, ec);
    RemoveForcedExitFiles();  // a print job's unfinished file; the old one stays
    ::_exit(0);
  }).detach();
}

// Closes the window once no print job runs (the job ends at its next page
// and keeps or discards its file first).
void CloseForTermination() {
  if (BusyJobCount() > 0) {
    QTimer::singleShot(10, [] { CloseForTermination(); });
    return;
  }
  if (MainForm) MainForm->close();  // saves what closing the window saves
  // Ends every event loop, a modal box's too; quit() would only end a
  // running main loop, and boxes opened from here on return at once.
  QCoreApplication::exit(0);
}

// Qt loads every picture reader it has at its first picture, whatever its
// kind: a tiny one, from memory.
void LoadPictureReaders() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00,
      0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xAF, 0xA4,
      0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  QImage::fromData(kPng, int(sizeof kPng));
}

// SIGTERM and SIGINT end the message loop like closing the window does.
void InstallTerminationHandler(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
    if (gTerminated) return;
    gTerminated = true;
    gStopAnswered.store(true, std::memory_order_release);
    CloseForTermination();
  });
  ::sem_init(&gStopSignal, 0, 0);
  StartStopWatchdog();
  struct sigaction sa{};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}
}  // namespace

namespace {
// A copy started by "Restart now?" waits (ten seconds at most) until the
// copy that started it has ended.
void WaitForTheCopyBefore() {
  const QByteArray pid = qgetenv("KEYFOLIO_RESTART_AFTER");
  qunsetenv("KEYFOLIO_RESTART_AFTER");
  bool ok = false;
  const long before = pid.toLong(&ok);
  if (!ok || before <= 1) return;
  // Ended: no such process, or one that only waits to be reaped.
  const auto alive = [before] {
    if (::kill(pid_t(before), 0) != 0) return false;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(before) + "/stat").c_str(), "r");
    if (!f) return false;
    char state = 0;
    const bool read = std::fscanf(f, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(f);
    return !read || state != 'Z';
  };
  for (int i = 0; i < 500 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
}  // namespace

int main(int argc, char** argv) {
  WaitForTheCopyBefore();
  ShareThreadHeaps();  // before any thread starts
  MainWindowHandle = nullptr;
  QCoreApplication::setApplicationName("Keyfolio");
  QCoreApplication::setApplicationVersion(KEYFOLIO_VERSION);

  // Parsed before the application object: --help and --version need no display.
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Music lessons and listening.\n\nEnvironment: KEYFOLIO_MESSAGE_LOG=FILE (test automation) appends every "
      "message box to FILE, one line each, instead of showing it, and answers it with its first button. "
      "KEYFOLIO_CAPTURE_WAV=FILE writes a copy of the mixed sound output to FILE (16-bit stereo 44.1 kHz). "
      "KEYFOLIO_AUDIO_DEVICE=NAME plays on that ALSA device (\"null\": no sound, paced in real time).");
  QCommandLineOption help({"h", "help"}, "Displays help on commandline options.");
  QCommandLineOption version({"v", "version"}, "Displays version information.");
  parser.addOption(help);
  parser.addOption(version);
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
  QCommandLineOption view("view", "Test automation: start in view <n> (0 the notation pages, 1 text and graphics, 2 the notation window).", "n");
  parser.addOption(view);
  QCommandLineOption ratio("playback-ratio", "Test automation: play at pitch-and-speed ratio <r> (0.5..2).", "r");
  QCommandLineOption loopMs("loop-ms", "Test automation: loop from <a> to <b> ms of the song (\"a,b\").", "a,b");
  parser.addOption(ratio);
  parser.addOption(loopMs);
  QCommandLineOption printPdf("print-pdf",
                              "Test automation: print what File > Print prints for the loaded song (its pages, else its "
                              "notation; with --play-song, song <n>) into the PDF <file> with the dialogs' defaults, then quit.",
                              "file");
  parser.addOption(printPdf);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Qt's own options (-platform, -style ...) are the application object's.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  bool parsed = parser.parse(arguments);
  if (parser.isSet(help)) {
    // Without an application object Qt does not know the program's name.
    QString text = parser.helpText().replace("<executable_name>", QFileInfo(arguments.first()).fileName());
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("keyfolio %s\n", KEYFOLIO_VERSION);
    return 0;
  }

  WarmUp warmUp;
  QApplication app(argc, argv);
  // No display name: Qt would append it to every window title.
  // Again without the options Qt took for itself; anything else left is an
  // error (the message and exit status 1 come from process()).
  if (!parsed) parser.process(app);
  warmUp.ApplicationReady();  // after process(), which may have ended the program
  // The picture readers the tool bar's first icon loads, loaded before the
  // synthesizer's library starts loading: one library loads at a time.
  LoadPictureReaders();
  // The SoundFont loads while the window is built: the built-in synthesizer
  // is the output nearly every start opens (an unused one goes at finish-init).
  // Made on the warm-up's thread, after the fonts: see WarmUp.h.
  SynthPort::Prepare(SynthSoundFont(), [&warmUp](std::function<void()> making) { warmUp.Run(std::move(making)); });
  AutomationOptions automation;
  automation.playAllOnce = parser.isSet(playAll);
  automation.playSong = parser.value(playSong).toInt();
  automation.quitAfterMs = parser.value(quitAfter).toInt();
  automation.quitAtSongEnd = parser.isSet(quitAtEnd);
  automation.screenshot = parser.value(screenshot).toStdString();
  if (parser.isSet(printPdf)) automation.printPdf = QFileInfo(parser.value(printPdf)).absoluteFilePath().toStdString();
  if (parser.isSet(view)) automation.startView = parser.value(view).toInt();
  automation.messageLog = qEnvironmentVariable("KEYFOLIO_MESSAGE_LOG").toStdString();
  if (parser.isSet(ratio)) automation.playbackRatio = std::clamp(parser.value(ratio).toDouble(), 0.5, 2.0);
  if (parser.isSet(loopMs)) {
    QStringList ab = parser.value(loopMs).split(',');
    if (ab.size() == 2) {
      automation.loopStartMs = ab[0].toInt();
      automation.loopEndMs = ab[1].toInt();
    }
  }
  QString audioDevice = qEnvironmentVariable("KEYFOLIO_AUDIO_DEVICE");
  if (!audioDevice.isEmpty()) AudioOutput::Shared().SetAlsaDeviceName(audioDevice.toStdString());
  QString capture = qEnvironmentVariable("KEYFOLIO_CAPTURE_WAV");
  if (!capture.isEmpty()) {
    std::string error;
    if (!AudioOutput::Shared().StartCapture(capture.toStdString(), &error))
      std::fprintf(stderr, "keyfolio: %s\n", error.c_str());
  }

  EnvironmentOptions options;
  if (!parser.positionalArguments().isEmpty()) options.dataFolder = parser.positionalArguments().first().toStdString();

  InstallTerminationHandler(app);
  InstallMainWindowParts();
  InstallSyncAutomation(automation);
  int rc;
  bool restart = false;
  {
    // The window's first widgets measure text at once (the tool bar's icons
    // are drawn from font glyphs): fontconfig must be set up by then, once.
    warmUp.WaitForFontConfig();
    TKeyfolio window(options, automation);
    if (window.OtherInstanceFound() || gTerminated) {
      rc = 0;  // the first copy came forward, or a signal ended the start-up
    } else if (!window.CreateCompleted()) {
      rc = window.ExitStatus() ? window.ExitStatus() : 1;
    } else {
      window.show();
      rc = app.exec();
      restart = window.Restarting() && !gTerminated;
      if (gTerminated) rc = 0;
      else if (rc == 0) rc = window.ExitStatus();
    }
  }
  // A synthesizer still unopened (a second copy, a start cut short) stops
  // its making, which the warm-up's thread would else run to its end.
  SynthPort::DropPrepared();
  warmUp.Finish();
  if (!capture.isEmpty()) {
    AudioOutput::Shared().StopCapture();
    if (uint64_t lost = AudioOutput::Shared().CaptureDropped())
      std::fprintf(stderr, "keyfolio: the sound capture lost %llu frames\n", (unsigned long long)lost);
  }
  ExitProgramEnvironment();
  // "Restart now?": the new copy is started once this one has written its
  // settings and let go of its instance lock, and waits for this process to
  // be gone before it begins: one copy at any time.
  if (restart) {
    QProcess next;
    next.setProgram(QCoreApplication::applicationFilePath());
    next.setArguments(QCoreApplication::arguments().mid(1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KEYFOLIO_RESTART_AFTER"), QString::number(::getpid()));
    next.setProcessEnvironment(env);
    if (!next.startDetached()) std::fprintf(stderr, "keyfolio: the program could not start itself again\n");
  }
  return rc;
}
