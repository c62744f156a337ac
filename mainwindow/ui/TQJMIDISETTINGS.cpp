/*
 * Fills the options dialog from the global settings, then passes part edits to the model as they
 * happen and holds most preferences in their boxes until OK. The constructor loads the controls
 * before Connect attaches their handlers, so loading starts no edits. Later, showing_ mutes the
 * part handlers while ShowPart loads another part, and creating_ keeps the track hook quiet during
 * construction. Accept validates both typed numbers before it writes a setting, then closes and
 * calls the hooks; reject leaves the undoing to the model.
 */
#include "mainwindow/ui/TQJMIDISETTINGS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include "audio/Pitch.h"
#include "content/ContentDefinition.h"
#include "mainwindow/GMPatchNames.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/TCustomKnob.h"
#include "shared/ui/UiHelpers.h"
#include "song/Transport.h"
#include "ui_TQJMIDISETTINGS.h"

// Static, so it outlives the dialog: Accept and reject store the tab here and the next constructor
// reads it.
int TQJMIDISETTINGS::RememberedPage = 0;

namespace {
constexpr int kVideoPage = 3, kGeneralPage = 2;
constexpr uint16_t kStrExpandVideoLater = 9933;

QString Q(const std::string& s) { return QString::fromStdString(s); }
void Check(QCheckBox* box, bool on) { box->setChecked(on); }
// A string-table caption when the table has it (the loader gives "1" when not).
void Caption(QWidget* w, uint16_t id) {
  const std::string s = LoadStringById(id);
  if (s == "1") return;
  // Check boxes, radio buttons and push buttons all derive from QAbstractButton, so one cast
  // serves them. A widget of another kind keeps its text.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(s));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(s));
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(s));
}
}  // namespace

