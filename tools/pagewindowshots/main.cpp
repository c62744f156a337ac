// pagewindowshots DEMO_DIR OUT_DIR [SJIS_PAGE]
//
// Opens, over the content set in DEMO_DIR (prefix "KD"), the page window with
// a lesson page and with the welcome page, a help page, the About box and the
// drive dialog (two made-up volumes), and saves each as OUT_DIR/NAME.png.
// With SJIS_PAGE (a Shift-JIS page) it is shown in language 10 as well.
// Run it under a real X server (xvfb-run) or offscreen.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/DriveChoice.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "shared/StringTable.h"

namespace {

QString outDir;

bool Save(QWidget* w, const char* name) {
  QApplication::processEvents();
  QString path = outDir + "/" + name + ".png";
  bool ok = w->grab().save(path);
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w->width(), w->height());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: pagewindowshots DEMO_DIR OUT_DIR [SJIS_PAGE]\n");
    return 1;
  }
  std::string demo = std::string(argv[1]) + "/";
  outDir = argv[2];
  QDir().mkpath(outDir);
  ContentFolders.Data = demo;
  ContentFolders.Program = demo;
  SongFilePrefix = "KD";
  ProgramTitle = "Keyfolio Demo";
  WebPageAddress = "https://example.org/keyfolio/";
  MultiDiscContent = false;
  bool ok = true;

  ShowHTMLPage(demo + "Lesson.htm", "Lesson notes", false);
  ok &= Save(HTMLPageWindow(), "page-lesson");
  ShowHTMLPage(demo + "Contents.htm", "", false);
  ok &= Save(HTMLPageWindow(), "page-contents");
  InstallHelpPages();
  ShowHelpContext(49153);
  ok &= Save(HTMLPageWindow(), "page-help-language");
  delete HTMLPageWindow();

  {
    TAboutHTMLDlg about;
    about.show();
    ok &= Save(&about, "about");
  }
  {
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path() / "kf_pagewindowshots";
    fs::create_directories(base / "KEYFOLIO_1");
    fs::create_directories(base / "AUDIO_CD");
    std::ofstream(base / "KEYFOLIO_1" / "DEFINE.TXT") << "x";
    std::string mounts = "/dev/sr0 " + (base / "KEYFOLIO_1").string() + " iso9660 ro 0 0\n/dev/sr1 " +
                         (base / "AUDIO_CD").string() + " udf ro 0 0\n";
    TCDLetterForm drive(OpticalVolumesFrom(mounts), true);
    drive.show();
    ok &= Save(&drive, "drive-dialog");
    fs::remove_all(base);
  }
  if (argc > 3) {
    LanguageIndex = 10;
    ShowHTMLPage(argv[3], "Shift-JIS", false);
    ok &= Save(HTMLPageWindow(), "page-shift-jis");
    delete HTMLPageWindow();
  }
  return ok ? 0 : 1;
}
