/*
 * Gives the program's dialogs their common behaviour: controls are found, read and written by a
 * number in their "tag" property, and forms close by one shared rule. Number lookups go through
 * ItemsWithId, so one number may name several controls. A close request passes through closeEvent
 * to ApplyCloseRule, which ends a visible modal dialog with mrCancel and otherwise keeps, hides,
 * minimizes or frees the form. The main form and the help handler are program-wide state set from
 * outside.
 */
#include "shared/ui/TXQForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>
#include <vector>

#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/ItemMessages.h"
#include "shared/ui/TrackBarStyle.h"
#include "shared/ui/UiHelpers.h"

bool Use3DControls = true;
std::string JapaneseFontName;
bool JapaneseFontAvailable = false;

namespace {
// A QPointer, so ApplicationMainForm gives nullptr once the form has been destroyed.
QPointer<QWidget> gMainForm;
HelpHandler gHelpHandler;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsMemo(const QObject* o) { return qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o); }
bool IsEdit(const QObject* o) { return qobject_cast<const QLineEdit*>(o); }
bool IsPlainButton(const QObject* o) {
  return qobject_cast<const QPushButton*>(o) || qobject_cast<const QToolButton*>(o);
}

// Searches nested children too, and keeps the order of findChildren, on which the first and last
// matches below depend.
std::vector<QWidget*> ItemsWithId(const QWidget* form, int id) {
  std::vector<QWidget*> out;
  for (QWidget* w : form->findChildren<QWidget*>())
    if (ItemIdOf(w) == id) out.push_back(w);
  return out;
}

void SetMemoText(QWidget* w, const QString& text) {
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
  else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
}

QString MemoText(const QWidget* w) {
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  return {};
}
}  // namespace

// The Gothic user-interface face by its Unicode family name, where the
// system's name was a run of Shift-JIS bytes.
void PrepareJapaneseFontName() {
  JapaneseFontName = "Noto Sans CJK JP";
  // Read by the form constructor, so Japanese forms built before this call get the application's
  // font.
  JapaneseFontAvailable = QFontDatabase::hasFamily(Q(JapaneseFontName));
}

void ResetDialogGlobals() {
  Use3DControls = true;
  JapaneseFontName.clear();
  JapaneseFontAvailable = false;
  gMainForm = nullptr;
  gHelpHandler = nullptr;
}

QWidget* ApplicationMainForm() { return gMainForm.data(); }
void SetApplicationMainForm(QWidget* form) { gMainForm = form; }

// Returns the previous handler so that a caller can put it back later.
HelpHandler SetHelpHandler(HelpHandler handler) {
  HelpHandler old = std::move(gHelpHandler);
  gHelpHandler = std::move(handler);
  return old;
}

void ShowHelpContext(int helpContext) {
  if (gHelpHandler) gHelpHandler(helpContext);
}

// Gives -1 for a null control, a missing tag or one that is not a number; 0 is an ordinary id.
int ItemIdOf(const QObject* control) {
  if (!control) return -1;
  bool ok = false;
  const int id = control->property("tag").toInt(&ok);
  return ok ? id : -1;
}

void ApplyCloseRule(QWidget* form, QCloseEvent* event, CloseAction action) {
  auto* dialog = qobject_cast<QDialog*>(form);
  // The action is not applied to a visible modal dialog. Such dialogs often live on the stack
  // around exec(), and the Free action would delete them a second time.
  if (dialog && dialog->isModal() && dialog->isVisible()) {
    event->ignore();
    dialog->done(mrCancel);
    return;
  }
  switch (action) {
    case CloseAction::None: event->ignore(); return;
    case CloseAction::Hide: event->accept(); return;
    case CloseAction::Minimize:
      event->ignore();
      form->showMinimized();
      return;
    case CloseAction::Free:
      event->accept();
      if (form == ApplicationMainForm()) QApplication::quit();
      // Deletion waits for the event loop, because the form is still inside its own close event
      // here.
      form->deleteLater();
      return;
  }
}

// Only asks the form to close; its closeEvent decides whether it is freed, hidden or stays open.
void CloseFormFreeing(QWidget* form) {
  if (form) form->close();
}

TXQForm::TXQForm(QWidget* owner) : QDialog(owner) {
  // Hints (tool tips) are always on in Qt; layouts replace the font scaling.
  // Flat controls (Use3DControls 0) and the Cyrillic character set of
  // language 18 have no counterpart: the style draws every control, and Qt's
  // text is Unicode in every language. Without the Japanese face the
  // application's font stands for the system font.
  if (LanguageIndex == 10) {
    QFont f = JapaneseFontAvailable ? QFont(Q(JapaneseFontName), 9) : QApplication::font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    setFont(f);
  }
}

TXQForm::~TXQForm() = default;

