/*
 * Shows the shared mixer state as four strips of knobs and buttons and turns each user action into
 * one rule on that state. Most actions go through Change, which loads the state, applies the rule,
 * stores the result, calls the hooks for what differs and refreshes the controls. The solo can
 * belong either to the mixer state or to the main window, and MainOwnsSolo decides which path the
 * Solo and Mute buttons take. UpdateControls sets updating_ while it writes to the controls.
 */
#include "audio/ui/TAudioControls.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "audio/AudioMixerModel.h"
#include "shared/SettingsKeys.h"
#include "shared/ui/TCustomKnob.h"
#include "ui_TAudioControls.h"

TAudioControls::TAudioControls(std::vector<std::string> partNames, AudioControlsHooks hooks, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TAudioControls>()), hooks_(std::move(hooks)) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(false);
  const QColor face = palette().color(QPalette::Window);
  QLabel* labels[] = {ui_->Track1Label, ui_->Track2Label, ui_->Track3Label, ui_->Track4Label};
  for (int n = 1; n <= kMixerTracks; ++n) {
    // With fewer than four part names the remaining strips keep the captions from the form.
    if (size_t(n) <= partNames.size()) labels[n - 1]->setText(QString::fromStdString(partNames[n - 1]));
    for (TCustomKnob* k : {VolumeKnob(n), PanKnob(n)}) {
      k->SetMinValue(0);
      k->SetMaxValue(127);
      k->SetFaceColor(face);
    }
    // n is captured by value, as each handler outlives the loop and must keep its own track
    // number.
    VolumeKnob(n)->OnFinishedEditing = [this, n](TCustomKnob*) { VolumeFinished(n); };
    PanKnob(n)->OnFinishedEditing = [this, n](TCustomKnob*) { PanFinished(n); };
    connect(MuteButton(n), &QAbstractButton::clicked, this, [this, n] { MuteClicked(n); });
    connect(SoloButton(n), &QAbstractButton::clicked, this, [this, n] { SoloClicked(n); });
  }
  connect(ui_->MonoButton, &QPushButton::clicked, this, [this] { Mono(); });
  connect(ui_->StereoButton, &QPushButton::clicked, this, [this] { Stereo(); });
  connect(ui_->Vol90Button, &QPushButton::clicked, this, [this] { AllVolumes(90); });
  connect(ui_->Vol40Button, &QPushButton::clicked, this, [this] { AllVolumes(40); });
  connect(ui_->SoloStrengthCheckBox, &QCheckBox::clicked, this, [this] { FullSoloStrengthClicked(); });
  connect(ui_->Button4, &QPushButton::clicked, this, [this] { close(); });

  // This size stands in when there is no primary screen, so the position rule still gets usable
  // bounds.
  QRect screen(0, 0, 1280, 1024);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
  const WindowPos p = MixerWindowPosition(UserSettings.LastAudioControlXPos, UserSettings.LastAudioControlYPos,
                                          screen.width(), screen.height());
  move(p.left, p.top);
  UpdateControls();
}

TAudioControls::~TAudioControls() = default;

TCustomKnob* TAudioControls::VolumeKnob(int n) const {
  TCustomKnob* k[] = {ui_->VolumeKnob1, ui_->VolumeKnob2, ui_->VolumeKnob3, ui_->VolumeKnob4};
  // Tracks count from 1 and the array from 0. Out-of-range numbers are clamped, so 0 gives the
  // first knob and 9 the last; the array needs an entry for each track up to kMixerTracks.
  return k[std::clamp(n, 1, kMixerTracks) - 1];
}
TCustomKnob* TAudioControls::PanKnob(int n) const {
  TCustomKnob* k[] = {ui_->PanKnob1, ui_->PanKnob2, ui_->PanKnob3, ui_->PanKnob4};
  return k[std::clamp(n, 1, kMixerTracks) - 1];
}
QAbstractButton* TAudioControls::MuteButton(int n) const {
  QAbstractButton* b[] = {ui_->MuteButton1, ui_->MuteButton2, ui_->MuteButton3, ui_->MuteButton4};
  return b[std::clamp(n, 1, kMixerTracks) - 1];
}
QAbstractButton* TAudioControls::SoloButton(int n) const {
  QAbstractButton* b[] = {ui_->SoloButton1, ui_->SoloButton2, ui_->SoloButton3, ui_->SoloButton4};
  return b[std::clamp(n, 1, kMixerTracks) - 1];
}

// Both hooks are required, so callers that see true may call solo and soloedTrack without testing
// them again.
bool TAudioControls::MainOwnsSolo() const { return hooks_.solo && hooks_.soloedTrack; }

int TAudioControls::SoloedHere() const {
  if (MainOwnsSolo()) return hooks_.soloedTrack();
  // A shared track number above the mixer's range is shown as no solo, so no Solo button is down.
  return SoloedTrack <= kMixerTracks ? SoloedTrack : 0;
}

int TAudioControls::Strength() const {
  return EffectiveSoloStrength(UserSettings.MuteOtherTracksDuringSolo != 0, UserSettings.SoloStrength);
}

