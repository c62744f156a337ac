/*
 * Edits the shared latency table one format at a time, together with a single output offset in
 * milliseconds. Edits go straight into the shared table when the format changes or OK is pressed,
 * so the constructor keeps copies that reject puts back. code_ names the format whose numbers are
 * in the edits, and StoreShown must run before Show replaces them.
 */
#include "audio/ui/TDMADialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "audio/SoundCardAnalysis.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"
#include "ui_TDMADialog.h"

namespace {
constexpr int kClassicFormats = 12;
constexpr int64_t kEntryLimit = 50000, kOffsetMsLimit = 2000;
}  // namespace

TDMADialog::TDMADialog(std::function<void()> save, QWidget* owner)
    : TXQForm(owner),
      ui_(std::make_unique<Ui::TDMADialog>()),
      save_(std::move(save)),
      savedTable_(DmaTable),
      savedOffsetMs_(UserSettings.OffsetInMS) {
  ui_->setupUi(this);
  setModal(true);
  if (LocalizeCaptions) {
    setWindowTitle(QString::fromStdString(LoadStringById(331)));
    ui_->FileTypeLabel->setText(QString::fromStdString(LoadStringById(666)));
    ui_->DMASizeLabel->setText(QString::fromStdString(LoadStringById(667)));
    ui_->DMAOffsetLabel->setText(QString::fromStdString(LoadStringById(668)));
    ui_->OffsetInMSLabel->setText(QString::fromStdString(LoadStringById(669)));
  }
  ui_->HelpTextLabel->setText(QString::fromStdString(LoadStringById(9381)));
  for (int c = 1; c <= kClassicFormats; ++c) ui_->FileTypeCombo->addItem(QString::fromStdString(DmaFormatName(c)));
  ui_->FileTypeCombo->setCurrentIndex(0);
  Show(1);
  // Connected after the box is filled and the first entry shown, so setting up does not count as a
  // choice of format.
  connect(ui_->FileTypeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!choosing_) ChooseCode(index + 1);
  });
  connect(ui_->OKButton, &QPushButton::clicked, this, [this] { Accept(); });
  connect(ui_->CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(ui_->HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
  SetHelpContext(6);
}

TDMADialog::~TDMADialog() = default;

void TDMADialog::Show(int code) {
  code_ = code;
  ui_->DMASizeEdit->setText(QString::number(DmaTable[code].Size));
  ui_->DMAOffsetEdit->setText(QString::number(DmaTable[code].Offset));
  ui_->OffsetInMSEdit->setText(QString::number(UserSettings.OffsetInMS));
}

bool TDMADialog::StoreShown() {
  int status = 0;
  // Both numbers are checked before the table is written, so a bad offset does not leave a new
  // size beside an old offset.
  const int64_t size = ValidateIntegerEdit(ui_->DMASizeEdit, -kEntryLimit, kEntryLimit, DmaTable[code_].Size, status);
  if (status != 0) return false;
  const int64_t offset = ValidateIntegerEdit(ui_->DMAOffsetEdit, -kEntryLimit, kEntryLimit, DmaTable[code_].Offset, status);
  if (status != 0) return false;
  DmaTable[code_] = {int32_t(size), int32_t(offset)};
  return true;
}

bool TDMADialog::ChooseCode(int code) {
  if (code < 1 || code > kClassicFormats) return false;
  // code_ is still the old format here. Going from 2 to 5 stores the edits in entry 2 and then
  // shows entry 5; if an edit is bad, the box returns to index 1, which is format 2.
  const bool good = StoreShown();
  // Setting the box's index emits the same signal as a user's choice; the flag stops it from
  // calling ChooseCode again.
  choosing_ = true;
  if (good) {
    ui_->FileTypeCombo->setCurrentIndex(code - 1);
    Show(code);
  } else {
    ui_->FileTypeCombo->setCurrentIndex(code_ - 1);
  }
  choosing_ = false;
  return good;
}

bool TDMADialog::Accept() {
  if (!StoreShown()) return false;
  int status = 0;
  const int64_t ms = ValidateIntegerEdit(ui_->OffsetInMSEdit, -kOffsetMsLimit, kOffsetMsLimit, UserSettings.OffsetInMS, status);
  // The shown table entry is already stored at this point, but the dialog stays open and a later
  // Cancel still restores it.
  if (status != 0) return false;
  UserSettings.OffsetInMS = int32_t(ms);
  done(mrOk);
  // Runs after both settings are stored, so the callback finds the accepted values.
  if (save_) save_();
  return true;
}

void TDMADialog::Cancel() { reject(); }

void TDMADialog::reject() {
  // Entries stored on a change of format are undone too: Cancel (and Esc or
  // the close box) leaves the table as it was.
  DmaTable = savedTable_;
  UserSettings.OffsetInMS = savedOffsetMs_;
  TXQForm::reject();
}

void ShowAudioSettingsDialog(std::function<void()> save) {
  TDMADialog dialog(std::move(save), ApplicationMainForm());
  dialog.exec();
}
