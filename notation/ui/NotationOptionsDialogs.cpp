/*
 * Builds two option dialogs that edit a settings record and an options record owned by the caller.
 * Each constructor fills its widgets from the records and gives the input controls a number in the
 * "tag" property; accept() later fetches the entries by those numbers. The entries are checked
 * into local copies, which are written back only when no check failed, so a refused OK leaves the
 * dialog open. The font combos are the exception and write to the options record at once. The
 * first dialog can open the second on the same two records, and what is stored there stays even if
 * the first is then cancelled.
 */
#include "notation/ui/NotationOptionsDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/ItemMessages.h"
#include "shared/ui/LogFont.h"
#include "shared/ui/TTextDialog.h"
#include "shared/ui/UiHelpers.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "platform/engine/EngineBlocks.h"

namespace {

// The id has to be unique within one dialog only: 113 is the tick offset in one and the chord note
// separation in the other. Passing the caption as text makes QFormLayout create the label with the
// edit as its buddy, so an "&" in the caption gives the edit its key.
QLineEdit* AddEdit(QFormLayout* form, const QString& caption, int id, const std::string& text) {
  auto* edit = new QLineEdit(QString::fromStdString(text));
  edit->setProperty("tag", id);
  form->addRow(caption, edit);
  return edit;
}

// OK, Cancel and Help; Help and F1 open the dialog's help page.
QHBoxLayout* OkCancel(TXQForm* form, int helpContext) {
  form->SetHelpContext(helpContext);
  auto* row = new QHBoxLayout;
  auto* help = new QPushButton("Help");
  help->setProperty("tag", 3);
  // The help context is read when the button is pressed, not captured here, so a later
  // SetHelpContext on the form takes effect. The F1 shortcut below does the same.
  QObject::connect(help, &QPushButton::clicked, form, [form] { ShowHelpContext(form->HelpContext()); });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), form);
  QObject::connect(f1, &QShortcut::activated, form, [form] { ShowHelpContext(form->HelpContext()); });
  auto* ok = new QPushButton("OK");
  ok->setProperty("tag", 1);
  ok->setDefault(true);  // Enter accepts
  auto* cancel = new QPushButton("Cancel");
  cancel->setProperty("tag", 2);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  // The connection names TXQForm::accept, but the call is virtual: OK runs the checks of the
  // derived dialog's accept() and closes only if that calls done().
  QObject::connect(ok, &QPushButton::clicked, form, &TXQForm::accept);
  QObject::connect(cancel, &QPushButton::clicked, form, &TXQForm::reject);
  return row;
}

// Gives access to a label that addRow made from a caption, so that it can be hidden or given
// another text. The font rows do not need it, as they create their labels themselves.
QWidget* LabelOf(QFormLayout* form, QWidget* field) { return form->labelForField(field); }

QString Text(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }

// Returns a reference into the record, so assigning to the result changes the options. Slots 1 and
// 2 are tested and any other number falls to the third record; FontChoice below follows the same
// rule, which keeps face and choice of a slot together.
TLogFont& FontRecord(TOptions& o, int slot) { return slot == 1 ? o.Font1 : slot == 2 ? o.Font2 : o.Font3; }
uint8_t& FontChoice(TOptions& o, int slot) {
  return slot == 1 ? o.FontChoice1 : slot == 2 ? o.FontChoice2 : o.FontChoice3;
}

}  // namespace

uint8_t UseKFTextFont = 0;

// The const_cast is there only because FontRecord hands out a writable reference for both
// directions; nothing is assigned through it here.
QFont NotationRecordFont(const TOptions& options, int slot) {
  return QFontFromLogFont(FontRecord(const_cast<TOptions&>(options), slot));
}

void StoreNotationRecordFont(TOptions& options, int slot, const QFont& font) {
  TLogFont& record = FontRecord(options, slot);
  record = LogFontFromQFont(font, record);
}

// ---- TStaffOptions --------------------------------------------------------

bool& TStaffOptions::BeatsWarningShown() {
  // One flag for the whole process, not one per dialog, so reopening the dialog does not bring the
  // warning back. Returning a reference lets a caller clear it.
  static bool shown = false;
  return shown;
}

