/*
 * Lets the user pick the language stored in the settings. The constructor fills the combo box in
 * the order of languages_, so accept can use the chosen row directly as an index into that list.
 */
#include "shared/ui/TLanguageDialog.h"

#include <QKeyEvent>
#include <QPushButton>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "ui_TLanguageDialog.h"

TLanguageDialog::TLanguageDialog(const SettingsPaths& paths, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TLanguageDialog>()), paths_(paths) {
  ui_->setupUi(this);
  SetHelpContext(kLanguageHelpContext);
  if (LocalizeCaptions) {
    // A text missing from the tables keeps the layout's caption.
    if (HasStringId(252)) setWindowTitle(QString::fromStdString(LoadStringById(252)));
    LocalizeButtons();
  }
  languages_ = InstalledLanguages(paths_.programFolder);
  // Row 0 stays selected when the running language is not among the installed ones.
  int selected = 0;
  for (size_t i = 0; i < languages_.size(); ++i) {
    ui_->ComboBoxID101->addItem(QString::fromStdString(LanguageNames[size_t(languages_[i])]));
    if (languages_[i] == LanguageIndex) selected = int(i);
  }
  ui_->ComboBoxID101->setCurrentIndex(selected);
  connect(ui_->OK, &QPushButton::clicked, this, &TLanguageDialog::accept);
  connect(ui_->Cancel, &QPushButton::clicked, this, &TLanguageDialog::reject);
  connect(ui_->Help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TLanguageDialog::~TLanguageDialog() = default;

// F1 goes straight to the help context, with or without modifier keys, so the base class's search
// for a Help button is not used for it.
void TLanguageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpContext(HelpContext());
    return;
  }
  TXQForm::keyPressEvent(event);
}

void TLanguageDialog::accept() {
  const int item = ui_->ComboBoxID101->currentIndex();
  // An empty combo box reports row -1; nothing is written then, but the dialog still closes with
  // mrOk.
  if (item >= 0 && size_t(item) < languages_.size()) {
    ShowMessageOk(LoadStringById(253));
    WriteLanguageSetting(paths_, languages_[size_t(item)]);
  }
  done(mrOk);
}

void ShowLanguageDialog(const SettingsPaths& paths) {
  TLanguageDialog dialog(paths, ApplicationMainForm());
  dialog.exec();
}
