// The hosts the main window hands its content to: what page buttons, hot
// spots and "=" links run against (one per program, attached to the window
// while it lives), and what the panes' links run against. Window thread only.
#pragma once
#include <string>

#include "content/ChordStrum.h"
#include "content/PageButtons.h"
#include "mainwindow/HtmlLinkDispatch.h"

class QWidget;
class TKeyfolio;

class WindowStrumHost : public StrumHost {
public:
  bool SongPlaying() override;
  void StopCurrentSong() override;
  int CurrentPart() override { return 1; }
  void ShowGuitarNote(int channel, int note, bool on) override;
};

class WindowButtonHostImpl : public PageButtonHost {
public:
  void Attach(TKeyfolio* window) { window_ = window; }
  TKeyfolio* Window() const { return window_; }

  std::string DataFileFolder(const std::string& name) override;
  std::string DataFolder() override;
  std::string ProgramFolder() override;
  void ShowTextFile(const std::string& path) override;
  bool SongPlaying() override;
  void StopCurrentSong() override;
  bool TemporarySettingsActive() override;
  void ResetTemporarySettings() override;
  void CloseMidiOutPort1() override;
  void PlayMediaClip(const std::string& path, const std::string& caption, const std::string& htmlPage, int videoHeight,
                     int videoWidth) override;
  HelpRect HelpWindowRect() override;
  void SetHelpWindowRect(const HelpRect& r) override;
  void ShowHTMLPage(const std::string& path, const std::string& caption) override;
  int SongCount() override;
  std::string ProgramTitle() override;
  void LoopSong(const LoopSongRequest& request) override;
  bool ToolBarVisible() override;
  void SetToolBarVisible(bool visible) override;
  void SetChapterPaneWidth(int width) override;
  void TurnPage(bool next) override;
  void PressPlay() override;
  void PressStop() override;
  void RememberViewerProcess(int64_t pid, const std::string& name) override;
  void HideMainWindow(bool hide) override;
  StrumHost& Strum() override { return strum_; }

  // The new tool bar, else the control row.
  QWidget* ToolBarWidget() const;

private:
  TKeyfolio* window_ = nullptr;
  WindowStrumHost strum_;
};

// The window's new tool bar, else its control row.
QWidget* WindowToolBarWidget(const TKeyfolio& window);

// The panes' links through the window.
class WindowLinkHost : public HtmlLinkHost {
public:
  explicit WindowLinkHost(TKeyfolio& window) : window_(window) {}
  std::string DataFileFolder(const std::string& name) override;
  void ShowPage(LinkPane pane, const std::string& folder, const std::string& page) override;
  void AddPageHistory(const std::string& page) override;
  void PlaySongForPage(int song) override;
  int CurrentSong() override;
  void RunCommand(const std::string& command) override;
  void PlayClip(const std::string& path, uint16_t captionId) override;
  void OpenAddress(const std::string& address) override;
  void ShowRefusal(const std::string& text) override;

private:
  TKeyfolio& window_;
};