void TAudioControls::UpdateControls() {
  // Until this is cleared, the Mute, Solo and check box handlers return at once, so a refresh
  // cannot be taken for a user's change.
  updating_ = true;
  const MixerState m = LoadMixerState();
  const int soloed = SoloedHere();
  const bool soloLevels = soloed != 0 && MainOwnsSolo() && hooks_.soloLevels;
  // Index 0 is unused: track n is read from played[n]. While these levels apply, the volume knobs
  // show them in place of the stored volumes.
  const std::array<uint8_t, 5> played = soloLevels ? hooks_.soloLevels() : std::array<uint8_t, 5>{};
  for (int n = 1; n <= kMixerTracks; ++n) {
    SoloButton(n)->setChecked(soloed == n);
    MuteButton(n)->setChecked(m.muted[n]);
    VolumeKnob(n)->SetCurrentValue(soloLevels ? played[size_t(n)] : m.volume[n]);
    PanKnob(n)->SetCurrentValue(m.pan[n]);
  }
  ui_->SoloStrengthCheckBox->setChecked(UserSettings.MuteOtherTracksDuringSolo != 0);
  updating_ = false;
}

// One change: the rule on the shared state, the main window told what
// followed, the song restarted once, the controls shown again.
template <class F>
void TAudioControls::Change(F&& rule) {
  MixerState m = LoadMixerState();
  // The copy is what the hooks below are decided by: a hook is called only when its value differs
  // after the rule.
  const MixerState before = m;
  rule(m);
  // Stored before any hook runs, so a hook that reads the shared state finds the new values.
  StoreMixerState(m);
  if (m.currentTrack != before.currentTrack && hooks_.currentTrack) hooks_.currentTrack(m.currentTrack);
  if (m.soloedTrack != before.soloedTrack && hooks_.mainSolo) hooks_.mainSolo(m.soloedTrack != 0);
  const int cur = m.currentTrack;
  // Looks at the track that is current after the rule. If track 2 is current and track 3 is muted,
  // mainMute is not called; if track 2 itself is muted, it is called with true.
  if (cur >= 1 && cur <= kMixerTracks && m.muted[cur] != before.muted[cur] && hooks_.mainMute) hooks_.mainMute(m.muted[cur]);
  if (hooks_.apply) hooks_.apply();
  UpdateControls();
}

void TAudioControls::VolumeFinished(int n) {
  const int v = VolumeKnob(n)->CurrentValue();
  Change([&](MixerState& m) { m.volume[n] = uint8_t(v); });
}

void TAudioControls::PanFinished(int n) {
  const int v = PanKnob(n)->CurrentValue();
  Change([&](MixerState& m) { m.pan[n] = uint8_t(v); });
}

void TAudioControls::MuteClicked(int n) {
  // The button has already toggled when clicked arrives, so isChecked below is the state the user
  // asked for.
  if (updating_) return;
  const bool down = MuteButton(n)->isChecked();
  // Muting the soloed track ends the solo first, wherever it was made.
  if (MainOwnsSolo() && down && hooks_.soloedTrack() == n) hooks_.solo(n, false);
  Change([&](MixerState& m) { MixerMute(m, n, down); });
}

void TAudioControls::SoloClicked(int n) {
  if (updating_) return;
  const bool down = SoloButton(n)->isChecked();
  if (MainOwnsSolo()) {
    hooks_.solo(n, down);
    // The main window may settle on another solo than the one clicked, so the buttons are set
    // again from soloedTrack.
    UpdateControls();
    return;
  }
  const int s = Strength();
  Change([&](MixerState& m) { MixerSolo(m, n, down, s); });
}

void TAudioControls::Mono() { Change([](MixerState& m) { MixerMono(m); }); }
void TAudioControls::Stereo() { Change([](MixerState& m) { MixerStereo(m); }); }
void TAudioControls::AllVolumes(int v) { Change([v](MixerState& m) { MixerAllVolumes(m, v); }); }

void TAudioControls::FullSoloStrengthClicked() {
  if (updating_) return;
  // Set before the hook and before Strength(), which both depend on the new setting.
  UserSettings.MuteOtherTracksDuringSolo = ui_->SoloStrengthCheckBox->isChecked() ? 1 : 0;
  if (hooks_.soloStrengthChanged) hooks_.soloStrengthChanged();
  // The mixer's levels need reworking only when the mixer itself holds a solo; otherwise a refresh
  // is enough and apply is not called.
  if (MainOwnsSolo() || SoloedTrack == 0) {
    UpdateControls();
    return;
  }
  const int s = Strength();
  Change([s](MixerState& m) { MixerSoloStrengthChanged(m, s); });
}

void TAudioControls::FormClose(CloseAction& action) {
  // The position is taken and the hook called before the base class carries on with closing the
  // window.
  UserSettings.LastAudioControlXPos = x();
  UserSettings.LastAudioControlYPos = y();
  if (hooks_.closed) hooks_.closed();
  TXQForm::FormClose(action);
}
