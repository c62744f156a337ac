// The two HTML panes: their links, the hosts the page buttons, hot spots and
// links run against, and loading a page file into a pane.
#include <QTextBrowser>
#include <QUrl>
#include <memory>

#include "mainwindow/HtmlLinkDispatch.h"
#include "mainwindow/HtmlLinks.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/WindowHosts.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"

namespace {

ContentBrowser* Pane(QTextBrowser* pane) { return qobject_cast<ContentBrowser*>(pane); }

// The hosts the window's content runs against: page buttons, hot spots
// and "=" links, and the panes' links. The window owns it.
class ViewHosts : public QObject {
public:
  explicit ViewHosts(TKeyfolio& window) : window_(window), links(window) {
    buttons.Attach(&window);
    window.SetButtonHost(&buttons);
  }
  ~ViewHosts() override {
    SetPageLinkHandler({});
    SetWebAddressHandler({});
    window_.SetButtonHost(nullptr);
  }
  TKeyfolio& window_;
  WindowButtonHostImpl buttons;
  WindowLinkHost links;
};

void ConnectPanes(TKeyfolio& window, WindowLinkHost* links) {
  for (auto [pane, side] : {std::pair{window.ChapterPane(), LinkPane::Chapter},
                            std::pair{window.ContentsPane(), LinkPane::Contents}}) {
    ContentBrowser* browser = Pane(pane);
    if (!browser) continue;
    browser->SetDefaultFont(UserSettings.HTMLFontName, UserSettings.HTMLFontSize);
    QObject::connect(browser, &ContentBrowser::linkClickedRaw, &window, [&window, side, links](const QString& href) {
      HandleHtmlLink(href.toStdString(), side, *links);
      // The click gave the pane the keys: Space and the page keys are the window's.
      if (QWidget* c = window.centralWidget(); c && c->isVisible()) c->setFocus();
    });
  }
  // Links in the page window go where the contents pane's go; its Print is a later addition.
  SetPageLinkHandler([links](const std::string& href) { HandleHtmlLink(href, LinkPane::Contents, *links); });
  SetWebAddressHandler([&window](const std::string& address) {
    if (window.ButtonHost()) OpenWebAddress(address, *window.ButtonHost());
  });
}

}  // namespace

void InstallPanes(TKeyfolio& window) {
  auto hosts = std::make_unique<ViewHosts>(window);
  WindowLinkHost* links = &hosts->links;
  window.AdoptPart(std::move(hosts));
  ConnectPanes(window, links);
}

void ShowPaneFile(QTextBrowser* pane, const std::string& path) {
  if (!pane) return;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(StripAnchor(path)));
  std::string anchor = AnchorOf(path);
  if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
  pane->setSource(url);
}
