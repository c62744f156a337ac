/*
 * Reads, checks and captions dialog controls, and wraps the Qt calls for keys, cursor, screen and
 * text size. Both validators take their text from GetControlText, pass it to the entry checks, set
 * the status, show any error and only then return the focus to the control. The remaining helpers
 * are independent of each other.
 */
#include "shared/ui/UiHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

// A null control gives "", because qobject_cast of null is null and each test falls through.
std::string GetControlText(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText().toStdString();
  return {};
}

void AddComboItem(QComboBox* combo, const std::string& text) {
  if (combo) combo->addItem(QString::fromStdString(text));
}

void CaptionsFromTable(std::initializer_list<std::pair<QWidget*, uint16_t>> captions) {
  if (!LocalizeCaptions) return;
  for (auto [w, id] : captions) {
    // Null controls are allowed in the list and skipped.
    if (!w || !HasStringId(id)) continue;
    const QString text = QString::fromStdString(LoadStringById(id));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  }
}

int64_t ValidateIntegerEdit(QWidget* edit, int64_t lo, int64_t hi, int64_t current, int& status) {
  const IntegerEntry e = CheckIntegerText(GetControlText(edit), lo, hi);
  status = e.status;
  if (e.status == kEntryOk) return e.value;
  if (e.status == kEntryOutOfRange) ShowAlert(RangeErrorText(lo, hi), 7000);
  else ShowEntryError(e.status, lo, hi);
  if (edit) edit->setFocus(Qt::OtherFocusReason);
  // An empty entry counts as 0, while a bad character or a value out of range keeps the caller's
  // current value.
  return e.status == kEntryEmpty ? 0 : current;
}

double ValidateFloatEdit(QWidget* edit, int& status, double current, double lo, double hi) {
  const FloatEntry e = CheckFloatText(GetControlText(edit), lo, hi);
  status = e.status;
  if (e.status == kEntryOk) return e.value;
  // The body is the range text for a value out of range and string 31 for every other error.
  // Unlike the integer check, an empty entry also returns current.
  ShowMessageCaption(LoadStringById(30), e.status == kEntryOutOfRange ? RangeErrorText(lo, hi) : LoadStringById(31));
  if (edit) edit->setFocus(Qt::OtherFocusReason);
  return current;
}

// queryKeyboardModifiers asks the window system directly, so the answer does not wait for pending
// key events.
bool IsShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
bool IsCtrlDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

bool IsVirtualKeyDown(int key) {
  switch (key) {
    case 0x01: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case 0x02: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case 0x04: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    case 0x10: return IsShiftDown();
    case 0x11: return IsCtrlDown();
    case 0x12: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default: return false;
  }
}

// Qt stacks override cursors, so the whole stack is unwound first and calls need no pairing. Any
// id but IDC_WAIT leaves the normal cursor.
void SetStockCursor(int id) {
  // One override at most: the busy cursor replaces itself, the arrow clears.
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (id == IDC_WAIT) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void ShowBusyCursor(bool busy) { SetStockCursor(busy ? IDC_WAIT : IDC_ARROW); }

int GetTaskbarHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 0;
  // A screen of 1080 with 1040 available gives 40; a panel at the side takes no height and gives
  // 0.
  return std::max(0, s->geometry().height() - s->availableGeometry().height());
}

// Counts UTF-16 units of the converted text, not UTF-8 bytes; a negative count measures nothing.
// Each part is masked to 16 bits so that the width cannot spill into the height: 16 high and 50
// wide gives 16 * 65536 + 50 = 1048626.
int64_t GetTextExtentPacked(const QFontMetrics& metrics, const std::string& text, int count) {
  const QString t = QString::fromStdString(text).left(std::max(0, count));
  const int64_t w = metrics.horizontalAdvance(t) & 0xFFFF;
  const int64_t h = metrics.height() & 0xFFFF;
  return h * 65536 + w;
}
