/*
 * Edits one TButtonRecord in a modal dialog. EditPageButton builds the starting record and passes
 * it to SetUp, which fills the fields and keeps a copy in result_; OK runs ReadFields, and only a
 * record that passes every check replaces that copy. EditPageButton then deletes, overwrites or
 * adds the button in PageButtons, depending on DeleteRequested and the index. Button text is held
 * in the content's code page and converted to and from UTF-8 at the edit fields.
 */
#include "content/ui/TZBButtonDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "content/DefineKeys.h"
#include "shared/CodePage.h"
#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"
#include "ui_TZBButtonDlg.h"

namespace {
// The position is the button type, since the combo's index is copied into the type field; the ids
// are not consecutive, so they are listed.
constexpr uint16_t kTypeNames[kButtonTypeCount] = {788, 789, 790, 791, 792, 793, 794, 797, 925};
constexpr const char* kDataEdits[12] = {"Data1Edit", "Data2Edit", "Data3Edit",  "Data4Edit",  "Data5Edit",  "Data6Edit",
                                        "Data7Edit", "Data8Edit", "Data9Edit", "Data10Edit", "Data11Edit", "Data12Edit"};
}  // namespace

TZBButtonDlg::TZBButtonDlg(QWidget* owner) : TXQForm(owner), ui_(std::make_unique<Ui::TZBButtonDlg>()) {
  ui_->setupUi(this);
  for (uint16_t id : kTypeNames) ui_->ButtonTypeCombo->addItem(QString::fromStdString(LoadStringById(id)));
  if (LocalizeCaptions) Localize();
  // activated fires for a user's choice only, so SetUp can set the combo without rewriting the
  // type field. ReadFields reads the field, not the combo.
  connect(ui_->ButtonTypeCombo, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { ui_->ButtonTypeEdit->setText(QString::number(index)); });
  connect(ui_->OKButton, &QPushButton::clicked, this, &TZBButtonDlg::accept);
  connect(ui_->CancelButton, &QPushButton::clicked, this, &TZBButtonDlg::reject);
  connect(ui_->TheDeleteButton, &QPushButton::clicked, this, [this] {
    // Closes without ReadFields, so a bad field cannot block a delete. Result then still holds the
    // record from SetUp, and DeleteRequested has to be tested first.
    deleteRequested_ = true;
    done(mrOk);
  });
  connect(ui_->GenerateCommandStringButton, &QPushButton::clicked, this, &TZBButtonDlg::GenerateCommandString);
}

TZBButtonDlg::~TZBButtonDlg() = default;

void TZBButtonDlg::Localize() {
  // A text missing from the tables keeps the layout's caption.
  if (HasStringId(223)) setWindowTitle(QString::fromStdString(LoadStringById(223)));
  for (QWidget* w : findChildren<QWidget*>()) {
    int id = ItemIdOf(w);
    if ((qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) && id > 3 && HasStringId(static_cast<uint16_t>(id)))
      SetItemText(id, LoadStringById(static_cast<uint16_t>(id)));
  }
  LocalizeButtons();
}

QLineEdit* TZBButtonDlg::Field(const char* name) const { return findChild<QLineEdit*>(name); }

void TZBButtonDlg::SetUp(const TButtonRecord& r, int shownPage, int pageLimit) {
  result_ = r;
  // At least one page, so a limit of 0 still admits page 0.
  pageLimit_ = std::max(pageLimit, 1);
  ui_->PageEdit->setText(QString::number(shownPage));
  ui_->TopEdit->setText(QString::number(r.Top));
  ui_->LeftEdit->setText(QString::number(r.Left));
  ui_->ButtonTypeEdit->setText(QString::number(r.Type));
  // A stored type of 12 shows combo entry 8 but stays 12 in the field, and OK refuses it until it
  // is changed.
  ui_->ButtonTypeCombo->setCurrentIndex(std::clamp<int>(r.Type, 0, kButtonTypeCount - 1));
  for (int i = 0; i < 12; ++i) Field(kDataEdits[i])->setText(QString::number(r.Data[static_cast<size_t>(i)]));
  // The text is bytes in the content's code page.
  ui_->DataStringEdit->setText(QString::fromStdString(ContentTextToUtf8(r.Text, CodePageOfLanguage(LanguageIndex))));
}

bool TZBButtonDlg::ReadFields(TButtonRecord& r) {
  auto read = [](QLineEdit* edit, int64_t lo, int64_t hi, int16_t& out) {
    int status = 0;
    int64_t v = ValidateIntegerEdit(edit, lo, hi, out, status);
    if (status != kEntryOk) return false;
    out = static_cast<int16_t>(v);
    return true;
  };
  // Checked values collect in a copy, so a failure halfway leaves the caller's record untouched.
  TButtonRecord next = r;
  if (!read(ui_->PageEdit, 0, pageLimit_ - 1, next.Page) || !read(ui_->TopEdit, INT16_MIN, INT16_MAX, next.Top) ||
      !read(ui_->LeftEdit, INT16_MIN, INT16_MAX, next.Left) || !read(ui_->ButtonTypeEdit, 0, kButtonTypeCount - 1, next.Type))
    return false;
  for (int i = 0; i < 12; ++i)
    if (!read(Field(kDataEdits[i]), INT16_MIN, INT16_MAX, next.Data[static_cast<size_t>(i)])) return false;
  std::optional<std::string> text = Utf8ToCodePage(ui_->DataStringEdit->text().toStdString(),
                                                   CodePageOfLanguage(LanguageIndex), kMaxButtonTextLength);
  if (!text) {
    // A character the content's code page cannot hold.
    ShowEntryError(kEntryBadChar, 0, 0);
    ui_->DataStringEdit->setFocus();
    return false;
  }
  next.Text = *text;
  r = next;
  return true;
}

void TZBButtonDlg::accept() {
  if (!ReadFields(result_)) return;
  done(mrOk);
}

void TZBButtonDlg::GenerateCommandString() {
  TButtonRecord r = result_;
  if (!ReadFields(r)) return;
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide.
  ui_->CommandStringEdit->setText(
      QString::fromStdString(ContentTextToUtf8(::GenerateCommandString(r), CodePageOfLanguage(LanguageIndex))));
  ui_->CommandStringEdit->setCursorPosition(0);  // show its start; it is copied whole
}

bool EditPageButton(int left, int top, int index, int shownPage, int pageCount, const std::function<void()>& redraw,
                    QWidget* owner) {
  bool existing = index >= 0 && index < PageButtons.Count();
  TButtonRecord record = existing ? PageButtons.At(index) : TButtonRecord{};
  // The caller's position replaces the stored one even for an existing button.
  record.Left = static_cast<int16_t>(left);
  record.Top = static_cast<int16_t>(top);
  TZBButtonDlg dialog(owner);
  dialog.SetUp(record, shownPage, pageCount);
  if (dialog.exec() != mrOk) return false;
  bool changed = true;
  if (dialog.DeleteRequested()) {
    // Deleting a button that was never stored changes nothing and reports false.
    changed = existing && PageButtons.Delete(index);
  } else if (StoreEditedButton(existing ? index : -1, dialog.Result()) < 0) {
    ShowErrorText(LoadStringById(kStrButtonTableFull));
    changed = false;
  }
  // Runs after a delete or a full table too; only Cancel returns before it.
  if (redraw) redraw();
  return changed;
}
