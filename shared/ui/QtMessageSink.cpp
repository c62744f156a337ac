/*
 * Turns the packed type bits of a message request into a modal QMessageBox and the clicked button
 * back into an ID result. The low three bits pick the buttons, the next four used bits the icon
 * and bits 8 and 9 the default button. Once installed as sinks, the functions here run when a
 * message or alert is raised, not at installation.
 */
#include "shared/ui/QtMessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "shared/ui/TAlerterForm.h"
#include "shared/ui/TMsgBoxDlg.h"

namespace {
// The results of the button sets that only the system box has.
constexpr int IDABORT = 3, IDRETRY = 4, IDIGNORE = 5;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int result;
};

// The order counts: QtMessageBox uses the position in this list as the default button's index.
std::vector<ButtonSpec> ButtonsOf(unsigned type) {
  switch (type & 7u) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case 2: return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & 0xF0u) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}
}  // namespace

int QtMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) {
  if (UseOwnMessageBox) return ShowOwnMessageBox(text, caption, type);
  // With no owner and no active window the parent is null, and the box stands alone.
  QWidget* parent = owner ? static_cast<QWidget*>(owner) : QApplication::activeWindow();
  QString t = QString::fromStdString(text);
  t.replace("\r\n", "\n");
  QMessageBox box(IconOf(type), QString::fromStdString(caption), t, QMessageBox::NoButton, parent);
  // Keeps Qt from reading markup in the text as formatting.
  box.setTextFormat(Qt::PlainText);
  const std::vector<ButtonSpec> specs = ButtonsOf(type);
  QMessageBox::StandardButtons set;
  for (const ButtonSpec& s : specs) set |= s.button;
  box.setStandardButtons(set);
  const size_t def = (type >> 8) & 3u;  // 0x100 second, 0x200 third
  // MB_YESNO with 0x100 gives index 1, No; with 0x200 index 2 lies past the end and the first
  // button, Yes, is taken.
  box.setDefaultButton(specs[def < specs.size() ? def : 0].button);
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const ButtonSpec& s : specs)
    if (s.button == clicked) return s.result;
  return specs.size() == 1 ? specs[0].result : IDCANCEL;
}

MessageSink InstallQtMessageBoxes() {
  SetAlertSink([](const std::string& text, int ms) { TAlerterForm::Instance()->ShowText(text, ms); });
  return SetMessageSink(QtMessageBox);
}