// Both records are held by reference and must outlive the dialog. The widgets are created without
// a parent and get one when their layouts are attached to the dialog, which then deletes them.
TStaffOptions::TStaffOptions(TUserSettings& s, TOptions& o, int meterDenominator, QWidget* owner)
    : TXQForm(owner), settings_(s), options_(o) {
  setWindowTitle("Notation Window Options");
  // Two columns, so the dialog fits a 800x600 screen with its buttons.
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  top->addLayout(columns);

  auto* barsGroup = new QGroupBox("Bars Per Line");
  auto* barsForm = new QFormLayout(barsGroup);
  auto* bars = new QComboBox;
  bars->setProperty("tag", 101);
  // The list has four beat entries (index 0 to 3) followed by 1 to 16 bars (index 4 to 19).
  // CheckAndStore decodes the choice by position, so the order and the count of four must match
  // there.
  for (uint16_t beats = 1405; beats <= 1408; ++beats) bars->addItem(Text(beats));
  for (int n = 1; n <= 16; ++n) bars->addItem(QString::number(n) + " " + Text(1409));
  // A bar count above zero wins over the beats. 1 bar gives index 4, 16 bars index 19, and a
  // larger count is cut to 19. With a bar count of 0 the beats are used: 3 quarter notes give
  // index 2.
  bars->setCurrentIndex(s.OptionsBarsPerLine > 0 ? std::min(19, s.OptionsBarsPerLine + 3)
                                                 : std::clamp(int(s.QuarterNotesPerScreen), 1, 4) - 1);
  barsForm->addRow("Song:", bars);
  // Bars per line from the screen's bar on: kept hidden, as the window sets
  // no markers from here.
  QLineEdit* fromScreen = AddEdit(barsForm, "From This Screen On:", 129, std::to_string(s.OptionsBarsPerLine));
  fromScreen->hide();
  LabelOf(barsForm, fromScreen)->hide();
  left->addWidget(barsGroup);
  auto* form = new QFormLayout;
  auto* resolution = new QComboBox;
  resolution->setProperty("tag", 102);
  // Only a meter with denominator 4 gives the first four entries names, strings 464 to 467;
  // otherwise they are plain numbers. The stored value is the index plus one in both cases.
  for (int i = 1; i <= 16; ++i)
    resolution->addItem(i <= 4 && meterDenominator == 4 ? Text(uint16_t(463 + i)) : QString::number(i));
  resolution->setCurrentIndex(std::clamp(int(s.NotationResolution), 1, 16) - 1);
  form->addRow("&Resolution:", resolution);
  // The edits show the stored values as they are. Their ranges are applied only in CheckAndStore.
  QLineEdit* transpose = AddEdit(form, "&Transpose:", 104, std::to_string(s.NotationTranspose));
  QLineEdit* tickOffset = AddEdit(form, "T&ick Offset:", 113, std::to_string(s.NotationTickOffset));
  QLineEdit* clefSplit = AddEdit(form, "C&lefs split at:", 115, NoteNameText(s.ClefSplit));
  QLineEdit* chordPosition = AddEdit(form, "Chord Vertical Position:", 117, std::to_string(s.ChordVerticalPosition));
  QLineEdit* lyricPosition = AddEdit(form, "Lyric Position:", 122, std::to_string(s.LyricPosition));
  QLineEdit* trigger = AddEdit(form, "Scroll Ahead Trigger at %:", 126, std::to_string(s.ScrollAheadTriggerAt));
  QLineEdit* amount = AddEdit(form, "Scroll Ahead Amount %:", 127, std::to_string(s.ScrollAheadAmount));
  auto* fontGroup = new QGroupBox("Fonts");
  auto* fontForm = new QFormLayout(fontGroup);
  QLineEdit* fontSize = AddEdit(fontForm, "Font Size%:", kScreenFontSize, std::to_string(o.ScreenFontPercent));
  const QString otherText = LocalizeCaptions && HasStringId(2410) ? Text(2410) : QString("Other...");
  std::vector<std::pair<QWidget*, uint16_t>> fontLabels;
  auto fontRow = [&](const QString& caption, uint16_t captionId, int comboId, int sizeId, int slot,
                     QStringList entries) {
    // "Other..." has to be the last entry, because the handler below recognises it as the index
    // entries.size() - 1. That is 1 in the lyric list and 3 in the two lists with three named
    // fonts.
    entries << otherText;
    auto* combo = new QComboBox;
    combo->setProperty("tag", comboId);
    combo->addItems(entries);
    // The index is set before the signals are connected, so merely opening the dialog does not
    // write a clamped choice back. A stored 3 in the two-entry lyric list shows as 1, yet the
    // record still holds 3 until the user picks something.
    combo->setCurrentIndex(std::clamp(int(FontChoice(o, slot)), 0, int(entries.size()) - 1));
    auto* size = new QLineEdit(QString::number(o.FontSizePercent[slot]));
    size->setProperty("tag", sizeId);
    auto* row = new QHBoxLayout;
    row->addWidget(combo);
    row->addWidget(size);
    // A label of its own, so that its "&" marks the combo's key.
    auto* label = new QLabel(caption);
    label->setBuddy(combo);
    fontForm->addRow(label, row);
    fontLabels.emplace_back(label, captionId);
    // A choice is stored at once (Cancel keeps it, as the font dialog's
    // result would be lost otherwise); "Other..." asks for the face.
    const int other = int(entries.size()) - 1;
    // activated is used because it also fires when the current entry is picked again, so choosing
    // "Other..." a second time reopens the font dialog. If that dialog is cancelled the old face
    // stays in the record, while the choice remains "Other...".
    connect(combo, &QComboBox::activated, this, [this, slot, other](int index) {
      FontChoice(options_, slot) = uint8_t(index);
      if (index != other) return;
      QFont font = NotationRecordFont(options_, slot);
      if (ChooseFontDialog(font, false)) StoreNotationRecordFont(options_, slot, font);
    });
    // Also catches index changes that are not a user's pick from the list, such as setCurrentIndex
    // from code, which do not emit activated. It stores the number only and never asks for a face.
    connect(combo, &QComboBox::currentIndexChanged, this,
            [this, slot](int index) { FontChoice(options_, slot) = uint8_t(index); });
  };
  // The position of a name in its list is the number stored in the font choice, so reordering or
  // inserting entries would change the meaning of saved settings.
  fontRow("L&yrics Font:", 2407, kLyricCombo, kLyricSize, 1, {"Arial"});
  fontRow("&Chords Font:", 2408, kChordCombo, kChordSize, 2, {"Arial", "KF Text", "KF Chords"});
  fontRow("T&itle Font:", 2409, kTitleCombo, kTitleSize, 3, {"Arial", "KF Text", "KF TextJ"});
  for (auto [label, id] : fontLabels) CaptionsFromTable({{label, id}});
  CaptionsFromTable({{barsGroup, 425}, {LabelOf(barsForm, bars), 426}, {LabelOf(barsForm, fromScreen), 427},
            {LabelOf(form, resolution), 428}, {LabelOf(form, transpose), 429}, {LabelOf(form, tickOffset), 489},
            {LabelOf(form, clefSplit), 483}, {LabelOf(form, chordPosition), 1402},
            {LabelOf(form, lyricPosition), 1404}, {LabelOf(form, trigger), 1412}, {LabelOf(form, amount), 1413},
            {fontGroup, 1440}, {LabelOf(fontForm, fontSize), 5036}});
  left->addLayout(form);
  left->addWidget(fontGroup);
  left->addStretch();

  const auto addBox = [&](QLayout* to, const QString& caption, int id, bool checked) {
    auto* box = new QCheckBox(caption);
    box->setProperty("tag", id);
    box->setChecked(checked);
    to->addWidget(box);
    return box;
  };
  addBox(right, "&Show Bar/Beat Lines", 103, s.ShowBarLines);
  addBox(right, "Show Note &Durations", 109, s.ShowDurLines);
  addBox(right, "S&nap to grid lines", 105, s.SnapTo);
  addBox(right, "&Highlight Played Notes", 116, s.HighlightPlayedNotes);
  addBox(right, "&Minimize Rests", 114, s.MinimizeRests);
  addBox(right, "Show Key Signature", 119, s.ShowKeySig);
  addBox(right, "Show Velocity Lines", 120, s.ShowVelLines);
  addBox(right, "Scroll Ahead Enabled", 125, s.ScrollAheadEnabled);
  addBox(right, "Detect fine resolution notation", 128, s.AutoDetectMicroChords);
  addBox(right, "Show Tablature", 118, s.ShowTablature);
  addBox(right, "Use KF Text font", 123, UseKFTextFont != 0);
  auto* engraverGroup = new QGroupBox("Engraver Spacing");
  auto* engraverRows = new QVBoxLayout(engraverGroup);
  QCheckBox* engraver = addBox(engraverRows, "Enabled", 121, s.EngraverSpacing);
  QCheckBox* during = addBox(engraverRows, "Enabled During Playback", 131, s.EngraverDuringPlayback);
  right->addWidget(engraverGroup);
  // toggled fires only on a change, so the starting state has to be set by hand. Disabling the
  // second box does not clear its check, and its value is still stored on OK.
  during->setEnabled(engraver->isChecked());
  connect(engraver, &QCheckBox::toggled, during, &QWidget::setEnabled);
  auto* colourGroup = new QGroupBox("Duration Line Color");
  auto* colourRow = new QHBoxLayout(colourGroup);
  // Radio buttons with the same parent exclude each other, here through the group box. It is
  // therefore enough to read one of them on OK: 111 checked stores 1, otherwise 0.
  auto* green = new QRadioButton("Green");
  green->setProperty("tag", 110);
  auto* blue = new QRadioButton("Blue");
  blue->setProperty("tag", 111);
  (s.DurLineColor ? blue : green)->setChecked(true);
  colourRow->addWidget(green);
  colourRow->addWidget(blue);
  right->addWidget(colourGroup);
  right->addStretch();

  QHBoxLayout* buttons = OkCancel(this, 7);
  auto* other = new QPushButton("Other Options...");
  other->setProperty("tag", 130);
  // Push buttons in a Qt dialog are auto-default and would take Enter while focused. Switching
  // this off leaves Enter with OK.
  other->setAutoDefault(false);
  // Position 0 is before the row's stretch, so this button sits at the left edge and OK, Cancel
  // and Help stay at the right.
  buttons->insertWidget(0, other);
  connect(other, &QPushButton::clicked, this, &TStaffOptions::OtherOptionsClick);
  top->addLayout(buttons);
  if (LocalizeCaptions) {
    setWindowTitle(QString::fromStdString(LoadStringById(443)));
    const struct {
      int item;
      uint16_t text;
    } captions[] = {{103, 435}, {109, 436}, {110, 437}, {111, 438}, {114, 439},  {105, 440},  {116, 441},  {118, 482},
                    {119, 487}, {120, 488}, {121, 1450}, {131, 1451}, {123, 1415}, {125, 1411}, {128, 1416}};
    // The boxes are looked up by id, so this has to come after all of them are created. The group
    // boxes carry no id and are passed by pointer below.
    for (const auto& c : captions) SetItemText(c.item, LoadStringById(c.text));
    CaptionsFromTable({{engraverGroup, 1459}, {colourGroup, 430}, {other, 431}});
    LocalizeButtons();
  }
  // Snapping belongs to note entry, which a translated program does not offer.
  if (LanguageModule != 0) FindItem(105)->hide();
  if (LanguageIndex == 10) move(3, 3);
}

