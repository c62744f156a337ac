// htmlshot PAGE OUT.png [WIDTH HEIGHT]
//
// Loads an HTML page into a QTextBrowser (pictures and linked pages found
// beside it) and saves what the widget shows as a PNG. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) to look at content pages without a desktop.
// Exit code 0 when the picture was written, 1 otherwise.
#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() != 3 && args.size() != 5) {
    std::fprintf(stderr, "usage: htmlshot PAGE OUT.png [WIDTH HEIGHT]\n");
    return 1;
  }
  QFileInfo page(args[1]);
  if (!page.isFile()) {
    std::fprintf(stderr, "htmlshot: %s: no such file\n", qPrintable(args[1]));
    return 1;
  }
  int width = args.size() == 5 ? args[3].toInt() : 640;
  int height = args.size() == 5 ? args[4].toInt() : 480;
  QTextBrowser browser;
  browser.setSearchPaths({page.absolutePath()});
  browser.resize(width, height);
  browser.setSource(QUrl::fromLocalFile(page.absoluteFilePath()));
  browser.show();
  app.processEvents();
  if (!browser.grab().save(args[2], "PNG")) {
    std::fprintf(stderr, "htmlshot: cannot write %s\n", qPrintable(args[2]));
    return 1;
  }
  return 0;
}
