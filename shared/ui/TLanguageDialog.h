// The language dialog: lists English and the languages whose modules are
// installed; OK stores the choice, which takes effect at the next start.
#pragma once
#include <memory>
#include <vector>

#include "shared/Language.h"
#include "shared/ui/TXQForm.h"

namespace Ui {
class TLanguageDialog;
}

// Help context of the dialog (its page is the help page "005").
inline constexpr int kLanguageHelpContext = 49153;

class TLanguageDialog : public TXQForm {
  Q_OBJECT
public:
  TLanguageDialog(const SettingsPaths& paths, QWidget* owner = nullptr);
  ~TLanguageDialog() override;

  // The language indexes in the order shown (English first).
  const std::vector<int>& ListedLanguages() const { return languages_; }

  // OK: with an item chosen, string 253 and the setting file is written. The
  // running program keeps its language.
  void accept() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<Ui::TLanguageDialog> ui_;
  SettingsPaths paths_;
  std::vector<int> languages_;
};

// Shows the dialog modally, owned by the application's main form.
void ShowLanguageDialog(const SettingsPaths& paths);