// Writes to each control with the id, buttons and group boxes included, whereas SetItemCaption
// leaves those two kinds alone.
void TXQForm::SetItemText(int id, const std::string& text) {
  const QString t = Q(text);
  for (QWidget* w : ItemsWithId(this, id)) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(t);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    else if (IsMemo(w)) SetMemoText(w, t);
  }
}

void TXQForm::SetItemCaption(const std::string& text, int id) {
  const QString t = Q(text);
  for (QWidget* w : ItemsWithId(this, id)) {
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    else if (IsMemo(w)) SetMemoText(w, t);
  }
}

void TXQForm::SetItemInt(int64_t value, int id) { SetItemCaption(std::to_string(value), id); }

// Skips labels and buttons, so a caption may share its number with the field it describes.
QWidget* TXQForm::FirstEditOrMemo(int id) const {
  for (QWidget* w : ItemsWithId(this, id))
    if (IsEdit(w) || IsMemo(w)) return w;
  return nullptr;
}

int64_t TXQForm::GetItemInt(int id, int64_t lo, int64_t hi, int64_t current, int& status) {
  QWidget* w = FirstEditOrMemo(id);
  // A missing field is reported as a bad character, with the current value returned.
  if (!w) {
    status = kEntryBadChar;
    return current;
  }
  const int64_t v = ValidateIntegerText(GetControlText(w), lo, hi, current, status);
  if (status != kEntryOk) w->setFocus(Qt::OtherFocusReason);
  return v;
}

int64_t TXQForm::GetItemIntQuiet(int id, int64_t lo, int64_t hi, int64_t current, int& status) {
  QWidget* w = FirstEditOrMemo(id);
  if (!w) {
    status = kEntryBadChar;
    return current;
  }
  // The whole text is read, not its first six characters: "1234567" cut to
  // 123456 would be a wrong value taken silently; too long is out of range.
  // A "-" counts only as the sign in front; elsewhere it is a bad character.
  const IntegerEntry e = CheckIntegerTextStrict(GetControlText(w), lo, hi);
  status = e.status;
  if (e.status == kEntryOk) return e.value;
  // An empty entry gives 0 even when 0 lies outside lo..hi, while other failures give current.
  // With lo 1, hi 100 and current 5, an empty field returns 0 and "abc" returns 5, so callers must
  // look at status first.
  return e.status == kEntryEmpty ? 0 : current;
}

int TXQForm::GetItemNote(int id, int& status, std::string& text, int defaultNote) {
  const int note = GetItemNoteQuiet(id, status, text, defaultNote);
  if (status != kEntryOk) {
    ShowMessageCaption(LoadStringById(30), LoadStringById(35));
    // The focus moves after the message has been shown, so the user returns to the field that
    // needs correcting.
    if (QWidget* w = FirstEditOrMemo(id)) w->setFocus(Qt::OtherFocusReason);
  }
  return note;
}

// On failure text keeps its old content and defaultNote is returned. Success is stored as 0 and
// GetItemNote compares it with kEntryOk, so the two must stay equal.
int TXQForm::GetItemNoteQuiet(int id, int& status, std::string& text, int defaultNote) {
  QWidget* w = FirstEditOrMemo(id);
  std::string t = w ? GetControlText(w) : std::string();
  const int note = ParseNoteName(t);
  if (note < 0) {
    status = 1;
    return defaultNote;
  }
  status = 0;
  text = t;
  return note;
}

QWidget* TXQForm::FindItem(int id) const {
  auto items = ItemsWithId(this, id);
  return items.empty() ? nullptr : items.front();
}

QObject* TXQForm::FindItemByName(const QString& name) const { return findChild<QObject*>(name); }

// Takes the last control with the id where FindItem takes the first; the two differ when a number
// is shared.
QWidget* TXQForm::GetItemHandle(int id) const {
  auto items = ItemsWithId(this, id);
  return items.empty() ? nullptr : items.back();
}

// Works on a copy, so text read back by a message is lost. Reading calls must pass a std::string
// variable, which selects the overload below.
intptr_t TXQForm::SendItemMessage(int id, uint32_t msg, std::string_view text, intptr_t value) {
  std::string t(text);
  return SendItemMessage(id, msg, t, value);
}