void TStaffOptions::OtherOptionsClick() {
  // A missing tempo list or tempo record falls back to 120 beats per minute and 480 ticks per
  // quarter note. Values below 1 are raised to 1, so the explanatory note never works with zero or
  // a negative tempo.
  const int tempo = TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120;
  const int ppq = TempoVars ? std::max<int>(1, TempoVars->Resolution) : 480;
  TOtherStaffOpt dialog(settings_, options_, tempo, ppq, this);
  // The flag is only ever set: cancelling the other dialog on a second visit must not hide that
  // the first visit stored something.
  if (dialog.exec() == mrOk) otherStored_ = true;
}

// Returns true once everything is stored. The first entry that sets status ends the run with
// false, so entries after it are not looked at and neither record has been assigned.
bool TStaffOptions::CheckAndStore() {
  // The copies must be taken now, not when the dialog opens. By this time the font combos and the
  // other options dialog may have written to the records, and older copies would undo that at the
  // end.
  TUserSettings s = settings_;
  TOptions o = options_;
  int status = 0;
  int bars = int(SendItemMessage(101, CB_GETCURSEL));
  uint8_t barsPerLine = s.OptionsBarsPerLine;
  bool beatsChosen = false;
  // Reverses the constructor's index: 7 becomes 4 bars per line, while 2 becomes 3 quarter notes
  // per screen with a bar count of 0. That zero is what marks beat mode when the dialog is next
  // opened.
  if (bars > 3) {
    barsPerLine = uint8_t(bars - 3);
  } else {
    s.QuarterNotesPerScreen = uint8_t(bars + 1);
    barsPerLine = 0;
    beatsChosen = true;
  }
  s.OptionsBarsPerLine = barsPerLine;
  s.NotationResolution = uint8_t(SendItemMessage(102, CB_GETCURSEL) + 1);
  s.NotationTranspose = int8_t(GetItemInt(104, -24, 24, s.NotationTranspose, status));
  if (status) return false;
  s.NotationTickOffset = int32_t(GetItemInt(113, -120, 120, s.NotationTickOffset, status));
  if (status) return false;
  s.ChordVerticalPosition = uint8_t(GetItemInt(117, 1, 10, s.ChordVerticalPosition, status));
  if (status) return false;
  std::string noteText;
  // The split point is shown as a note name, so it is read with the note parser and comes back as
  // a number, unlike the integer entries around it.
  int note = GetItemNote(115, status, noteText, s.ClefSplit);
  if (status) return false;
  s.ClefSplit = uint8_t(note);
  s.LyricPosition = int8_t(GetItemInt(122, -64, 64, s.LyricPosition, status));
  if (status) return false;
  s.ScrollAheadTriggerAt = uint8_t(GetItemInt(126, 1, 99, s.ScrollAheadTriggerAt, status));
  if (status) return false;
  s.ScrollAheadAmount = uint8_t(GetItemInt(127, 1, 99, s.ScrollAheadAmount, status));
  if (status) return false;
  // Each value is within 1 to 99 by now, but the pair must also agree: trigger 80 with amount 90
  // is refused, equal values pass. The focus goes to the amount so that it can be corrected.
  if (s.ScrollAheadAmount > s.ScrollAheadTriggerAt) {
    ShowErrorText(LoadStringById(1414));
    if (QWidget* w = FindItem(127)) w->setFocus();
    return false;
  }
  // Font sizes: an invalid entry keeps the old value and does not hold the dialog.
  auto size = [&](int id, int32_t current) {
    // This status is local and dropped, which is why a bad size cannot end the method as the other
    // entries can. The accepted range is 10 to 1000 percent.
    int st = 0;
    return int32_t(ValidateIntegerEdit(FindItem(id), 10, 1000, current, st));
  };
  o.ScreenFontPercent = uint16_t(size(kScreenFontSize, o.ScreenFontPercent));
  o.FontSizePercent[1] = size(kLyricSize, o.FontSizePercent[1]);
  o.FontSizePercent[2] = size(kChordSize, o.FontSizePercent[2]);
  o.FontSizePercent[3] = size(kTitleSize, o.FontSizePercent[3]);
  // Turns the check state into exactly 0 or 1 for the byte fields of the record.
  auto checked = [&](int id) { return uint8_t(SendItemMessage(id, BM_GETCHECK) != 0); };
  s.ShowBarLines = checked(103);
  s.ShowDurLines = checked(109);
  s.SnapTo = checked(105);
  s.HighlightPlayedNotes = checked(116);
  s.MinimizeRests = checked(114);
  s.ShowKeySig = checked(119);
  s.ShowVelLines = checked(120);
  s.EngraverSpacing = checked(121);
  s.EngraverDuringPlayback = checked(131);
  s.ScrollAheadEnabled = checked(125);
  s.AutoDetectMicroChords = checked(128);
  s.ShowTablature = checked(118);
  s.DurLineColor = checked(111) ? 1 : 0;
  // The KF text font is not used whatever the box shows.
  UseKFTextFont = 0;
  // The only place where this method changes the records. It comes after the last return of false,
  // so they are updated together or not at all.
  settings_ = s;
  options_ = o;
  // The message comes after storing and is information only. It depends on a beat entry being
  // selected, not on whether the selection changed.
  if (beatsChosen && !BeatsWarningShown()) {
    BeatsWarningShown() = true;
    ShowMessageText(LoadStringById(1452));
  }
  return true;
}

