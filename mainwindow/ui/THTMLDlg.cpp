/*
 * Shows HTML pages in a modeless window that is replaced for each new page, and the about page in
 * a modal box. ShowHTMLPage retires the open window, builds a new one, loads the page and then
 * places it, beside the active modal dialog if there is one. Clicked links arrive as raw href text
 * and are either handled in the window or passed to a handler kept in this unit. Those handlers
 * are shared by both kinds of window, so they are installed once rather than per window.
 * InstallHelpPages routes help contexts into the same page window.
 */
#include "mainwindow/ui/THTMLDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QToolButton>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/PageWindowPlacement.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"
#include "ui_TAboutHTMLDlg.h"
#include "ui_THTMLDlg.h"

namespace {

constexpr uint16_t kStrVersion = 62;
constexpr uint16_t kStrOk = 270;
constexpr uint16_t kStrAbout = 303;
constexpr uint16_t kStrHelp = 773;
constexpr uint16_t kStrWebPage = 823;
constexpr uint16_t kStrBuild = 883;
constexpr uint16_t kStrNothingSelected = 9900;
constexpr uint16_t kStrSelectionCopied = 9901;
constexpr uint16_t kStrNoHelpPage = 9476;

PageLinkHandler linkHandler;
PagePrintHandler printHandler;
WebAddressHandler webHandler;
// A QPointer turns null by itself when the window is destroyed, so closing a page needs no
// bookkeeping here.
QPointer<THTMLDlg> pageWindow;

QString Q(const std::string& text) { return QString::fromStdString(text); }

void ApplyDefaultFont(ContentBrowser* viewer) {
  viewer->SetDefaultFont(UserSettings.HTMLFontName, UserSettings.HTMLFontSize);
}

// Without a primary screen the placement arithmetic still gets a usable size, 1024 x 768.
QRect ScreenRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// The three setters hand back the handler they replace, so a caller can put it back later.
PageLinkHandler SetPageLinkHandler(PageLinkHandler handler) { return std::exchange(linkHandler, std::move(handler)); }
PagePrintHandler SetPagePrintHandler(PagePrintHandler handler) {
  return std::exchange(printHandler, std::move(handler));
}
WebAddressHandler SetWebAddressHandler(WebAddressHandler handler) {
  return std::exchange(webHandler, std::move(handler));
}

THTMLDlg::THTMLDlg(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::THTMLDlg>()) {
  ui_->setupUi(this);
  setModal(false);
  ApplyDefaultFont(ui_->HTMLViewer1);
  // The button's state is taken once, here: a print handler installed later enables it only in
  // windows created after that.
  ui_->PrintButton->setEnabled(static_cast<bool>(printHandler));
  connect(ui_->HTMLViewer1, &ContentBrowser::linkClickedRaw, this, &THTMLDlg::LinkClicked);
  connect(ui_->PrintButton, &QToolButton::clicked, this, [] {
    if (printHandler) printHandler();
  });
  connect(ui_->ClipboardButton, &QToolButton::clicked, this, &THTMLDlg::CopySelection);
}

THTMLDlg::~THTMLDlg() = default;

ContentBrowser* THTMLDlg::Viewer() const { return ui_->HTMLViewer1; }

bool THTMLDlg::LoadPage(const std::string& path) { return ui_->HTMLViewer1->LoadPage(path); }

// The close box, Esc and "CLOSE" all come here (QDialog's close handling
// calls reject); the window is freed.
void THTMLDlg::reject() {
  QDialog::reject();
  // The keys go back to the main window, window manager or not.
  if (QWidget* owner = parentWidget()) owner->activateWindow();
  // Deletion waits for the event loop because reject can run inside the viewer's own link signal,
  // by way of LinkClicked; deleting at once would destroy the sender during its call.
  deleteLater();
}

void THTMLDlg::LinkClicked(const QString& href) {
  // Blanks around the word and its case don't matter: " close " closes the window too.
  if (href.trimmed().toUpper() == "CLOSE") {
    reject();
    return;
  }
  // Only a help window tries to resolve the link as a help page. An empty target falls through to
  // the general link handler.
  if (showsHelp_) {
    const std::string target = HelpLinkTarget(href.toStdString());
    if (!target.empty()) {
      LoadPage(target);
      return;
    }
  }
  if (linkHandler) linkHandler(href.toStdString());
}

void THTMLDlg::CopySelection() {
  QTextCursor cursor = ui_->HTMLViewer1->textCursor();
  if (!cursor.hasSelection()) {
    ShowMessageOk(LoadStringById(kStrNothingSelected));
    return;
  }
  ui_->HTMLViewer1->copy();
  ShowMessageOk(LoadStringById(kStrSelectionCopied));
}

THTMLDlg* HTMLPageWindow() { return pageWindow.data(); }

void ShowHTMLPage(const std::string& path, const std::string& caption, bool asHelp) {
  // A link of the open window may be what asks for the new page: the old
  // window goes only once its click has returned.
  if (pageWindow) {
    pageWindow->hide();
    // The old window is still alive after this call; pageWindow is pointed at the new one below,
    // so HTMLPageWindow never returns the retired one.
    pageWindow->deleteLater();
  }
  // A window owned by the main form would be blocked by a modal dialog.
  QWidget* dialog = QApplication::activeModalWidget();
  auto* window = new THTMLDlg(dialog ? dialog : ApplicationMainForm());
  pageWindow = window;
  window->SetShowsHelp(asHelp);
  window->LoadPage(path);
  if (asHelp)
    window->setWindowTitle(Q(ContentText(ProgramTitle) + " " + LoadStringById(kStrHelp)));
  else
    window->setWindowTitle(Q(caption.empty() ? path : caption));
  QRect screen = ScreenRect();
  QRect frame = window->geometry();
  WindowRect placed = PageWindowRect(HelpWindowRect, asHelp, {frame.x(), frame.y(), frame.width(), frame.height()},
                                     screen.width(), screen.height());
  if (dialog) {
    const QRect d = dialog->frameGeometry();
    const QRect area = dialog->screen() ? dialog->screen()->availableGeometry() : screen;
    // The dialog's own frame stands for the page window's, which has none yet.
    const QRect inner = dialog->geometry();
    // The frame is left and top border, then the total of both sides. A dialog framed at 100,100
    // with 400 x 300 whose inside is at 104,128 with 392 x 268 gives {4, 28, 8, 32}.
    const WindowRect frame{inner.x() - d.x(), inner.y() - d.y(), d.width() - inner.width(),
                           d.height() - inner.height()};
    // Over the dialog if it must be, never over its buttons.
    std::vector<WindowRect> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      // Buttons hidden within the dialog take no room and must not restrict the placement.
      if (!b->isVisibleTo(dialog)) continue;
      // Button positions are relative to their parents; the dialog and area rectangles are in
      // screen coordinates, so these are converted to match.
      const QPoint at = b->mapToGlobal(QPoint(0, 0));
      buttons.push_back({at.x(), at.y(), b->width(), b->height()});
    }
    placed = WindowBeside(placed, {d.x(), d.y(), d.width(), d.height()},
                          {area.x(), area.y(), area.width(), area.height()}, frame, buttons);
  }
  // Placing comes before show, so the window doesn't first appear elsewhere and then jump.
  window->setGeometry(placed.x, placed.y, placed.width, placed.height);
  window->show();
}

