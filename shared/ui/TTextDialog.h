// A read-only text viewer (ShowTextFile) and the font dialog helper.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "shared/SettingsBinary.h"

namespace Ui {
class TTextDialog;
}
class QFont;
class QPlainTextEdit;

class TTextDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTextDialog(QWidget* owner = nullptr);
  ~TTextDialog() override;
  QPlainTextEdit* Memo() const;

private:
  std::unique_ptr<Ui::TTextDialog> ui_;
};

// Shows a text file (content bytes in the language's code page, or UTF-8)
// modally, captioned with the file name. Returns false, showing nothing, when
// the file cannot be opened or read.
bool ShowTextFile(const std::string& fileName);

// The font dialog on `font` (Qt's own dialog, the same on every desktop). An
// empty family starts on the face the font system serves for "Times New
// Roman" (its metric twin, Liberation Serif). With hideSize the size list is
// hidden. True, and the chosen font, when the user confirmed.
bool ChooseFontDialog(QFont& font, bool hideSize);
// The same on a stored font record (converted as LogFont.h says); on OK the
// record takes the chosen face, size, weight and styles.
bool ChooseFontDialog(TLogFont& font, bool hideSize);
