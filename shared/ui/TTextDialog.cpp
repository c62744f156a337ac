#include "shared/ui/TTextDialog.h"

#include <QFile>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

#include "shared/CodePage.h"
#include "shared/StringTable.h"
#include "shared/ui/LogFont.h"
#include "shared/ui/TXQForm.h"
#include "ui_TTextDialog.h"

TTextDialog::TTextDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TTextDialog>()) {
  ui_->setupUi(this);
}

TTextDialog::~TTextDialog() = default;

QPlainTextEdit* TTextDialog::Memo() const { return ui_->Memo1; }

bool ShowTextFile(const std::string& fileName) {
  QFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  file.close();
  const std::string text =
      ContentTextToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())), CodePageOfLanguage(LanguageIndex));
  TTextDialog dialog(ApplicationMainForm());
  dialog.Memo()->setPlainText(QString::fromStdString(text));
  dialog.setWindowTitle(QString::fromStdString(fileName));
  dialog.exec();
  return true;
}

bool ChooseFontDialog(QFont& font, bool hideSize) {
  QFont start = font;
  // The dialog selects from its list of families: hand it the face the font
  // system serves for "Times New Roman" (its metric twin here), else it would
  // show its first family instead.
  if (start.family().isEmpty()) start.setFamily(QFontInfo(QFont("Times New Roman")).family());
  QFontDialog dialog(start, nullptr);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (hideSize) {
    // The size column is the dialog's third list, edit and label.
    const auto lists = dialog.findChildren<QListView*>();
    const auto edits = dialog.findChildren<QLineEdit*>();
    if (lists.size() >= 3) lists[2]->hide();
    if (edits.size() >= 3) edits[2]->hide();
    for (QLabel* l : dialog.findChildren<QLabel*>())
      if (l->buddy() == (edits.size() >= 3 ? edits[2] : nullptr)) l->hide();
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.selectedFont();
  return true;
}

bool ChooseFontDialog(TLogFont& font, bool hideSize) {
  QFont q = QFontFromLogFont(font);
  if (font.Face().empty()) q.setFamily("");  // the dialog's own default face
  if (!ChooseFontDialog(q, hideSize)) return false;
  font = LogFontFromQFont(q, font);
  return true;
}
