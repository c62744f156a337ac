// A QTextBrowser for content pages: the panes, the page window and the
// About box.
//
// - Links are never followed by the browser (setOpenLinks(false)): a click
//   reports the href exactly as the page wrote it (QUrl would rewrite "="
//   command strings, ";", blanks and bytes outside ASCII), on mouse release
//   over the anchor that was pressed.
// - Pages are read as bytes and decoded with the language's code page
//   (UTF-8 pages are kept as they are), then checked (ScanHtmlPage): a page
//   too large or nested too deeply to lay out in time is not handed to the
//   viewer; a message names it.
// - Every resource a page names (pictures, style sheets, backgrounds) is
//   read here, relative to the page's folder, in any letter case, and only
//   inside the content folder that holds the page. Any other name gets an
//   empty resource of its kind (a picture is never left null, or Qt would
//   open the name itself) and, once per name, a message naming it as the
//   page wrote it.
// No frames, image maps or scripts.
#pragma once
#include <QTextBrowser>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ContentBrowser : public QTextBrowser {
  Q_OBJECT
public:
  explicit ContentBrowser(QWidget* parent = nullptr);

  // Loads a page file (full path, an anchor after "#" scrolls to it). False
  // (the browser cleared) when it cannot be read or is refused.
  bool LoadPage(const std::string& path);
  // setSource with a local file URL (fragment = anchor) decodes and checks
  // the same way and keeps source() and the browser's history; the panes
  // use it.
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
  // The page's text for the viewer, its folder, content folder and resource
  // names taken; nullopt (with a message) when it cannot be read or is refused.
  std::optional<QString> ReadPage(const std::string& file);
  std::string WrittenName(const QUrl& name) const;

  std::string folder_;
  std::string root_;
  std::string page_;
  std::vector<std::string> resources_;
  QString pressedAnchor_;
};