TQJMIDISETTINGS::TQJMIDISETTINGS(OptionsDialogHooks hooks, bool hasVideo, bool songHasAudio, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TQJMIDISETTINGS>()), hooks_(std::move(hooks)), hasVideo_(hasVideo) {
  // Creates the widgets, so it must come before any use of ui_ members.
  ui_->setupUi(this);
  // The form's grids stretch what they hold: the knobs' captions stay under
  // their knobs, the patch box is as wide as its longest name, and a spin
  // box is as wide as its numbers.
  ui_->AudioKnobGrid->setRowStretch(2, 1);
  ui_->PatchCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (QSpinBox* spin : findChildren<QSpinBox*>()) spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setModal(true);
  const QColor face = palette().color(QPalette::Window);
  for (TCustomKnob* k : findChildren<TCustomKnob*>()) {
    k->SetFaceColor(face);
    k->SetMinValue(0);
    k->SetMaxValue(127);
  }
  // The loop above gave this knob 0 to 127 as well, so its wider range has to be set after it.
  ui_->TuneKnob->SetMaxValue(8191);
  ui_->TuneKnob->SetMinValue(-8192);
  // The page has the highest index, so removing it leaves the indexes 0 to 2 of the other pages as
  // they were.
  if (!hasVideo_) ui_->TabbedNotebook1->removeTab(kVideoPage);
  model_ = std::make_unique<ProgramOptionsModel>();  // the copies for Cancel

  Check(ui_->ScrollAheadCheckBox, UserSettings.ScrollAheadNotation);
  Check(ui_->RandomPlaybackCheckbox, RandomPlayback);
  Check(ui_->AutoHandSplittingCheckBox, UserSettings.PianoHandSplitting);
  // The box stands for the value 1 alone; Accept writes back 0 or 1.
  Check(ui_->PianoShowsAllCheckBox, UserSettings.PianoMode == 1);
  Check(ui_->IgnoreTaskBarCheckBox, UserSettings.IgnoreTaskBar);
  Check(ui_->SwitchToMIDICheckBox, UserSettings.HalfSpeedSwitchesToMIDI);
  Check(ui_->BigPianoCheckBox, UserSettings.UserSelectedBigPiano);
  Check(ui_->ShowMemoCheckBox, Options.ShowSongMemos);
  Check(ui_->LoadMostRecentSongAndHTMLCheckbox, Options.ReopenLastSession);
  Check(ui_->BrushesCheckBox, UserSettings.SoundCardSupportsBrushes);
  Check(ui_->MIDIThruEnabled, Switches->MidiThru);
  Check(ui_->NeverSendPatchChanges, NoPatchChanges);
  Check(ui_->ForcedGuitarChannelCheckBox, TrackSettings.ForcedGuitarChannel);
  Check(ui_->AutoScrollCheckBox, Options.AutoScrollTextPages);
  Check(ui_->AutoLoadCheckBox, Options.TextPagesFollowSongs);
  Check(ui_->ShowToolBarCaptionsButton, Options.ShowToolbarCaptions);

  // Parts above the content's count are hidden; captions are its part names.
  const int parts = std::clamp<int>(PartCount, 1, kPartCount);
  for (int p = 1; p <= kPartCount; ++p) {
    // Part buttons are found by item number, 301 for part 1, 302 for part 2 and so on. A number
    // without a button is skipped.
    QAbstractButton* b = qobject_cast<QAbstractButton*>(FindItem(300 + p));
    if (!b) continue;
    b->setVisible(p <= parts);
    if (!MultiTrackNames[p].empty()) b->setText(Q(MultiTrackNames[p]));
  }
  // Runs after the loop, so this name stands when there is just one part.
  if (parts == 1 && !SingleTrackName.empty()) ui_->Bass->setText(Q(SingleTrackName));
  QRadioButton* audio[] = {ui_->AudioBass, ui_->AudioDrums, ui_->AudioPiano, ui_->AudioGuitar};
  for (int a = 1; a <= 4; ++a)
    if (!MultiTrackNames[a].empty()) audio[a - 1]->setText(Q(MultiTrackNames[a]));
  if (!songHasAudio) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->AudioGroupBox, ui_->AudioVolKnob, ui_->AudioPanKnob,
                                                      ui_->AudioVolLabel, ui_->AudioPanLabel, ui_->AudioControlsButton})
      w->hide();
  }

  for (std::string_view n : GMPatchNames) ui_->PatchCombo->addItem(Q(std::string(n)));
  // The size hint depends on the names, so it is read only once they are in the box.
  ui_->PatchCombo->setMinimumWidth(ui_->PatchCombo->sizeHint().width());
  for (int s = 1; s <= std::clamp<int>(NumberOfBitmapSets, 1, 3); ++s) ui_->NotationBitmapSetCombo->addItem(Q(BitmapSetNames[s]));
  // Sets count from 1 and rows from 0: set 2 selects row 1, and a stored 0 also selects the first
  // row.
  ui_->NotationBitmapSetCombo->setCurrentIndex(std::max(0, UserSettings.PreferredBitmapSet - 1));
  for (uint16_t id : {981, 1900, 1901}) ui_->HintsCombo->addItem(Q(LoadStringById(id)));
  ui_->HintsCombo->setCurrentIndex(std::clamp<int>(Options.HintMode, 0, 2));
  // Set while nothing is connected, so showing the current pitch does not call the pitch hooks.
  ui_->SemiToneSpin->setValue(PitchSemitones);
  ui_->CentsSpin->setValue(PitchCents);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->PatchesGroupBox, ui_->SoloistCombo, ui_->SoloistLabel,
                                                    ui_->LeadInMetronomeCheckBox, ui_->ForcedGuitarChannelCheckBox})
    w->hide();
  if (!UsingBigPiano) ui_->BigPianoCheckBox->hide();
  if (!UsingSongMemos && !ContentLayout.UsingSongBitmaps) ui_->ShowMemoCheckBox->hide();
  if (NumberOfBitmapSets <= 1) {
    ui_->NotationBitmapSetCombo->hide();
    ui_->BitmapSetLabel->hide();
  }

  // These captions carry mnemonics for the boxes beside them.
  ui_->AudioDelayLabel->setBuddy(ui_->AudioDelayEdit);
  ui_->VideoModeLabel->setBuddy(ui_->VideoModeCombo);
  if (LocalizeCaptions) {
    setWindowTitle(Q(LoadStringById(665)));
    const std::pair<QWidget*, uint16_t> captions[] = {
        {ui_->SemiLabel, 677},        {ui_->CentsLabel, 678},        {ui_->PartGroupBox, 344},
        {ui_->PatchesGroupBox, 345},  {ui_->TuneLabel, 346},         {ui_->AllVolumeLabel, 347},
        {ui_->PartSettings, 348},     {ui_->BankMSBLabel, 349},      {ui_->BankLSBLabel, 350},
        {ui_->TransposeLabel, 351},   {ui_->PatchLabel, 352},        {ui_->ReverbLabel, 353},
        {ui_->ChorusLabel, 354},      {ui_->VelocityLabel, 355},     {ui_->ChannelLabel, 356},
        {ui_->VolumeLabel, 357},      {ui_->AudioVolLabel, 357},     {ui_->PanLabel, 358},
        {ui_->AudioPanLabel, 358},    {ui_->MuteCheckBox, 359},      {ui_->NeverSendPatchChanges, 363},
        {ui_->MIDIThruEnabled, 364},  {ui_->ForcedGuitarChannelCheckBox, 360},
        {ui_->LeadInMetronomeCheckBox, 361}, {ui_->AutoHandSplittingCheckBox, 362},
        {ui_->DriverSetupButton, 365}, {ui_->AudioGroupBox, 369},    {ui_->DMASettingsButton, 370},
        {ui_->ScrollAheadCheckBox, 371}, {ui_->AudioDelayLabel, 838}, {ui_->HintsLabel, 980},
        {ui_->VideoModeLabel, 765},
        {ui_->GMButton, 372},         {ui_->GSButton, 373},          {ui_->XGButton, 374},
        {ui_->OthersButton, 375},     {ui_->RandomPlaybackCheckbox, 759}, {ui_->IgnoreTaskBarCheckBox, 760},
        {ui_->PianoShowsAllCheckBox, 761}, {ui_->SwitchToMIDICheckBox, 762}, {ui_->BitmapSetLabel, 763},
        {ui_->AnalyzeSoundCardButton, 836}, {ui_->WinMixerButton, 837}, {ui_->AudioControlsButton, 839},
        {ui_->BigPianoCheckBox, 893}, {ui_->BrushesCheckBox, 894},   {ui_->ShowMemoCheckBox, 967},
        {ui_->LoadMostRecentSongAndHTMLCheckbox, 978}, {ui_->ShowToolBarCaptionsButton, 979},
        {ui_->CheckBox1, 1904},
    };
    for (auto [w, id] : captions) Caption(w, id);
    // In page order. Without the video page the loop stops at three tabs and the last id is not
    // used.
    const uint16_t pages[] = {366, 367, 368, 764};
    for (int i = 0; i < ui_->TabbedNotebook1->count(); ++i) {
      const std::string s = LoadStringById(pages[i]);
      if (s != "1") ui_->TabbedNotebook1->setTabText(i, Q(s));
    }
    LocalizeButtons();
  }

  ui_->TuneKnob->SetCurrentValue(TrackSettings.FineTuning);
  ui_->AllVolumeKnob->SetCurrentValue(TrackSettings.AllPartsVolume);
  // The audio part starts at the current part when there are that many audio tracks: part 3 of 4
  // tracks gives 3, while part 6 leaves the default of 1. The clamp then keeps it within the four
  // radio buttons.
  if (MaxAudioTracks >= model_->CurrentPart()) audioPart_ = model_->CurrentPart();
  audioPart_ = std::clamp(audioPart_, 1, 4);
  // creating_ is still true here, so neither selection reaches the main window's track box.
  SelectPart(model_->CurrentPart());
  SelectAudioPart(audioPart_);

  if (hasVideo_) {
    for (uint16_t id : {783, 784, 785, 786}) ui_->VideoModeCombo->addItem(Q(LoadStringById(id)));
    ui_->VideoModeCombo->setCurrentIndex(std::clamp<int>(UserSettings.CurrentVideoMode, 0, 3));
    Check(ui_->ExpandVideoCheckBox, Options.ExpandVideoWidth);
    // The box is offered only with full screen video; Accept tests the same flag before it reads
    // the box.
    ui_->ExpandVideoCheckBox->setVisible(FullScreenVideo);
  }
  // The text as first shown is kept, so that Accept can hold it against what the edit contains on
  // OK.
  shownSoloStrength_ = SoloStrengthText();
  ui_->SoloStrengthEdit->setText(Q(shownSoloStrength_));
  ui_->AudioDelayEdit->setText(QString::number(UserSettings.AudioOutputDelay));
  Check(ui_->CheckBox1, Options.ExpandNotationBitmaps);
  ui_->CheckBox1->setVisible(ContentLayout.ShowExpandedBitmapsOption != 0);

  const int pagesShown = ui_->TabbedNotebook1->count();
  // The remembered page may come from a dialog that had the video page: 3 with only three tabs
  // left becomes 2.
  ui_->TabbedNotebook1->setCurrentIndex(std::min(RememberedPage, pagesShown - 1));
  Connect();
  creating_ = false;
}

