/*
 * Edits a copy of one MIDI event in a dialog and gives it back only when each field that applies
 * has passed its check. Setup fits the fields to the event's kind and links the spin boxes with
 * their edits in both directions. accept reads position, data bytes and duration into locals and
 * changes event_ last. EditEvent runs the dialog and turns its end into OK, Cancel or Delete;
 * Delete closes with mrCancel and is told apart by a flag. LastEventField carries the focus from
 * one dialog to the next.
 */
#include "song/ui/TEVENT.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

#include "shared/EntryChecks.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "ui_TEVENT.h"

int LastEventField = 103;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// At least 1, because accept divides by it.
int32_t Resolution() { return std::max(TempoVars->Resolution.load(), 1); }

// String ids of the title and the two value labels for each kind, with the number of data bytes
// the kind has.
struct KindTexts {
  uint8_t kind;
  uint16_t name, label1, label2;  // 0: empty label
  int dataBytes;
};
constexpr KindTexts kKinds[] = {
    {0x90, 714, 715, 716, 2}, {0xA0, 717, 718, 719, 2}, {0xB0, 720, 721, 722, 2},
    {0xC0, 725, 726, 0, 1},   {0xD0, 727, 728, 0, 1},   {0xE0, 723, 724, 0, 2},
};
const KindTexts& TextsOf(uint8_t kind) {
  for (const KindTexts& k : kKinds)
    if (k.kind == kind) return k;
  // A kind without a row gets the note's texts, so the result is always valid.
  return kKinds[0];
}

// Key aftertouch also has a key number in its first byte, so both kinds show it as a note name.
bool HasNoteValue(uint8_t kind) { return kind == 0x90 || kind == 0xA0; }
// One-byte kinds and pitch bend show a single value field.
bool SingleField(uint8_t kind) { return kind == 0xC0 || kind == 0xD0 || kind == 0xE0; }
// Item ids of the fields that can take the focus back: 101 channel, 103 and 105 the two values,
// 107 and 108 the duration's beats and ticks, 205, 207 and 209 bar, beat and tick.
bool IsFieldItem(int id) {
  return id == 101 || id == 103 || id == 105 || id == 107 || id == 108 || id == 205 || id == 207 || id == 209;
}
std::string NoteName(int note) {
  std::string s = NoteNameText(note);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
// Returns the last meter change at or before the bar. With changes at bars 1 and 9, bar 8 gives
// the first and bar 9 the second. The list must be in bar order and hold at least one node once
// EnsureSongMaps has run.
const TMeterNode* MeterAtBar(int bar) {
  EnsureSongMaps();
  const TMeterNode* n = MeterFirst;
  while (n->next && n->next->bar <= bar) n = n->next;
  return n;
}
}  // namespace

