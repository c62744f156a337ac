#include "mainwindow/ui/ContentBrowser.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <filesystem>

#include "mainwindow/HtmlLinks.h"
#include "shared/CodePage.h"
#include "shared/ContentPath.h"
#include "shared/StringTable.h"

ContentBrowser::ContentBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

void ContentBrowser::SetDefaultFont(const std::string& face, int pointSize) {
  QFont font = document()->defaultFont();
  if (!face.empty()) font.setFamily(QString::fromStdString(face));
  if (pointSize > 0) font.setPointSize(pointSize);
  document()->setDefaultFont(font);
}

bool ContentBrowser::LoadPage(const std::string& path) {
  std::string file = StripAnchor(path);
  std::string anchor = AnchorOf(path);
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly)) {
    clear();
    return false;
  }
  QByteArray bytes = in.readAll();
  std::string html = ContentTextToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                       CodePageOfLanguage(LanguageIndex));
  page_ = path;
  folder_ = std::filesystem::path(file).parent_path().string();
  setSearchPaths({QString::fromStdString(folder_)});
  setHtml(QString::fromStdString(html));
  if (!anchor.empty()) scrollToAnchor(QString::fromStdString(anchor));
  return true;
}

void ContentBrowser::Reload() {
  if (!page_.empty()) LoadPage(std::string(page_));
  else if (source().isValid()) reload();
}

QVariant ContentBrowser::loadResource(int type, const QUrl& name) {
  // setSource with a local file: the page is decoded like LoadPage does and
  // its folder becomes the root of its pictures.
  if (name.isLocalFile() && type == QTextDocument::HtmlResource) {
    std::string file = name.toLocalFile().toStdString();
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = in.readAll();
    folder_ = std::filesystem::path(file).parent_path().string();
    page_.clear();
    return QString::fromStdString(ContentTextToUtf8(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), CodePageOfLanguage(LanguageIndex)));
  }
  if (folder_.empty()) return {};
  std::string relative;
  if (name.isLocalFile()) {
    // Resolved by Qt against the page's own address: only inside its folder.
    std::filesystem::path inside =
        std::filesystem::path(name.toLocalFile().toStdString()).lexically_relative(folder_);
    if (inside.empty() || *inside.begin() == "..") return {};
    relative = inside.string();
  } else {
    if (name.scheme().size() > 1) return {};  // no network, no other schemes
    relative = name.toString(QUrl::PreferLocalFile).toStdString();
  }
  auto found = FindContentFile(folder_, relative);
  if (!found) return {};
  QFile in(QString::fromStdString(found->string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = in.readAll();
  if (type == QTextDocument::ImageResource) {
    QImage image;
    if (!image.loadFromData(bytes)) return {};
    return image;
  }
  return bytes;
}

void ContentBrowser::mousePressEvent(QMouseEvent* event) {
  pressedAnchor_ = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  QTextBrowser::mousePressEvent(event);
}

void ContentBrowser::mouseReleaseEvent(QMouseEvent* event) {
  QTextBrowser::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || pressedAnchor_.isEmpty()) return;
  QString anchor = anchorAt(event->position().toPoint());
  QString pressed = pressedAnchor_;
  pressedAnchor_.clear();
  if (anchor == pressed) emit linkClickedRaw(anchor);
}