// Defined here, where the form class is complete, because the unique_ptr in the header knows only
// its declaration and could not delete it.
TQJMIDISETTINGS::~TQJMIDISETTINGS() = default;

TCustomKnob* TQJMIDISETTINGS::Knob(const char* name) const { return findChild<TCustomKnob*>(name); }

void TQJMIDISETTINGS::SelectPart(int p) {
  model_->SelectPart(p);
  // The model has the last word on the current part, so its answer replaces the argument for the
  // rest of the method.
  p = model_->CurrentPart();
  ui_->ChannelSpin->setMinimum(ProgramOptionsModel::ChannelMinimum(p));
  if (!creating_ && hooks_.selectTrack) hooks_.selectTrack(p);
  if (auto* b = qobject_cast<QAbstractButton*>(FindItem(300 + p))) b->setChecked(true);
  ShowPart();
}

void TQJMIDISETTINGS::ShowPart() {
  // Setting the controls fires the same handlers as a user's edit. They test this flag, so values
  // just read from the settings are not sent again as changes. It must be cleared at the end, or
  // later edits would be ignored.
  showing_ = true;
  const int p = model_->CurrentPart();
  ui_->PartVolumeKnob->SetCurrentValue(TrackSettings.PartVolume[p]);
  ui_->ReverbKnob->SetCurrentValue(TrackSettings.PartReverb[p]);
  ui_->ChorusKnob->SetCurrentValue(TrackSettings.PartChorus[p]);
  ui_->PanKnob->SetCurrentValue(TrackSettings.PartPan[p]);
  ui_->PatchCombo->setCurrentIndex(TrackSettings.PartPatch[p]);
  ui_->BankMSBSpin->setValue(TrackSettings.PartBankMSB[p]);
  ui_->BankLSBSpin->setValue(TrackSettings.PartBankLSB[p]);
  ui_->ChannelSpin->setValue(TrackSettings.PartChannel[p]);
  ui_->TransposeSpin->setValue(TrackSettings.PartTranspose[p]);
  ui_->VelocitySpin->setValue(TrackSettings.PartVelocity[p]);
  ui_->MuteCheckBox->setChecked(TrackSettings.PartMute[p] != 0);
  showing_ = false;
}

