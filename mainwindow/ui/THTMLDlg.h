// The HTML page window: one modeless window at a time for lesson texts,
// help pages and pages opened by links and page buttons, and the About box.
//
// Links in a page: "CLOSE" (any case) closes the window; in a help page a
// link to another help page opens it in the same window; every other link
// goes to the installed link handler (the main window's contents-pane
// handler). Esc closes. The window is freed when it closes.
//
// Window thread only.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class THTMLDlg;
class TAboutHTMLDlg;
}
class ContentBrowser;

class THTMLDlg : public QDialog {
  Q_OBJECT
public:
  explicit THTMLDlg(QWidget* owner = nullptr);
  ~THTMLDlg() override;

  ContentBrowser* Viewer() const;
  bool LoadPage(const std::string& path);
  // A help page's window keeps the links between help pages.
  void SetShowsHelp(bool help) { showsHelp_ = help; }
  bool ShowsHelp() const { return showsHelp_; }
  void reject() override;  // Esc, the close box, "CLOSE": hidden and freed

private:
  void LinkClicked(const QString& href);
  void CopySelection();

  std::unique_ptr<Ui::THTMLDlg> ui_;
  bool showsHelp_ = false;
};

// What the page window hands to the main window.
using PageLinkHandler = std::function<void(const std::string& href)>;
using PagePrintHandler = std::function<void()>;
using WebAddressHandler = std::function<void(const std::string& address)>;
// Installed by the main window; each returns the previous one. Without a
// print handler the Print button is disabled.
PageLinkHandler SetPageLinkHandler(PageLinkHandler handler);
PagePrintHandler SetPagePrintHandler(PagePrintHandler handler);
WebAddressHandler SetWebAddressHandler(WebAddressHandler handler);

// Shows a page file (full path, anchor allowed) in the page window, closing
// the one that is open. Caption: for help pages ProgramTitle + " " + "Help"
// and the window at the screen's right edge; else `caption`, or the path
// when it is empty. HelpWindowRect, when set, places the window. The
// window's owner is the application's main form; while a modal dialog is
// up (help asked for from it), the dialog, so that the page can be used and
// closed at once, and the window goes beside the dialog, covering none of it.
void ShowHTMLPage(const std::string& path, const std::string& caption, bool asHelp);
// The open page window, nullptr when none.
THTMLDlg* HTMLPageWindow();

// Installs the help handler: each help context opens its page
// (HelpPathForContext) in the page window as help; a content without help
// pages does nothing.
void InstallHelpPages();

class TAboutHTMLDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAboutHTMLDlg(QWidget* owner = nullptr);
  ~TAboutHTMLDlg() override;
  ContentBrowser* Viewer() const;

private:
  std::unique_ptr<Ui::TAboutHTMLDlg> ui_;
};

// The About box, modal: the content's about page (prefix + "ABOUT.HTM")
// when it exists, the version, and the button that opens WebPageAddress.
void ShowAboutBox();
// The version line: "Version 1.0  (Build 76)" from strings 62 and 883.
std::string AboutVersionText();
