// editorshots OUTPUT_FOLDER: pictures of the developer's bar-array editors and
// the page-print dialogs as they appear on screen, for looking at.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "content/BarArray.h"
#include "content/BarArrayEdit.h"
#include "content/ui/TBarEditWindow.h"
#include "mainwindow/ui/BitmapPrinting.h"

namespace {

bool Save(QWidget* w, const QDir& dir, const char* name) {
  w->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString path = dir.filePath(name);
  const bool ok = w->grab().save(path);
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w->width(), w->height());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: editorshots OUTPUT_FOLDER\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(".")) return 1;
  bool ok = true;

  // A minute of audio laid out as 24 bars on a 632 x 400 page.
  GeneratorParams p;
  p.numberOfBars = 24;
  GenerateBarArray(p, 632, 400, 44100 * 60);
  BarArray[0].Text = "Verse*";
  TBarEditWindow editor({}, nullptr);
  editor.resize(640, 360);
  ok &= Save(&editor, dir, "bar_editor.png");
  TSectionDlg section;
  section.Load(1);
  ok &= Save(&section, dir, "section_dialog.png");
  TNewBarArray generator;
  ok &= Save(&generator, dir, "new_bar_array.png");
  TPrintBMPOptions options(nullptr);
  options.EndPage = options.PageLimit = 4;
  ok &= Save(&options, dir, "print_options.png");
  TPrintOptions3 confirm(nullptr, "Print the Welcome/Overview Screen");
  ok &= Save(&confirm, dir, "print_confirm.png");
  return ok ? 0 : 1;
}
