// A QTextBrowser for content pages: the panes, the page window and the
// About box.
//
// - Links are never followed by the browser (setOpenLinks(false)): a click
//   reports the href exactly as the page wrote it (QUrl would rewrite "="
//   command strings, ";", blanks and bytes outside ASCII), on mouse release
//   over the anchor that was pressed.
// - Pages are read as bytes and decoded with the language's code page
//   (UTF-8 pages are kept as they are).
// - Pictures (PNG, JPEG) and other relative resources resolve inside the
//   page's folder, in any letter case, never outside it.
// No frames, image maps or scripts.
#pragma once
#include <QTextBrowser>
#include <functional>
#include <string>

class ContentBrowser : public QTextBrowser {
  Q_OBJECT
public:
  explicit ContentBrowser(QWidget* parent = nullptr);

  // Loads a page file (full path, an anchor after "#" scrolls to it). False
  // (the browser cleared) when it cannot be read.
  bool LoadPage(const std::string& path);
  // setSource with a local file URL (fragment = anchor) decodes the same way
  // and keeps source() and the browser's history; the panes use it.
  // Loads the last page again (after a font change); nothing before a load.
  void Reload();
  // The page's folder (relative names resolve inside it), "" before a load.
  const std::string& Folder() const { return folder_; }
  // The default face and size (HTMLFontName, HTMLFontSize); "" / 0 keep Qt's.
  void SetDefaultFont(const std::string& face, int pointSize);

  QVariant loadResource(int type, const QUrl& name) override;

signals:
  // A link clicked: the raw href.
  void linkClickedRaw(const QString& href);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::string folder_;
  std::string page_;
  QString pressedAnchor_;
};