void TStaffOptions::accept() {
  if (CheckAndStore()) done(mrOk);
}

// ---- TOtherStaffOpt -------------------------------------------------------

TOtherStaffOpt::TOtherStaffOpt(TUserSettings& s, TOptions& o, int firstTempo, int ppq, QWidget* owner)
    : TXQForm(owner), settings_(s), options_(o) {
  setWindowTitle("Other Notation Options");
  auto* top = new QVBoxLayout(this);
  // The defaults of notes inserted with the mouse: kept (and read back on
  // OK) but hidden, as the window inserts no notes.
  auto* inserted = new QGroupBox("Inserted Note Defaults");
  inserted->setObjectName("InsertedNoteDefaults");
  auto* insertedForm = new QFormLayout(inserted);
  // These ids are read back through the field table in accept(), which also holds their ranges. A
  // new number field needs an entry in both places.
  AddEdit(insertedForm, "Du&ration % :", 106, std::to_string(s.DurPercentage));
  AddEdit(insertedForm, "&Channel:", 107, std::to_string(s.Channel));
  AddEdit(insertedForm, "&Velocity:", 108, std::to_string(s.Velocity));
  auto* play = new QCheckBox("&Play Inserted Notes");
  play->setProperty("tag", 112);
  play->setChecked(s.PlayInsertedNotes);
  insertedForm->addRow(play);
  auto* existing = new QCheckBox("&Use Existing Channel");
  existing->setProperty("tag", kUseExistingChannel);
  existing->setChecked(o.NotationOption != 0);
  insertedForm->addRow(existing);
  top->addWidget(inserted);
  // Hidden after it joined the layout: the group is a child of the dialog, so its items can still
  // be found by id, but it takes up no room.
  inserted->hide();
  auto* advanced = new QGroupBox("Advanced Notation Settings");
  auto* form = new QFormLayout(advanced);
  AddEdit(form, "Chord &Note Separation in MS:", 113, std::to_string(s.ChordNoteSeparationMS));
  AddEdit(form, "Chord &Total Separation in MS:", 114, std::to_string(s.ChordTotalSeparationMS));
  AddEdit(form, "&Glitch Duration in MS:", 115, std::to_string(s.GlitchDurationMS));
  AddEdit(form, "Glitch &Velocity:", 116, std::to_string(s.GlitchVelocity));
  top->addWidget(advanced);
  // Ticks in 50 ms at the first tempo: 50 ms x (tempo / 60000 ms) x ppq.
  long ticks = std::lround(50.0 * firstTempo * ppq / 60000.0);
  // For 120 beats per minute and 480 ticks per quarter note the result is 50 x 120 x 480 / 60000 =
  // 48 ticks. The calculation is in floating point and rounded once at the end.
  auto* note = new QLabel(QString::fromStdString(LoadStringById(1453) + std::to_string(firstTempo) + LoadStringById(1454) +
                                                 std::to_string(ppq) + LoadStringById(1455) + std::to_string(ticks) +
                                                 LoadStringById(1456)));
  note->setObjectName("TempoNote");
  note->setWordWrap(true);
  top->addWidget(note);
  top->addLayout(OkCancel(this, 8));
}

