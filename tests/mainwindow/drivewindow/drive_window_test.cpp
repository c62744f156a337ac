// The program's start over a copy of the demo set whose settings file names
// a drive that is not the content disc: the drive dialog comes with its
// warning while disc searching is on, and not once searching is off. The
// window starts without a message log here, as a user's does, so the
// dialog is the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/MainWindowParts.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "shared/SettingsKeys.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
  int driveDialogs = 0;
  bool warned = false;
  std::vector<std::string> others;  // any other question, closed
};

// Answers what start-up shows: the drive dialog is pictured and cancelled.
void Answer(Seen& seen, const fs::path& shot, QTimer& timer) {
  QObject::connect(&timer, &QTimer::timeout, [&seen, shot] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* drive = qobject_cast<TCDLetterForm*>(modal)) {
      ++seen.driveDialogs;
      auto* warning = drive->findChild<QLabel*>("WarningLabel");
      seen.warned = warning && warning->isVisible();
      drive->grab().save(QString::fromStdString(shot.string()));
      drive->findChild<QPushButton*>("CancelButton")->click();
    } else {
      seen.others.push_back(modal->windowTitle().toStdString());
      modal->close();
    }
  });
  timer.start(20);
}

void WriteSettings(const fs::path& root, int searching, const char* drive = "notadisc") {
  std::ofstream(root / "bin" / "KD_ZBP.INI")
      << "[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n\r\n[Miscellaneous Settings]\r\n"
      << "CDSearchingEnabled=" << searching << "\r\nCDROM=E\r\nCDROMPath=" << (root / drive).string() << "\r\n";
}

TKeyfolio* Start(const fs::path& root) {
  CdRomMountPath.clear();  // a new process starts without a drive; this one ran a start before
  EnvironmentOptions options;
  options.programPath = (root / "bin" / "keyfolio").string();
  options.dataFolder = (root / "demo").string();
  return new TKeyfolio(options, AutomationOptions{});
}

TEST(DriveWindowTest, ASettingsDriveThatIsNotTheDiscBringsTheDriveDialogWithItsWarning) {
  const fs::path root = DemoWindowRoot("kf_drive_window");
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "notadisc");
  fs::copy(fs::path(KF_BINARY_DIR) / "demo", root / "demo", fs::copy_options::recursive);
  const char* shots = std::getenv("KEYFOLIO_TEST_SHOTS");
  const fs::path shot = shots && *shots ? fs::path(shots) / "drive_dialog_warning.png" : root / "drive_dialog.png";
  InstallMainWindowParts();

  WriteSettings(root, 1);
  Seen seen;
  {
    QTimer timer;
    Answer(seen, shot, timer);
    TKeyfolio* window = Start(root);
    EXPECT_TRUE(window->CreateCompleted()) << "a set on the hard disk starts after Cancel";
    delete window;
    ExitProgramEnvironment();
  }
  EXPECT_EQ(seen.driveDialogs, 1);
  EXPECT_TRUE(seen.warned) << "the dialog says the drive does not look like the disc";
  EXPECT_TRUE(seen.others.empty()) << seen.others.front();
  EXPECT_TRUE(fs::exists(shot));
  std::ifstream in(root / "bin" / "KD_ZBP.INI");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("CDROM=E\r\n"), std::string::npos) << "the drive stays known:\n" << text;

  // Searching off and a drive that can be read: no question.
  WriteSettings(root, 0);
  Seen quiet;
  {
    QTimer timer;
    Answer(quiet, root / "unused.png", timer);
    TKeyfolio* window = Start(root);
    EXPECT_TRUE(window->CreateCompleted());
    delete window;
    ExitProgramEnvironment();
  }
  EXPECT_EQ(quiet.driveDialogs, 0);

  // Searching off, but a drive that cannot be read at all: the dialog again.
  WriteSettings(root, 0, "gone");
  Seen unreadable;
  {
    QTimer timer;
    Answer(unreadable, root / "unused.png", timer);
    TKeyfolio* window = Start(root);
    EXPECT_TRUE(window->CreateCompleted());
    delete window;
    ExitProgramEnvironment();
  }
  EXPECT_EQ(unreadable.driveDialogs, 1);
  EXPECT_TRUE(unreadable.warned);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
