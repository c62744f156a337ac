/*
 * Lets the user choose the mounted optical volume that holds the content and stores the choice in
 * global settings. ShowCDLetterDialog turns the mount table into a volume list, runs the form
 * modally and calls the caller's settings writer only after OK. The constructor remembers the
 * drive settings it finds and fills the combo box in the order of volumes_, so a combo index is
 * also an index into that vector. OkClicked checks the picked volume before it changes a global,
 * and reject puts the remembered values back.
 */
#include "mainwindow/ui/TCDLetterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "content/SongLibrary.h"
#include "mainwindow/ProgramEnvironment.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "ui_TCDLetterForm.h"

namespace {

constexpr uint16_t kStrCaption = 840;
constexpr uint16_t kStrWarning = 841;
constexpr uint16_t kStrLabel = 842;
constexpr uint16_t kStrCheckbox = 843;
constexpr uint16_t kStrNoContent = 921;
constexpr uint16_t kStrNoVolume = 9903;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TCDLetterForm::TCDLetterForm(std::vector<OpticalVolume> volumes, bool warn, QWidget* owner, ContentCheck check)
    : TXQForm(owner), ui_(std::make_unique<Ui::TCDLetterForm>()), volumes_(std::move(volumes)),
      check_(std::move(check)) {
  ui_->setupUi(this);
  SetHelpContext(kDriveDialogHelpContext);
  openedMount_ = CdRomMountPath;
  openedLetter_ = UserSettings.CDROM;
  openedPath_ = UserSettings.CDROMPath;
  if (LocalizeCaptions) {
    setWindowTitle(Q(LoadStringById(kStrCaption)));
    ui_->WarningLabel->setText(Q(LoadStringById(kStrWarning)));
    ui_->Label1->setText(Q(LoadStringById(kStrLabel)));
    ui_->CDSearchCheckbox->setText(Q(LoadStringById(kStrCheckbox)));
  }
  LocalizeButtons();
  ui_->WarningLabel->setVisible(warn);
  int selected = 0;
  for (size_t i = 0; i < volumes_.size(); ++i) {
    const OpticalVolume& v = volumes_[i];
    // A volume whose label equals its mount path is shown once; label KEYS on /media/KEYS gives
    // "KEYS  (/media/KEYS)".
    QString text = v.label == v.mountPath ? Q(v.mountPath) : Q(v.label + "  (" + v.mountPath + ")");
    ui_->LetterCombo->addItem(text, Q(v.mountPath));
    if (v.mountPath == CdRomMountPath) selected = static_cast<int>(i);
  }
  // This entry takes combo index 0 while volumes_ has size 0, so the range test in OkClicked
  // refuses it.
  if (volumes_.empty()) ui_->LetterCombo->addItem(Q(LoadStringById(kStrNoVolume)));
  ui_->LetterCombo->setCurrentIndex(selected);
  // The box is the setting turned round: a tick means CDSearchingEnabled is 0.
  ui_->CDSearchCheckbox->setChecked(UserSettings.CDSearchingEnabled == 0);
  connect(ui_->OKButton, &QPushButton::clicked, this, &TCDLetterForm::OkClicked);
  connect(ui_->CancelButton, &QPushButton::clicked, this, &TCDLetterForm::reject);
  connect(ui_->HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TCDLetterForm::~TCDLetterForm() = default;

void TCDLetterForm::SelectVolume(int index) { ui_->LetterCombo->setCurrentIndex(index); }

void TCDLetterForm::SetSearchDisabled(bool disabled) { ui_->CDSearchCheckbox->setChecked(disabled); }

void TCDLetterForm::OkClicked() {
  int index = ui_->LetterCombo->currentIndex();
  // The range test has to come first because it guards the indexing; currentIndex is -1 when
  // nothing is selected. With an empty check_ any listed volume passes.
  bool valid = index >= 0 && index < static_cast<int>(volumes_.size()) &&
               (!check_ || check_(volumes_[static_cast<size_t>(index)].mountPath));
  if (!valid) {
    ShowErrorBox(LoadStringById(kStrNoContent));
    ui_->LetterCombo->setFocus();
    return;
  }
  CdRomMountPath = volumes_[static_cast<size_t>(index)].mountPath;
  ContentFolders.CdRomMount = CdRomMountPath;
  UserSettings.CDROMPath = CdRomMountPath;
  if (UserSettings.CDROM == ' ') UserSettings.CDROM = 'D';  // a letter for the settings file
  UserSettings.CDSearchingEnabled = ui_->CDSearchCheckbox->isChecked() ? 0 : 1;
  UserSettings.CDROMChosen = 1;
  done(mrOk);
}

void TCDLetterForm::reject() {
  CdRomMountPath = openedMount_;
  UserSettings.CDROM = openedLetter_;
  UserSettings.CDROMPath = openedPath_;
  done(mrCancel);
}

void TCDLetterForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpContext(HelpContext());
    return;
  }
  TXQForm::keyPressEvent(event);
}

bool ShowCDLetterDialog(bool warn, const std::function<void()>& writeSettings, const std::string& procMounts) {
  std::string mounts = procMounts;
  // Text from the caller wins over the system's table. If /proc/mounts can't be opened, the empty
  // text is parsed instead.
  if (mounts.empty()) {
    QFile file("/proc/mounts");
    if (file.open(QIODevice::ReadOnly)) mounts = file.readAll().toStdString();
  }
  TCDLetterForm dialog(OpticalVolumesFrom(mounts), warn, ApplicationMainForm());
  bool ok = dialog.exec() == mrOk;
  if (ok && writeSettings) writeSettings();
  return ok;
}
