// The transport inside the running window: the window's parts of the
// transport host, the commands by menu entry and tool bar role, the page
// scroll bar, and the boxes following each load. The boxes themselves are
// TTransportControls (TKeyfolioTransport.cpp). Its commands are in
// WindowTransportCommands.cpp. Window thread only.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "mainwindow/EventPump.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/Timeline.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TNewToolBar.h"

class QEvent;
class QScrollBar;
class TPageView;
class TTimelinePanel;
class TTransportControls;

class WindowTransport : public QObject, public PumpListener {
public:
  explicit WindowTransport(TKeyfolio& window);
  ~WindowTransport() override;

  // The contents pane at the section's anchor (when the content asks).
  void ScrollContentsToSection(int section);
  void FinishInit();

  // Test automation: "type=0;tempo=150;transpose=2;cents=10;halfmidi=0;half=1;loop=2;marks=200-400;play=1"
  // sets what the boxes and buttons would, in that order, on the song
  // loaded at start-up, and plays it.
  void ApplyAutomation(const QString& settings);
  void FollowPosition(bool) override;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  static int CurrentPart();
  TransportCommands& Commands() { return t_.commands; }
  TransportHost& Host() { return t_.host; }
  void SetPressed(ToolbarRole role, bool on);
  TTimelinePanel* Timeline() const { return w_.Timeline(); }
  TPageView* PageView() const { return w_.PageView(); }
  int CurrentBar() const;
  void InstallHostParts();
  TimelineState& Marks();
  void RecomputeLoop(bool keepLength);

  // ---- commands ----

  void Play();
  void Stop();
  void ToggleLoop(bool down);
  bool MediaOnly() const;
  void Mute(bool down);
  void SoloClick(bool down);

  // An open mixer shows the solo and mutes the main window has just changed.
  static void RefreshMixer();

  // The media-type box's choice: what plays changes under the restart rule.
  void PlayTypeChange(int index);
  void HalfSpeedClick(bool down);

  // "Alternate/Normal Tempo": half speed on or off; off on a song with
  // audio also undoes the tempo and transposition.
  void AlternateTempo();

  // Keypad 0 and ".": a chord step in the current track; a video alone
  // without MIDI moves by a second.
  void ChordStep(bool forward);
  void InstallCommands();

  // ---- the page scroll bar ----

  void ConnectScrollBar();

  // ---- after a load ----

  // The boxes follow what the loader made current (it reports a new song
  // through the tempo display and the position updates).
  void FollowLoad();

  // The media-type box: one item for a song with one kind of media, else
  // the four ways of playing it (the index is PlayMediaType).
  void FillPlayTypes();

  struct Loaded {
    int song = -2;
    std::string midi, wave;
    int32_t bars = -1;
    uint8_t type = 255;
    bool operator==(const Loaded&) const = default;
  };

  TKeyfolio& w_;
  MainTransportState& t_;
  TTransportControls* controls_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  TimelineState marks_;  // while the window has no timeline panel
  bool loopDown_ = false;
  bool halfDown_ = false;
  uint8_t playTypeBeforeHalfSpeed_ = 255;
  Loaded loaded_;
};