void InstallHelpPages() {
  SetHelpHandler([](int context) {
    std::string path = HelpPathForContext(context);
    // A set without help pages says so rather than ignore the key.
    if (path.empty()) return ShowErrorText(LoadStringById(kStrNoHelpPage) + " " + HelpPageName(kHelpContextMainWindow));
    ShowHTMLPage(path, "", true);
  });
}

std::string AboutVersionText() {
  return LoadStringById(kStrVersion) + " 1.0  (" + LoadStringById(kStrBuild) + " 76)";
}

TAboutHTMLDlg::TAboutHTMLDlg(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TAboutHTMLDlg>()) {
  ui_->setupUi(this);
  if (LanguageModule != 0) ui_->Button1->setText(Q(LoadStringById(kStrOk)));
  ApplyDefaultFont(ui_->HTMLViewer1);
  ui_->VersionPanel->setText(Q(AboutVersionText()));
  ui_->WebPageButton->setText(Q(LoadStringById(kStrWebPage) + WebPageAddress));
  setWindowTitle(Q(LoadStringById(kStrAbout) + " " + ContentText(ProgramTitle)));
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->WebPageButton, &QPushButton::clicked, this, [] {
    if (webHandler) webHandler(WebPageAddress);
  });
  // Links of the about page go where the page window's go.
  connect(ui_->HTMLViewer1, &ContentBrowser::linkClickedRaw, this, [](const QString& href) {
    if (linkHandler) linkHandler(href.toStdString());
  });
  std::string name = SongFilePrefix + "ABOUT.HTM";
  // If the folder or the page isn't found, the box still opens, with its version line and buttons
  // but no page loaded.
  std::string folder = FindDataFileFolderQuietly(name);
  if (!folder.empty())
    if (auto found = FindContentFile(folder, name)) ui_->HTMLViewer1->LoadPage(found->string());
}

TAboutHTMLDlg::~TAboutHTMLDlg() = default;

ContentBrowser* TAboutHTMLDlg::Viewer() const { return ui_->HTMLViewer1; }

void ShowAboutBox() {
  TAboutHTMLDlg box(ApplicationMainForm());
  box.exec();
}
