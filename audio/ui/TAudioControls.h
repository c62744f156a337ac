// The audio mixer window ("Audio Controls"): a small stay-on-top window with
// a strip per audio track (volume and pan knobs, Mute and Solo buttons),
// buttons that set every pan (Mono, Stereo) or volume (Vol=90, Vol=40), and
// "Full Solo Strength".
//
// The rules are in audio/AudioMixerModel; this window reads the shared state,
// applies one rule per control and writes it back, then asks the main window
// through the hooks to restart a playing song (once per change: knobs apply
// when a drag ends, not on every value).
//
// Modeless; closing frees it (the close rule) and remembers its position in
// UserSettings. Window thread only.
#pragma once
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/ui/TXQForm.h"

class QAbstractButton;
class TCustomKnob;

namespace Ui {
class TAudioControls;
}

struct AudioControlsHooks {
  // The main window's restart rule: when a song plays, stop it and start it
  // again from the current position (no page redraw).
  std::function<void()> apply;
  // A track became the current one (the main window's track box follows).
  std::function<void(int track)> currentTrack;
  // The main window's Mute and Solo buttons take a state.
  std::function<void(bool down)> mainMute;
  std::function<void(bool down)> mainSolo;
  // The window closed (MixerOpen := 0 on the main window).
  std::function<void()> closed;
  // "Full Solo Strength" changed (MuteOtherTracksDuringSolo already set):
  // the main window's own solo is made again at the new strength.
  std::function<void()> soloStrengthChanged;
  // When both are set the main window owns the solo (which track, at what
  // strength): the Solo buttons solo and release through `solo`, and show
  // `soloedTrack` (0 none) instead of the mixer's own solo.
  std::function<void(int track, bool down)> solo;
  std::function<int()> soloedTrack;
  // The levels (tracks 1..4) the main window's solo plays; the Vol knobs
  // show them while it lasts.
  std::function<std::array<uint8_t, 5>()> soloLevels;
};

class TAudioControls : public TXQForm {
  Q_OBJECT
public:
  // `partNames`: the content's part names (the first four label the strips).
  TAudioControls(std::vector<std::string> partNames, AudioControlsHooks hooks, QWidget* owner = nullptr);
  ~TAudioControls() override;

  // Shows the shared state: Solo n down exactly when the soloed track is n, Mute n
  // from the mute bytes, the knobs from the levels, the check box from
  // MuteOtherTracksDuringSolo.
  void UpdateControls();

  // What each control does (the controls call these).
  void VolumeFinished(int track);
  void PanFinished(int track);
  void MuteClicked(int track);
  void SoloClicked(int track);
  void Mono();
  void Stereo();
  void AllVolumes(int volume);
  void FullSoloStrengthClicked();

  TCustomKnob* VolumeKnob(int track) const;
  TCustomKnob* PanKnob(int track) const;
  QAbstractButton* MuteButton(int track) const;
  QAbstractButton* SoloButton(int track) const;

protected:
  void FormClose(CloseAction& action) override;

private:
  template <class F>
  void Change(F&& rule);
  int Strength() const;
  bool MainOwnsSolo() const;
  int SoloedHere() const;  // the soloed track (1..4) the Solo buttons show, 0 none

  std::unique_ptr<Ui::TAudioControls> ui_;
  AudioControlsHooks hooks_;
  bool updating_ = false;
};