// Each table row points into the local copy, so a failing entry returns with the caller's settings
// unchanged even if earlier rows were already converted. Every upper limit is at most 255, so the
// cast to a byte loses nothing.
void TOtherStaffOpt::accept() {
  TUserSettings s = settings_;
  int status = 0;
  struct Field {
    int id;
    int lo, hi;
    uint8_t* value;
  } fields[] = {{106, 0, 100, &s.DurPercentage},          {107, 1, 16, &s.Channel},
                {108, 0, 127, &s.Velocity},               {113, 0, 255, &s.ChordNoteSeparationMS},
                {114, 0, 255, &s.ChordTotalSeparationMS}, {115, 0, 100, &s.GlitchDurationMS},
                {116, 0, 127, &s.GlitchVelocity}};
  for (Field& f : fields) {
    *f.value = uint8_t(GetItemInt(f.id, f.lo, f.hi, *f.value, status));
    if (status) return;
  }
  s.PlayInsertedNotes = uint8_t(SendItemMessage(112, BM_GETCHECK) != 0);
  // Written straight to the options record without a copy. This is possible only because the loop
  // above has finished and nothing after it can refuse the OK.
  options_.NotationOption = uint8_t(SendItemMessage(kUseExistingChannel, BM_GETCHECK) != 0);
  settings_ = s;
  // A notice, not a check: 61 brings the message and 60 does not, but in both cases the value is
  // already stored and the dialog closes.
  if (s.GlitchVelocity > 60) ShowMessageText(LoadStringById(1457));
  done(mrOk);
}