// The upper four status bits are the kind and the lower four the channel: 0x93 is kind 0x90 on
// channel 4. look is held to 1..3 because Setup adds it to 109 to find the radio button.
TEVENT::TEVENT(const TEventNode& event, int track, int look, QWidget* owner)
    : TMyForm2(owner), ui_(std::make_unique<Ui::TEVENT>()), event_(event), track_(track),
      look_(std::clamp(look, 1, 3)), kind_(uint8_t(event.status & 0xF0)) {
  ui_->setupUi(this);
  // The labels' "&" letters take the focus to their fields.
  ui_->ChannelLabel->setBuddy(ui_->ChannelEdit);
  ui_->TimeLabel->setBuddy(ui_->BarEdit);
  ui_->Byte1Label->setBuddy(ui_->Byte1Edit);
  ui_->Byte2Label->setBuddy(ui_->Byte2Edit);
  ui_->DurationLabel->setBuddy(ui_->DurBeatsEdit);
  Setup();
  connect(ui_->OK, &QPushButton::clicked, this, &TEVENT::accept);
  connect(ui_->Cancel, &QPushButton::clicked, this, &TEVENT::reject);
  connect(ui_->Delete, &QPushButton::clicked, this, [this] {
    deletePressed_ = true;
    done(mrCancel);
  });
  connect(ui_->Help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TEVENT::~TEVENT() = default;

void TEVENT::Setup() {
  const KindTexts& t = TextsOf(kind_);
  dataBytes_ = t.dataBytes;
  if (LocalizeCaptions) {
    if (HasStringId(339)) ui_->ChannelLabel->setText(Q(LoadStringById(339)));
    SetItemText(100, LoadStringById(340));
    SetItemText(106, LoadStringById(341));
    SetItemText(109, LoadStringById(342));
    LocalizeButtons();
  }
  SetItemInt((event_.status & 15) + 1, 101);
  SetItemText(102, LoadStringById(t.label1));
  SetItemText(104, t.label2 ? LoadStringById(t.label2) : std::string());

  // Spin buttons: the values wrap at their ends.
  ui_->ChannelSpin->setRange(1, 16);
  ui_->ChannelSpin->setValue((event_.status & 15) + 1);
  // The range goes in before the value: a new QSpinBox allows only 0..99 and would cut a velocity
  // of 127 to 99.
  ui_->Byte2Spin->setRange(0, 127);
  ui_->Byte2Spin->setValue(event_.Data2);
  if (kind_ == 0xE0) ui_->Byte1Spin->setRange(-8192, 8191);
  else ui_->Byte1Spin->setRange(0, 127);
  // Pitch bend joins both bytes into one signed number: Data2 70 and Data1 10 give 70 * 128 + 10 -
  // 8192 = 778, and 64 with 0 gives the centre, 0.
  int value1 = kind_ == 0xE0 ? event_.Data2 * 128 + event_.Data1 - 8192 : event_.Data1;
  ui_->Byte1Spin->setValue(value1);
  ShowByte1(value1);
  SetItemInt(event_.Data2, 105);

  // These handlers are connected after the starting values are set; otherwise setValue would run
  // them and move the focus while the dialog is being built.
  connect(ui_->ChannelSpin, &QSpinBox::valueChanged, this, [this](int v) {
    SetItemInt(v, 101);
    ui_->ChannelEdit->setFocus(Qt::OtherFocusReason);
  });
  connect(ui_->Byte1Spin, &QSpinBox::valueChanged, this, [this](int v) {
    ShowByte1(v);
    ui_->Byte1Edit->setFocus(Qt::OtherFocusReason);
  });
  connect(ui_->Byte2Spin, &QSpinBox::valueChanged, this, [this](int v) {
    SetItemInt(v, 105);
    ui_->Byte2Edit->setFocus(Qt::OtherFocusReason);
  });
  // A typed value is where the next step starts.
  auto follow = [](QSpinBox* spin, QLineEdit* edit, bool note) {
    return [spin, edit, note] {
      std::string text = edit->text().toStdString();
      IntegerEntry e = CheckIntegerText(text, spin->minimum(), spin->maximum());
      // In a note field, text that is not a valid number is tried as a note name. Elsewhere
      // -100000, below every range used here, makes the next test leave the spin box alone.
      int v = e.status == kEntryOk ? int(e.value) : note ? ParseNoteName(text) : -100000;
      if (v < spin->minimum() || v > spin->maximum()) return;
      // Without the blocker the spin box's handler would rewrite the edit during typing: the 6 of
      // "60" would turn into a note name before the 0 could follow.
      QSignalBlocker block(spin);
      spin->setValue(v);
    };
  };
  // textEdited reports typing only, not text set by the program, so a spin step does not come back
  // through these handlers.
  connect(ui_->ChannelEdit, &QLineEdit::textEdited, this, follow(ui_->ChannelSpin, ui_->ChannelEdit, false));
  connect(ui_->Byte1Edit, &QLineEdit::textEdited, this, follow(ui_->Byte1Spin, ui_->Byte1Edit, HasNoteValue(kind_)));
  connect(ui_->Byte2Edit, &QLineEdit::textEdited, this, follow(ui_->Byte2Spin, ui_->Byte2Edit, false));
  AttachStepButtons(ui_->TimeSpin, &TMyForm2::StepTime);
  AttachStepButtons(ui_->DurSpin, &TMyForm2::StepDuration);

  if (kind_ == 0x90) {
    ShowDuration(event_.word);
    // Items 110, 111 and 112 are the buttons for looks 1, 2 and 3.
    if (QWidget* b = FindItem(109 + look_)) static_cast<QRadioButton*>(b)->setChecked(true);
  } else {
    // No look and no duration: the rows go and the dialog shrinks. Only a
    // note's word is a duration; for key aftertouch and a control change the
    // engine reads none, so the row is not offered and OK reads none.
    ui_->GroupBox1->hide();
    for (QWidget* w : {static_cast<QWidget*>(ui_->DurationLabel), static_cast<QWidget*>(ui_->DurBeatsEdit),
                       static_cast<QWidget*>(ui_->Colon3), static_cast<QWidget*>(ui_->DurTicksEdit),
                       static_cast<QWidget*>(ui_->DurSpin)})
      w->hide();
    SetItemText(106, "");
  }
  if (SingleField(kind_)) {
    // The row goes with its caption, or the dialog keeps an empty row.
    ui_->Byte2Label->hide();
    ui_->Byte2Edit->hide();
    ui_->Byte2Spin->hide();
  }
  // The tracks are not sought to the event here: the list's selection moved
  // the play position to it and sought them already, and a seek that Cancel
  // left behind would start the next Play at the event, not at the position.
  SetEditTick(event_.Tick());
  setWindowTitle(Q(LoadStringById(t.name) + " (" + std::to_string(Resolution()) + " - " + LoadStringById(729) + ")"));
}

void TEVENT::ShowByte1(int value) {
  if (HasNoteValue(kind_)) SetItemText(103, NoteName(value));
  else SetItemInt(value, 103);
}

void TEVENT::showEvent(QShowEvent* event) {
  TMyForm2::showEvent(event);
  int id = LastEventField;
  // The remembered field may be hidden for this kind: after a note closed in its duration, a
  // program change has no such field and keeps the focus the base class gave it.
  bool excluded = !IsFieldItem(id) || (id == 105 && SingleField(kind_)) || ((id == 107 || id == 108) && kind_ != 0x90);
  if (!excluded)
    if (QWidget* w = FindItem(id)) w->setFocus(Qt::OtherFocusReason);
}

// Reads item 103 by kind and returns false once an entry fails. data2 is written only for pitch
// bend, whose single field fills both bytes.
bool TEVENT::ReadFirstValue(uint8_t& data1, uint8_t& data2) {
  int status = 0;
  if (HasNoteValue(kind_)) {
    std::string text = GetControlText(ui_->Byte1Edit);
    IntegerEntry e = CheckIntegerText(text, 0, 127);
    if (e.status == kEntryOk) {
      data1 = uint8_t(e.value);
    } else if (e.status == kEntryOutOfRange) {
      GetItemInt(103, 0, 127, data1, status);  // the range message, focus on the field
      return false;
    } else {
      std::string name;
      // Reached when the text is no number at all, so it is read as a note name.
      int note = GetItemNote(103, status, name, data1);
      if (status != kEntryOk) return false;
      data1 = uint8_t(note);
    }
    return true;
  }
  if (kind_ == 0xE0) {
    int64_t v = GetItemInt(103, -8192, 8191, 0, status);
    if (status != kEntryOk) return false;
    // The reverse of the sum in Setup: 778 + 8192 = 8970, which gives data2 = 70 and data1 = 8970
    // - 8960 = 10. The checked range makes the sum 0..16383, so both bytes stay within 0..127.
    data2 = uint8_t((v + 8192) / 128);
    data1 = uint8_t((v + 8192) - 128 * data2);
    return true;
  }
  int64_t v = GetItemInt(103, 0, 127, data1, status);
  if (status != kEntryOk) return false;
  data1 = uint8_t(v);
  return true;
}

void TEVENT::accept() {
  // Noted before the checks, so it changes even when one of them fails. Focus on an item that is
  // not a field leaves the old id.
  if (int id = ItemIdOf(focusWidget()); IsFieldItem(id)) LastEventField = id;
  int status = 0;
  const int64_t channel = GetItemInt(101, 1, 16, 1, status);
  if (status != kEntryOk) return;
  const int64_t bar = GetItemInt(205, 1, 65535, 1, status);
  if (status != kEntryOk) return;
  // The beat and the tick within it by the meter at that bar.
  const TMeterNode* meter = MeterAtBar(int(bar));
  // The bar has to be read first, since its meter sets the limits for beat and tick. The lower
  // bound of 1 keeps the range from being empty.
  const int64_t beat = GetItemInt(207, 1, std::max<int>(meter->numerator, 1), 1, status);
  if (status != kEntryOk) return;
  const int32_t perBeat = std::max(TicksPerBeatFor(meter->denominator, Resolution()), 1);
  const int64_t inBeat = GetItemInt(209, 0, perBeat - 1, 0, status);
  if (status != kEntryOk) return;

  // Starts from the event's own values, so whatever this kind has no field for is kept.
  uint8_t data1 = event_.Data1, data2 = event_.Data2;
  uint16_t word = event_.word;
  if (!ReadFirstValue(data1, data2)) return;
  // Pitch bend is left out because ReadFirstValue has already set its data2.
  if (kind_ == 0x90 || kind_ == 0xA0 || kind_ == 0xB0) {
    data2 = uint8_t(GetItemInt(105, 0, 127, data2, status));
    if (status != kEntryOk) return;
  }
  if (kind_ == 0x90) {
    const int32_t res = Resolution();
    const int64_t beats = GetItemInt(107, 0, 65535 / res, 0, status);
    if (status != kEntryOk) return;
    const int64_t ticks = GetItemInt(108, 0, res - 1, 0, status);
    if (status != kEntryOk) return;
    // The two limits together can pass 16 bits: at resolution 120, 546 beats and 119 ticks make
    // 65639, which is cut to 65535.
    word = uint16_t(std::min<int64_t>(65535, ticks + res * beats));
  }
  int32_t tick = 0;
  BarBeatTickToTick(tick, uint16_t(bar), uint8_t(beat), int32_t(inBeat));
  // Fields that are each in range can still add up to a position beyond the last tick, so the sum
  // has its own check before event_ is touched.
  if (tick > kMaxTick) {
    ShowEntryError(kEntryOutOfRange, 0, kMaxTick);
    ui_->BarEdit->setFocus(Qt::OtherFocusReason);
    return;
  }
  event_.status = uint8_t(kind_ + channel - 1);
  event_.Data1 = data1;
  event_.Data2 = data2;
  event_.word = word;
  event_.SetTick(tick);
  // Other kinds keep the look they came with.
  if (kind_ == 0x90) look_ = ui_->GraceNote->isChecked() ? 2 : ui_->Invisible->isChecked() ? 3 : 1;
  done(mrOk);
}

// Takes channel messages only, 0x80..0xEF; any other status returns Cancel without a dialog. event
// and look are written on OK alone.
uint8_t EditEvent(TEventNode& event, int helpContext, int track, int& look, QWidget* owner) {
  if (event.status == kLyricStatus || event.status < 0x80 || event.status > 0xEF) return kEditEventCancel;
  TEVENT dialog(event, track, look, owner);
  dialog.SetHelpContext(helpContext);
  const int result = dialog.exec();
  if (dialog.DeletePressed()) return kEditEventDelete;
  if (result != mrOk) return kEditEventCancel;
  event = dialog.Event();
  look = dialog.Look();
  return kEditEventOk;
}
