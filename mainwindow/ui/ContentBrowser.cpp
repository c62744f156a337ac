#include "mainwindow/ui/ContentBrowser.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QCoreApplication>
#include <filesystem>
#include <optional>

#include "content/HtmlPageCheck.h"
#include "content/SongLibrary.h"
#include "mainwindow/HtmlLinks.h"
#include "shared/CodePage.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kStrPageTooLarge = 9786;
constexpr uint16_t kStrPageTooDeep = 9787;
constexpr uint16_t kStrPageTooComplex = 9788;
// A picture, style sheet or other resource larger than this is not read.
constexpr qint64 kMaxResourceBytes = 64 << 20;

// Opens and reads at most `limit` + 1 bytes (so a larger file is told apart).
std::optional<QByteArray> ReadFile(const std::string& path, qint64 limit) {
  QFile in(QString::fromStdString(path));
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  return in.read(limit + 1);
}

// Messages wait for the window's loop: a resource is asked for during
// layout and painting, where a box must not open.
void ShowLater(std::string text) {
  QTimer::singleShot(0, QCoreApplication::instance(), [text = std::move(text)] { ShowErrorText(text); });
}
void RefuseLater(std::string name) {
  QTimer::singleShot(0, QCoreApplication::instance(), [name = std::move(name)] { ReportContentRefusalOnce(name); });
}

std::string WithNumber(uint16_t id, long long number) {
  std::string text = LoadStringById(id);
  if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

// The content folder a page lies in: the data folder or the disc's; a page
// outside both keeps its resources to its own folder.
std::string RootOf(const std::string& file) {
  for (const std::string& root : {ContentFolders.Data, ContentFolders.CdRomMount})
    if (!root.empty() && StaysInsideFolder(root, file)) return root;
  return fs::path(file).parent_path().string();
}

// What stands in for a resource that is not read: an image that is not
// null (a null one makes Qt load the name itself), or empty bytes.
QVariant Placeholder(int type) {
  if (type == QTextDocument::ImageResource) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
  }
  return QByteArray("");
}

}  // namespace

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

std::optional<QString> ContentBrowser::ReadPage(const std::string& file) {
  const HtmlPageLimits limits;
  auto bytes = ReadFile(file, qint64(limits.maxBytes));
  if (!bytes) return std::nullopt;
  std::string root = RootOf(file);
  std::string shown = fs::path(file).lexically_relative(root).string();
  if (shown.empty() || shown.rfind("..", 0) == 0) shown = file;
  if (size_t(bytes->size()) > limits.maxBytes) {
    ShowLater(WithNumber(kStrPageTooLarge, (long long)(limits.maxBytes >> 20)) + " " + shown);
    return std::nullopt;
  }
  std::string html = ContentTextToUtf8(std::string_view(bytes->constData(), size_t(bytes->size())),
                                       CodePageOfLanguage(LanguageIndex));
  HtmlPageScan scan = ScanHtmlPage(html, limits);
  switch (scan.verdict) {
    case HtmlPageVerdict::Ok:
      break;
    case HtmlPageVerdict::TooLarge:
      ShowLater(WithNumber(kStrPageTooLarge, (long long)(limits.maxBytes >> 20)) + " " + shown);
      return std::nullopt;
    case HtmlPageVerdict::TooDeep:
      ShowLater(WithNumber(kStrPageTooDeep, limits.maxDepth) + " " + shown);
      return std::nullopt;
    case HtmlPageVerdict::TablesTooDeep:
      ShowLater(WithNumber(kStrPageTooDeep, limits.maxTableDepth) + " " + shown);
      return std::nullopt;
    case HtmlPageVerdict::TooComplex:
      ShowLater(LoadStringById(kStrPageTooComplex) + " " + shown);
      return std::nullopt;
  }
  folder_ = fs::path(file).parent_path().string();
  root_ = root;
  // Each name that leads out is named as the page wrote it, whether or not
  // the viewer asks for it (several names can reach one file).
  for (const std::string& name : scan.resources) {
    PageResourceError error = PageResourceError::None;
    ResolvePageResource(root_, folder_, name, &error);
    if (IsResourceRefusal(error)) RefuseLater(name);
  }
  resources_ = std::move(scan.resources);
  return QString::fromStdString(html);
}

bool ContentBrowser::LoadPage(const std::string& path) {
  std::string file = StripAnchor(path);
  std::string anchor = AnchorOf(path);
  auto html = ReadPage(file);
  if (!html) {
    clear();
    return false;
  }
  page_ = path;
  document()->setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(folder_ + "/")));
  setHtml(*html);
  if (!anchor.empty()) scrollToAnchor(QString::fromStdString(anchor));
  return true;
}

void ContentBrowser::Reload() {
  if (!page_.empty()) LoadPage(std::string(page_));
  else if (source().isValid()) reload();
}

std::string ContentBrowser::WrittenName(const QUrl& name) const {
  const QUrl base = document()->baseUrl();
  for (const std::string& written : resources_) {
    QUrl url(QString::fromStdString(written));
    if (url == name || base.resolved(url) == name) return written;
  }
  return {};
}

QVariant ContentBrowser::loadResource(int type, const QUrl& name) {
  // setSource with a local file: the page is read and checked like LoadPage
  // does and its folder becomes the root of its pictures.
  if (type == QTextDocument::HtmlResource) {
    if (!name.isLocalFile()) return QString("<html></html>");
    page_.clear();
    auto html = ReadPage(name.toLocalFile().toStdString());
    if (!html) {
      folder_.clear();
      resources_.clear();
      return QString("<html></html>");
    }
    return *html;
  }
  if (folder_.empty()) return Placeholder(type);
  std::string written = WrittenName(name);
  std::string lookup = written;
  const bool named = !written.empty();  // refusals of the page's own names were told at its load
  if (!named) {
    // Not a name the page holds as written (Qt made it up): its text, and
    // a local file only as a name relative to the page's folder.
    written = name.toString().toStdString();
    lookup = name.isLocalFile() ? fs::path(name.toLocalFile().toStdString()).lexically_relative(folder_).string()
                                : written;
    if (lookup.empty()) lookup = written;
  }
  PageResourceError error = PageResourceError::None;
  auto file = ResolvePageResource(root_, folder_, lookup, &error);
  if (!file) {
    if (IsResourceRefusal(error) && !named) RefuseLater(written);
    return Placeholder(type);
  }
  auto bytes = ReadFile(file->string(), kMaxResourceBytes);
  if (!bytes || bytes->size() > kMaxResourceBytes) return Placeholder(type);
  if (type == QTextDocument::ImageResource) {
    QImage image;
    if (!image.loadFromData(*bytes)) return Placeholder(type);
    return image;
  }
  return *bytes;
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