void TQJMIDISETTINGS::SelectAudioPart(int a) {
  // Audio parts count from 1 and the array below from 0, so the clamp also keeps the index within
  // the four buttons.
  audioPart_ = std::clamp(a, 1, 4);
  QRadioButton* audio[] = {ui_->AudioBass, ui_->AudioDrums, ui_->AudioPiano, ui_->AudioGuitar};
  audio[audioPart_ - 1]->setChecked(true);
  // The main window hears of it as of the part of the same number.
  if (!creating_ && hooks_.selectTrack) hooks_.selectTrack(audioPart_);
  ui_->AudioVolKnob->SetCurrentValue(AudioTrackLevels.Volume[audioPart_]);
  ui_->AudioPanKnob->SetCurrentValue(AudioTrackLevels.Pan[audioPart_]);
}

void TQJMIDISETTINGS::Connect() {
  // Handlers hold this reference. The model is made once in the constructor and not replaced, so
  // the reference stays good while the dialog lives.
  ProgramOptionsModel& m = *model_;
  // The knob reports every mouse move of a drag; one message per value
  // change is enough: a value equal to the stored one is not sent again.
  auto knob = [this](TCustomKnob* k, std::function<int()> stored, std::function<void(int)> set) {
    k->OnValueChanged = [this, stored, set](TCustomKnob* kk) {
      if (!showing_ && kk->CurrentValue() != stored()) set(kk->CurrentValue());
    };
  };
  // Asked at the time of each change, not when connecting, so one handler serves whichever part is
  // current.
  auto part = [this] { return model_->CurrentPart(); };
  knob(ui_->PartVolumeKnob, [part] { return int(TrackSettings.PartVolume[part()]); }, [&m](int v) { m.SetVolume(v); });
  knob(ui_->ReverbKnob, [part] { return int(TrackSettings.PartReverb[part()]); }, [&m](int v) { m.SetReverb(v); });
  knob(ui_->ChorusKnob, [part] { return int(TrackSettings.PartChorus[part()]); }, [&m](int v) { m.SetChorus(v); });
  knob(ui_->PanKnob, [part] { return int(TrackSettings.PartPan[part()]); }, [&m](int v) { m.SetPan(v); });
  knob(ui_->AllVolumeKnob, [] { return int(TrackSettings.AllPartsVolume); }, [this, &m](int v) {
    m.SetAllVolume(v);
    // The model already has the new volume. The part's knob only has to show it, and the flag
    // keeps that from going out as a second edit for the current part.
    showing_ = true;
    ui_->PartVolumeKnob->SetCurrentValue(v);
    showing_ = false;
  });
  knob(ui_->TuneKnob, [] { return int(TrackSettings.FineTuning); }, [&m](int v) { m.SetFineTuning(v); });
  // The filter catches the mouse press that starts a drag; the end arrives through
  // OnFinishedEditing. The model thus hears TunePressed before the changes and TuneReleased after
  // them.
  ui_->TuneKnob->installEventFilter(this);
  ui_->TuneKnob->OnFinishedEditing = [&m](TCustomKnob*) { m.TuneReleased(); };
  // Audio levels are stored when the edit ends, not at each move, because each change also asks
  // for a restart of the song. The knob's range of 0 to 127 fits the byte.
  ui_->AudioVolKnob->OnFinishedEditing = [this](TCustomKnob* k) {
    AudioTrackLevels.Volume[audioPart_] = uint8_t(k->CurrentValue());
    if (hooks_.restartSong) hooks_.restartSong();
  };
  ui_->AudioPanKnob->OnFinishedEditing = [this](TCustomKnob* k) {
    AudioTrackLevels.Pan[audioPart_] = uint8_t(k->CurrentValue());
    if (hooks_.restartSong) hooks_.restartSong();
  };
  auto spin = [this](QSpinBox* s, std::function<void(int)> set) {
    connect(s, &QSpinBox::valueChanged, this, [this, set](int v) {
      if (!showing_) set(v);
    });
  };
  spin(ui_->ChannelSpin, [&m](int v) { m.SetChannel(v); });
  spin(ui_->BankMSBSpin, [&m](int v) { m.SetBankMSB(v); });
  spin(ui_->BankLSBSpin, [&m](int v) { m.SetBankLSB(v); });
  spin(ui_->TransposeSpin, [&m](int v) { m.SetTranspose(v); });
  spin(ui_->VelocitySpin, [&m](int v) { m.SetVelocity(v); });
  connect(ui_->PatchCombo, &QComboBox::currentIndexChanged, this, [this, &m](int i) {
    // A combo box without a selection reports -1, which is no patch.
    if (!showing_ && i >= 0) m.SetPatch(i);
  });
  // Clicked comes from the user only, not from setChecked, so this handler needs no test of
  // showing_ when ShowPart loads the box.
  connect(ui_->MuteCheckBox, &QCheckBox::clicked, this, [&m](bool on) { m.SetMute(on); });
  connect(ui_->MIDIThruEnabled, &QCheckBox::clicked, this, [&m](bool on) { m.SetMidiThru(on); });
  connect(ui_->NeverSendPatchChanges, &QCheckBox::clicked, this, [&m](bool on) { m.SetNoPatchChanges(on); });
  connect(ui_->ForcedGuitarChannelCheckBox, &QCheckBox::clicked, this, [&m](bool on) { m.SetForcedGuitarChannel(on); });
  for (int p = 1; p <= kPartCount; ++p)
    if (auto* b = qobject_cast<QAbstractButton*>(FindItem(300 + p)))
      connect(b, &QAbstractButton::clicked, this, [this, p] { SelectPart(p); });
  QRadioButton* audio[] = {ui_->AudioBass, ui_->AudioDrums, ui_->AudioPiano, ui_->AudioGuitar};
  for (int a = 1; a <= 4; ++a) connect(audio[a - 1], &QAbstractButton::clicked, this, [this, a] { SelectAudioPart(a); });
  connect(ui_->ExpandVideoCheckBox, &QCheckBox::clicked, this,
          [] { ShowMessageOk(LoadStringById(kStrExpandVideoLater)); });
  connect(ui_->SemiToneSpin, &QSpinBox::valueChanged, this, [this](int v) {
    if (hooks_.semitones) hooks_.semitones(v);
  });
  connect(ui_->CentsSpin, &QSpinBox::valueChanged, this, [this](int v) {
    // The hook goes first because it may change both pitch values that are read back below. The
    // blockers then keep the two setValue calls from entering these handlers again.
    if (hooks_.cents) hooks_.cents(v);
    // A full semitone of cents moved the key: both boxes show what holds.
    QSignalBlocker semi(ui_->SemiToneSpin), cents(ui_->CentsSpin);
    ui_->SemiToneSpin->setValue(PitchSemitones);
    ui_->CentsSpin->setValue(PitchCents);
  });
  // Takes the address of a hook in hooks_, which lives as long as the dialog, and tests it at each
  // click. A button whose hook is empty does nothing.
  auto button = [this](QPushButton* b, const std::function<void()>* hook) {
    connect(b, &QPushButton::clicked, this, [hook] {
      if (*hook) (*hook)();
    });
  };
  button(ui_->DMASettingsButton, &hooks_.dmaSettings);
  button(ui_->AnalyzeSoundCardButton, &hooks_.analyzeSoundCard);
  button(ui_->WinMixerButton, &hooks_.systemMixer);
  button(ui_->AudioControlsButton, &hooks_.audioControls);
  button(ui_->DriverSetupButton, &hooks_.driverSetup);
  button(ui_->Help, &hooks_.help);
  connect(ui_->OK, &QPushButton::clicked, this, [this] { Accept(); });
  connect(ui_->Cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool TQJMIDISETTINGS::eventFilter(QObject* watched, QEvent* event) {
  // The press is only observed: the base class's answer is returned, so the knob can still start
  // its drag.
  if (watched == ui_->TuneKnob && event->type() == QEvent::MouseButtonPress) model_->TunePressed();
  return TXQForm::eventFilter(watched, event);
}

bool TQJMIDISETTINGS::Accept() {
  OptionsChanges c;
  // Nonzero after a validation means the entry was refused. Accept then returns false before
  // anything is stored, so the dialog stays open with the settings as they were.
  int status = 0;
  const std::string typed = ui_->SoloStrengthEdit->text().toStdString();
  // Stays the stored value when the text needs no check, and the assignment further down then
  // changes nothing.
  int64_t solo = UserSettings.SoloStrength;
  if (SoloStrengthNeedsCheck(shownSoloStrength_, typed)) {
    solo = ValidateIntegerEdit(ui_->SoloStrengthEdit, kSoloStrengthMin, kSoloStrengthMax, solo, status);
    if (status != 0) return false;
  }
  const int64_t delay = ValidateIntegerEdit(ui_->AudioDelayEdit, 0, 2000, UserSettings.AudioOutputDelay, status);
  if (status != 0) return false;
  RememberedPage = ui_->TabbedNotebook1->currentIndex();
  UserSettings.SoloStrength = uint8_t(solo);
  UserSettings.AudioOutputDelay = int32_t(delay);

  if (ContentLayout.ShowExpandedBitmapsOption) {
    // Compared before the next line overwrites the old value.
    c.expandedBitmaps = Options.ExpandNotationBitmaps != ui_->CheckBox1->isChecked();
    Options.ExpandNotationBitmaps = ui_->CheckBox1->isChecked();
  }
  // Stores the box as 0 or 1 and tells whether its on or off state changed: a field holding 2 with
  // the box on becomes 1 but counts as unchanged. The result is dropped for settings that have no
  // flag in OptionsChanges.
  auto take = [](uint8_t& field, bool on) {
    const bool changed = (field != 0) != on;
    field = on ? 1 : 0;
    return changed;
  };
  take(UserSettings.PianoHandSplitting, ui_->AutoHandSplittingCheckBox->isChecked());
  c.brushes = take(UserSettings.SoundCardSupportsBrushes, ui_->BrushesCheckBox->isChecked());
  c.bigPiano = take(UserSettings.UserSelectedBigPiano, ui_->BigPianoCheckBox->isChecked());
  c.toolbarCaptions = take(Options.ShowToolbarCaptions, ui_->ShowToolBarCaptionsButton->isChecked());
  c.memos = take(Options.ShowSongMemos, ui_->ShowMemoCheckBox->isChecked());
  take(Options.ReopenLastSession, ui_->LoadMostRecentSongAndHTMLCheckbox->isChecked());
  // One box sets both: off, the notation neither scrolls ahead nor draws ahead.
  take(UserSettings.ScrollAheadNotation, ui_->ScrollAheadCheckBox->isChecked());
  take(UserSettings.ScrollAheadEnabled, ui_->ScrollAheadCheckBox->isChecked());
  take(RandomPlayback, ui_->RandomPlaybackCheckbox->isChecked());
  take(UserSettings.HalfSpeedSwitchesToMIDI, ui_->SwitchToMIDICheckBox->isChecked());
  c.pianoMode = take(UserSettings.PianoMode, ui_->PianoShowsAllCheckBox->isChecked());
  c.ignoreTaskBar = take(UserSettings.IgnoreTaskBar, ui_->IgnoreTaskBarCheckBox->isChecked());
  // Back from row to set number. With no row selected the index is -1, which gives 0, and the
  // stored preference is then neither reported as changed nor replaced.
  const int set = ui_->NotationBitmapSetCombo->currentIndex() + 1;
  c.bitmapSet = set >= 1 && set != UserSettings.PreferredBitmapSet;
  if (set >= 1) UserSettings.PreferredBitmapSet = uint8_t(set);
  const int hints = ui_->HintsCombo->currentIndex();
  c.hints = hints != Options.HintMode;
  Options.HintMode = uint8_t(std::clamp(hints, 0, 2));
  // Without video the mode box was never filled. Its index would be -1, and the clamp would turn
  // that into mode 0 over the stored one.
  if (hasVideo_) {
    const int mode = ui_->VideoModeCombo->currentIndex();
    c.videoMode = mode != UserSettings.CurrentVideoMode;
    UserSettings.CurrentVideoMode = uint8_t(std::clamp(mode, 0, 3));
    // Read only when the box was offered, so a hidden box cannot reset the stored choice.
    if (FullScreenVideo) take(Options.ExpandVideoWidth, ui_->ExpandVideoCheckBox->isChecked());
  }
  take(Options.AutoScrollTextPages, ui_->AutoScrollCheckBox->isChecked());
  take(Options.TextPagesFollowSongs, ui_->AutoLoadCheckBox->isChecked());
  // The order matters to the hooks: the dialog is closed first, the settings are saved next, and
  // the main window is told last, when the globals hold the new values.
  done(mrOk);
  if (hooks_.saveSettings) hooks_.saveSettings();
  if (hooks_.applied) hooks_.applied(c);
  return true;
}

void TQJMIDISETTINGS::reject() {
  RememberedPage = ui_->TabbedNotebook1->currentIndex();
  // Preferences that only Accept writes need no undoing here, since their globals have not been
  // touched.
  model_->Cancel();
  TXQForm::reject();
}