// Imitates the Windows control messages on the first control with the id. A missing control or one
// of an unsuited kind gives 0, so 0 from LB_GETCURSEL can mean the first row or no list at all.
intptr_t TXQForm::SendItemMessage(int id, uint32_t msg, std::string& text, intptr_t value) {
  QWidget* w = FindItem(id);
  if (!w) return 0;
  auto* check = qobject_cast<QCheckBox*>(w);
  auto* radio = qobject_cast<QRadioButton*>(w);
  auto* list = qobject_cast<QListWidget*>(w);
  auto* combo = qobject_cast<QComboBox*>(w);
  auto* edit = qobject_cast<QLineEdit*>(w);
  auto* label = qobject_cast<QLabel*>(w);  // labels and panels
  const QString t = Q(text);

  switch (msg) {
    case BM_SETCHECK:
      // Only 1 checks the box; any other value clears it.
      if (check) check->setChecked(value == 1);
      else if (radio) radio->setChecked(value == 1);
      return 0;
    case BM_GETCHECK:
      if (check) return check->isChecked() ? 1 : 0;
      if (radio) return radio->isChecked() ? 1 : 0;
      return 0;
    case WM_SETTEXT:
      // A radio button matches none of these branches and keeps its caption; SetItemText does
      // change it.
      if (check) check->setText(t);
      else if (edit) edit->setText(t);
      else if (label) label->setText(t);
      else if (IsPlainButton(w)) static_cast<QAbstractButton*>(w)->setText(t);
      else if (IsMemo(w)) SetMemoText(w, t);
      return 0;
    case WM_GETTEXT:
      if (edit) {
        text = edit->text().toStdString();
        // The result counts UTF-16 units while text is UTF-8: a field holding "é" returns 1 but
        // text gets two bytes.
        return intptr_t(edit->text().size());
      }
      if (IsMemo(w)) {
        // Only memos honour value as a length limit: 3 on "abcdef" gives "abc", and 0 or less
        // gives an empty text.
        const QString m = MemoText(w).left(value > 0 ? qsizetype(value) : 0);
        text = m.toStdString();
        return intptr_t(m.size());
      }
      return 0;
    case LB_ADDSTRING:
      if (list) list->addItem(t);
      return 0;
    case LB_RESETCONTENT:
      if (list) list->clear();
      return 0;
    case LB_SETSEL:
      if (list) {
        bool ok = false;
        // The row travels in text because value holds the new state: text "2" with value 1 selects
        // the third row.
        const int row = t.trimmed().toInt(&ok);
        if (ok && row >= 0 && row < list->count()) list->item(row)->setSelected(value == 1);
      }
      return 0;
    case LB_SETCURSEL:
      // A row outside the list clears the current row instead of being ignored.
      if (list) list->setCurrentRow(value >= 0 && value < list->count() ? int(value) : -1);
      return 0;
    case LB_GETCURSEL: return list ? list->currentRow() : 0;
    case LB_GETTEXT:
      if (!list) return 0;
      if (value < 0 || value >= list->count()) return -1;
      text = list->item(int(value))->text().toStdString();
      return intptr_t(list->item(int(value))->text().size());
    case LB_FINDSTRING:
      if (!list) return 0;
      // Compares whole texts, case included, and gives the first match: "Pia" does not find
      // "Piano".
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == t) return i;
      return -1;
    case CB_ADDSTRING:
      if (combo) combo->addItem(t);
      return 0;
    case CB_GETCURSEL: return combo ? combo->currentIndex() : 0;
    case CB_GETLBTEXT:
      if (!combo) return 0;
      if (value < 0 || value >= combo->count()) return -1;
      text = combo->itemText(int(value)).toStdString();
      return intptr_t(combo->itemText(int(value)).size());
    case CB_SETCURSEL:
      if (combo) combo->setCurrentIndex(value >= 0 && value < combo->count() ? int(value) : -1);
      return 0;
    default: return 0;
  }
}

// Relies on the layouts tagging OK, Cancel and Help as 1, 2 and 3.
void TXQForm::LocalizeButtons() {
  if (!LocalizeDialogButtons) return;
  SetItemText(1, LoadStringById(270));
  SetItemText(2, LoadStringById(271));
  SetItemText(3, LoadStringById(272));
}

void TXQForm::reject() {
  if (isModal()) {
    done(mrCancel);
    return;
  }
  // A modeless form goes through close() so that CloseQuery can refuse and the close action
  // applies; QDialog's own reject would just hide it.
  close();
}

void TXQForm::closeEvent(QCloseEvent* event) {
  // A visible modal dialog skips CloseQuery and FormClose.
  if (isModal() && isVisible()) {
    ApplyCloseRule(this, event, closeAction_);
    return;
  }
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  // FormClose is handed a local copy, so closeAction_ is not altered through the argument.
  CloseAction action = closeAction_;
  FormClose(action);
  ApplyCloseRule(this, event, action);
}

void TXQForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // A usable Help button comes before the form's own context, so F1 does exactly what a click
    // does. With no such button and context 0, the key goes on to QDialog.
    for (QWidget* w : ItemsWithId(this, 3))
      if (auto* help = qobject_cast<QAbstractButton*>(w); help && help->isVisibleTo(this) && help->isEnabled()) {
        help->click();
        return;
      }
    if (helpContext_ != 0) {
      ShowHelpContext(helpContext_);
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void TXQForm::showEvent(QShowEvent* event) {
  // Done on showing because a derived form creates its sliders only after this base constructor
  // has run. Overrides of showEvent must therefore call this one.
  for (QSlider* s : findChildren<QSlider*>()) ApplyTrackBarStyle(s);
  QDialog::showEvent(event);
}
