// The program options dialog ("Program Options"): the MIDI parts (channel,
// patch, bank, levels, transposition, velocity, mute), master volume and
// fine tuning, the audio parts' volume and pan, and the general, display and
// video preferences, on the pages "MIDI", "Audio", "General" and "Video"
// (the last only when some song of the content is a video).
//
// MIDI changes are sent at once (mainwindow/ProgramOptionsModel); Cancel
// restores the parts and sends them again; OK checks the entries, takes the
// preferences over and saves both settings files through the hooks.
//
// What belongs to the main window (its track box, the restart rule, the
// pitch controls, the other dialogs) goes through OptionsDialogHooks.
//
// Modal. Window thread only; needs the engine blocks.
#pragma once
#include <functional>
#include <memory>

#include "mainwindow/ProgramOptionsModel.h"
#include "shared/ui/TXQForm.h"

class TCustomKnob;

namespace Ui {
class TQJMIDISETTINGS;
}

// What OK changed that the main window must follow.
struct OptionsChanges {
  bool bitmapSet = false, hints = false, ignoreTaskBar = false, videoMode = false, pianoMode = false;
  bool expandedBitmaps = false, bigPiano = false, brushes = false, memos = false, toolbarCaptions = false;
};

struct OptionsDialogHooks {
  std::function<void(int part)> selectTrack;     // the track box follows the part
  std::function<void()> restartSong;             // stop and play again when a song plays
  std::function<void(int semitones)> semitones;  // the transposition box and its handler
  std::function<void(int cents)> cents;
  std::function<void()> dmaSettings, analyzeSoundCard, systemMixer, audioControls, driverSetup, help;
  std::function<void()> saveSettings;            // both settings files
  std::function<void(const OptionsChanges&)> applied;
};

class TQJMIDISETTINGS : public TXQForm {
  Q_OBJECT
public:
  // `hasVideo`: some song of the content is a video; `songHasAudio`: the
  // current song has audio tracks (else the audio part controls are hidden).
  TQJMIDISETTINGS(OptionsDialogHooks hooks, bool hasVideo, bool songHasAudio, QWidget* owner = nullptr);
  ~TQJMIDISETTINGS() override;

  ProgramOptionsModel& Model() { return *model_; }
  int CurrentAudioPart() const { return audioPart_; }
  void SelectPart(int p);
  void SelectAudioPart(int a);
  // OK: false (dialog open, message shown) when an entry is bad.
  bool Accept();
  void reject() override;

  TCustomKnob* Knob(const char* name) const;
  // The page shown at the next opening (0 MIDI .. 3 Video).
  static int RememberedPage;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowPart();
  void Connect();

  std::unique_ptr<Ui::TQJMIDISETTINGS> ui_;
  std::unique_ptr<ProgramOptionsModel> model_;
  OptionsDialogHooks hooks_;
  bool hasVideo_;
  bool creating_ = true;
  bool showing_ = false;
  int audioPart_ = 1;
  std::string shownSoloStrength_;
};
