/*
 * Connects page content to the running program: each host method turns a request from a button,
 * hot spot or link into a call on the window, the engine or the program's global state. The button
 * host can exist without a window, so its methods test window_ and then do nothing, return a
 * default or fall back to the global function. The link host holds a reference and needs its
 * window for as long as it lives. Links that carry commands or web addresses go on to the button
 * host, if the window has one at that moment.
 */
#include "mainwindow/ui/WindowHosts.h"

#include <algorithm>
#include <cctype>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/Histories.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PaneLayout.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "instruments/ui/TGuitarWindow.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "audio/ui/TMediaForm.h"
#include "platform/engine/Engine.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/TTextDialog.h"
#include "song/Transport.h"

namespace {
// An empty folder stays empty, since adding a slash would turn "not found" into the root folder.
// "songs" becomes "songs/", and "songs/" is left as it is.
std::string FolderWithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

// Many methods here share their name with a global. The leading :: reaches the global; without it
// the name would mean the method itself.
bool WindowStrumHost::SongPlaying() { return ::SongPlaying != 0; }
void WindowStrumHost::StopCurrentSong() { ::StopCurrentSong(); }
void WindowStrumHost::ShowGuitarNote(int channel, int note, bool on) {
  // A note going on is shown with 127 and one going off with 0. Without a guitar window the note
  // is dropped.
  if (TGuitarWindow* guitar = InstrumentsGuitar()) guitar->ShowNote(channel, note, on ? 127 : 0);
}

std::string WindowButtonHostImpl::DataFileFolder(const std::string& name) {
  return FolderWithSlash(GetDataFileFolder(name));
}
std::string WindowButtonHostImpl::DataFolder() { return ::DataFolder; }
std::string WindowButtonHostImpl::ProgramFolder() { return ::ProgramFolder; }
void WindowButtonHostImpl::ShowTextFile(const std::string& path) { ::ShowTextFile(path); }
bool WindowButtonHostImpl::SongPlaying() { return ::SongPlaying != 0; }
// With a window attached, stopping takes the same path as the Stop button; the plain global stop
// is used only when there is none.
void WindowButtonHostImpl::StopCurrentSong() {
  if (window_) window_->StopButtonClick();
  else ::StopCurrentSong();
}
bool WindowButtonHostImpl::TemporarySettingsActive() { return ::TemporarySettingsActive != 0; }
void WindowButtonHostImpl::ResetTemporarySettings() {
  if (window_) ResetTemporarySettingsIfActive(window_->Transport());
}
void WindowButtonHostImpl::CloseMidiOutPort1() {
  // The port is closed only if its handle is nonzero, and PortVars may still be null.
  if (PortVars && PortVars->OutputHandle[1] != 0) CloseMidiOut(1);
}
void WindowButtonHostImpl::PlayMediaClip(const std::string& path, const std::string& caption,
                                         const std::string& htmlPage, int videoHeight, int videoWidth) {
  ::PlayMediaClip(ClipRequest{path, caption, htmlPage, videoHeight, videoWidth});
}
HelpRect WindowButtonHostImpl::HelpWindowRect() {
  const THelpWindowRect& r = ::HelpWindowRect;
  return {r.X, r.Y, r.Width, r.Height};
}
void WindowButtonHostImpl::SetHelpWindowRect(const HelpRect& r) { ::HelpWindowRect = {r.x, r.y, r.width, r.height}; }
void WindowButtonHostImpl::ShowHTMLPage(const std::string& path, const std::string& caption) {
  ::ShowHTMLPage(path, caption, false);
}
int WindowButtonHostImpl::SongCount() { return ::SongCount; }
std::string WindowButtonHostImpl::ProgramTitle() { return ContentText(::ProgramTitle); }
void WindowButtonHostImpl::LoopSong(const LoopSongRequest& request) {
  if (window_) QueueSongForButton(*window_, request);
}
bool WindowButtonHostImpl::ToolBarVisible() { return window_ && ToolBarWidget() && ToolBarWidget()->isVisible(); }
void WindowButtonHostImpl::SetToolBarVisible(bool visible) {
  // ToggleToolBar can only flip the bar, so the call returns early when the bar already is as
  // requested; otherwise a second "show" would hide it.
  if (!window_ || !ToolBarWidget() || ToolBarWidget()->isVisible() == visible) return;
  ToggleToolBar(*window_);
}
void WindowButtonHostImpl::SetChapterPaneWidth(int width) {
  // The width is kept within 0 to 640, so 700 becomes 640 and -5 becomes 0. It is stored even
  // without a window; only the new layout needs one.
  ChapterFrameSize = std::clamp(width, 0, 640);
  if (window_) RelayoutAll(*window_);
}
void WindowButtonHostImpl::TurnPage(bool next) {
  if (window_) window_->RunMenuCommand(next ? MenuCommand::PageDown : MenuCommand::PageUp);
}
void WindowButtonHostImpl::PressPlay() {
  if (!window_) return;
  // The contents page's song first, when the page names one.
  auto* contents = qobject_cast<ContentBrowser*>(window_->ContentsPane());
  int song = contents ? SongForHtmlPage(contents->source().fileName().toStdString(), CurrentSong) : 0;
  // The number is 0 when the contents pane isn't a ContentBrowser. With no positive number, this
  // acts as the ordinary Play button.
  if (song > 0) PlaySongAlone(*window_, song);
  else window_->PlayButtonClick();
}
void WindowButtonHostImpl::PressStop() {
  if (window_) window_->StopButtonClick();
}
void WindowButtonHostImpl::RememberViewerProcess(int64_t pid, const std::string& name) {
  ::RememberViewerProcess(pid_t(pid), name);
}
void WindowButtonHostImpl::HideMainWindow(bool hide) {
  if (!window_) return;
  if (hide) window_->hide();
  else window_->show();
}
QWidget* WindowToolBarWidget(const TKeyfolio& window) {
  if (window.NewToolBar()) return window.NewToolBar();
  return window.ControlRowWidget();
}

QWidget* WindowButtonHostImpl::ToolBarWidget() const { return window_ ? WindowToolBarWidget(*window_) : nullptr; }

std::string WindowLinkHost::DataFileFolder(const std::string& name) { return FolderWithSlash(GetDataFileFolder(name)); }
// The file is looked up by its name without the anchor, and the anchor is then put back for
// ShowPaneFile, which splits it off again. For "song3.htm#4" the search is for "song3.htm", and
// the pane gets the path found plus "#4".
void WindowLinkHost::ShowPage(LinkPane pane, const std::string& folder, const std::string& page) {
  if (folder.empty()) return;  // the locator has said why
  std::string name = StripAnchor(page);
  std::string anchor = AnchorOf(page);
  auto found = FindContentFile(folder, name);
  if (!found) return;  // the dispatch has said why
  std::string path = found->string();
  if (!anchor.empty()) path += "#" + anchor;
  ShowPaneFile(pane == LinkPane::Chapter ? window_.ChapterPane() : window_.ContentsPane(), path);
}
void WindowLinkHost::AddPageHistory(const std::string& page) { window_.PageHistory().Add(page); }
// Whatever is playing is stopped through the window's Stop button before the page's song starts.
void WindowLinkHost::PlaySongForPage(int song) {
  window_.StopButtonClick();
  PlaySongAlone(window_, song);
}
int WindowLinkHost::CurrentSong() { return ::CurrentSong; }
void WindowLinkHost::RunCommand(const std::string& command) {
  if (window_.ButtonHost()) ParseButtonCommand(command, *window_.ButtonHost());
}
void WindowLinkHost::PlayClip(const std::string& path, uint16_t captionId) {
  // Takes the last four characters, or the whole path if it is shorter, and raises them to upper
  // case, so "tune.mid" also counts as ".MID".
  std::string upper = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  // The cast matters for bytes above 127: toupper is undefined for negative values other than EOF.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Caption id 0 means no caption, so the string table isn't asked.
  PlayClipFromWindow(window_, path, captionId ? LoadStringById(captionId) : std::string(), {}, 0, 0, upper == ".MID");
}
void WindowLinkHost::OpenAddress(const std::string& address) {
  if (window_.ButtonHost()) OpenWebAddress(address, *window_.ButtonHost());
}
void WindowLinkHost::ShowRefusal(const std::string& text) { ShowErrorBox(text); }
