/*
 * Fills a form from the guitar model and the look settings, and on OK carries the edited values
 * back. Accepting runs in two stages: the typed entries are read and checked into local variables,
 * and only when all of them are good are the session flags, the user settings and the model
 * changed. The owner window is told through its message handler, first to clear its lit positions
 * and later to repaint if the look changed. Cancel leaves through reject and stores nothing.
 */
#include "instruments/ui/TGUITARSETTINGS.h"
#include "shared/SettingsKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "instruments/ui/TGuitarWindow.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "ui_TGUITARSETTINGS.h"

// Shared with TGuitarWindow, which sets midiThru from the user settings when it reloads them. The
// other flags are not written to the settings by this dialog.
GuitarDialogFlags GuitarDialogState;

namespace {
QString S(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }
}  // namespace

TGUITARSETTINGS::TGUITARSETTINGS(TGuitarWindow& owner)
    : TXQForm(&owner), owner_(owner), ui_(std::make_unique<Ui::TGUITARSETTINGS>()) {
  ui_->setupUi(this);
  // A dialog: a title and Close, no minimise or maximise (the fretboard it
  // belongs to is a child of the main window, so the window manager would
  // otherwise frame it as a window of its own).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Remembered because accept overwrites the live setting before it decides whether the inlays
  // changed.
  inlaysAtStart_ = GuitarLookSettings.useInlays;
  // The controls this program does not offer stay in the form (their items
  // are still read on OK) but are neither shown nor enabled.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui_->OctaveLabel, ui_->MemoID101, ui_->SendNotestoNotationWindow, ui_->CurrentTrackCheck,
           ui_->UseIndexFingerCheckBox, ui_->ShowOutOfRangeNotesCheckBox, ui_->AutoSetOctaveCheckbox,
           ui_->AutoSetPositionLabel, ui_->AutoSetPositionCombo, ui_->StringTuning, ui_->MultiChannelMode,
           ui_->BaseChannelStat, ui_->MemoID105}) {
    w->hide();
    w->setEnabled(false);
  }
  // The lists have to be filled before Fill selects an entry, since an index cannot be selected in
  // an empty combo box. The position in this list is the noteNamesMode value itself.
  for (uint16_t id : {1818, 1819, 1820, 1821}) ui_->NoteNamesCombo->addItem(S(id));
  for (uint16_t id : {1818, 1822, 1823}) ui_->AutoSetPositionCombo->addItem(S(id));
  if (LocalizeCaptions) {
    setWindowTitle(S(949));
    const int items[] = {-1, 102, 103, 104, -2, -3, 112, 113, 114, 115, -4, -5};
    // Item i takes string 937 + i, so the order of the array must match the string table: item 102
    // gets 938 and item 114 gets 945.
    for (int i = 0; i < 12; ++i) SetItemText(items[i], LoadStringById(uint16_t(937 + i)));
    ui_->AeolianCheckBox->setText(S(950));
    ui_->PhrygianCheckbox->setText(S(951));
    ui_->NoteNamesLabel->setText(S(952));
    ui_->AutoSetPositionLabel->setText(S(953));
    ui_->AutoSetOctaveCheckbox->setText(S(954));
    ui_->UseIndexFingerCheckBox->setText(S(955));
    ui_->ShowOutOfRangeNotesCheckBox->setText(S(956));
    LocalizeButtons();
  }
  Fill();
  // Comes after the captions and values are set, so the dialog is sized for the texts it really
  // shows.
  adjustSize();
  connect(ui_->OK, &QPushButton::clicked, this, &TGUITARSETTINGS::accept);
  connect(ui_->Cancel, &QPushButton::clicked, this, &TGUITARSETTINGS::reject);
  connect(ui_->Help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
  SetHelpContext(12);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TGUITARSETTINGS::~TGUITARSETTINGS() = default;

void TGUITARSETTINGS::Fill() {
  const GuitarModel& m = owner_.Model();
  const GuitarConfig& c = m.cfg;
  SetItemInt(m.OctaveShift, 101);
  ui_->CurrentTrackCheck->setChecked(GuitarDialogState.currentTrack);
  ui_->MIDIThru->setChecked(GuitarDialogState.midiThru);
  ui_->MultiChannelMode->setChecked(GuitarDialogState.multiChannel);
  SetItemInt(c.baseChannel, 105);
  (GuitarLookSettings.blackFretboard ? ui_->Black : ui_->Brown)->setChecked(true);
  ui_->UseInlaysCheck->setChecked(GuitarLookSettings.useInlays);
  QLineEdit* tuning[] = {ui_->MemoID106, ui_->MemoID107, ui_->MemoID108, ui_->MemoID109, ui_->MemoID110, ui_->MemoID111};
  // Writes the six tuning notes as text of at most four characters, which accept parses back into
  // note numbers.
  for (int k = 0; k < 6; ++k) tuning[k]->setText(QString::fromStdString(NoteNameText(c.tuning[size_t(k)]).substr(0, 4)));
  ui_->SendNotestoNotationWindow->setChecked(GuitarDialogState.sendNotes);
  ui_->AeolianCheckBox->setChecked(c.showAeolian);
  ui_->PhrygianCheckbox->setChecked(c.showPhrygian);
  ui_->NoteNamesCombo->setCurrentIndex(c.noteNamesMode);
  ui_->AutoSetPositionCombo->setCurrentIndex(c.autoSetPosition);
  ui_->AutoSetOctaveCheckbox->setChecked(c.autoSetOctave);
  ui_->UseIndexFingerCheckBox->setChecked(c.useIndexFinger);
  ui_->ShowOutOfRangeNotesCheckBox->setChecked(c.showOutOfRange);
}

void TGUITARSETTINGS::accept() {
  GuitarModel& m = owner_.Model();
  int status = 0;
  // From here to the end of the tuning loop a nonzero status leaves the dialog open. Nothing
  // outside this method has been written yet, so a bad sixth string cannot leave the first five
  // half applied.
  const int octave = int(GetItemInt(101, -3, 3, m.OctaveShift, status));
  if (status != 0) return;
  const int base = int(GetItemInt(105, 1, 11, m.cfg.baseChannel, status));
  if (status != 0) return;
  std::array<uint8_t, 6> tuning{};
  for (int k = 0; k < 6; ++k) {
    std::string text;
    const int note = GetItemNote(106 + k, status, text, m.cfg.tuning[size_t(k)]);
    if (status != 0) return;
    tuning[size_t(k)] = uint8_t(note);
  }
  // Starts from a copy of the current configuration, so fields without a control here, such as
  // scaleMarkLines, keep their values.
  GuitarConfig c = m.cfg;
  c.tuning = tuning;
  c.baseChannel = base;
  GuitarDialogState.currentTrack = ui_->CurrentTrackCheck->isChecked();
  GuitarDialogState.midiThru = ui_->MIDIThru->isChecked();
  UserSettings.GuitarMidiThru = GuitarDialogState.midiThru ? 1 : 0;
  GuitarDialogState.multiChannel = ui_->MultiChannelMode->isChecked();
  GuitarDialogState.sendNotes = ui_->SendNotestoNotationWindow->isChecked();
  const bool inlays = ui_->UseInlaysCheck->isChecked();
  GuitarLookSettings.useInlays = inlays;
  UserSettings.GuitarUseInlays = inlays ? 1 : 0;
  // Sent while the model still holds the tuning and octave under which the positions were lit.
  owner_.HandleMessage(WM_GUITAR_CLEAR, 0, 0);
  c.showAeolian = ui_->AeolianCheckBox->isChecked();
  c.showPhrygian = ui_->PhrygianCheckbox->isChecked();
  // A combo box without a selection reports -1, which is stored as mode 0.
  c.noteNamesMode = std::max(ui_->NoteNamesCombo->currentIndex(), 0);
  c.autoSetPosition = std::max(ui_->AutoSetPositionCombo->currentIndex(), 0);
  c.autoSetOctave = ui_->AutoSetOctaveCheckbox->isChecked();
  c.useIndexFinger = ui_->UseIndexFingerCheckBox->isChecked();
  c.showOutOfRange = ui_->ShowOutOfRangeNotesCheckBox->isChecked();
  // Needed besides the assignment to the model: after OK the owner handles WM_GUITAR_RELAYOUT,
  // which reads the configuration from the settings again. The octave shift goes to the model
  // alone.
  StoreGuitarConfig(c);
  m.cfg = c;
  m.OctaveShift = octave;
  colourMessages_ = 0;
  const bool black = !ui_->Brown->isChecked();
  UserSettings.GuitarBlackFretboard = black ? 1 : 0;
  // Compared before the live value is replaced, so the message goes out only on a real change.
  // Changing both the colour and the inlays sends two messages and leaves the counter at 2.
  if (black != GuitarLookSettings.blackFretboard) {
    GuitarLookSettings.blackFretboard = black;
    owner_.HandleMessage(WM_GUITAR_COLOUR, 0, 0);
    ++colourMessages_;
  }
  if (inlays != inlaysAtStart_) {
    owner_.HandleMessage(WM_GUITAR_COLOUR, 0, 0);
    ++colourMessages_;
  }
  // OpenSettings compares this result with mrOk to decide whether to lay out the board again.
  done(mrOk);
}
