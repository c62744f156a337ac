// The page-button editor (developer mode): page, position, type, data 1..12
// and the text of one button; Delete; and the command string of the fields
// for an HTML link.
//
// Checks on OK and on Generate String: the page 0..pageLimit - 1, top, left
// and data -32768..32767, the type 0..8 (values outside 16 bits would wrap in
// the file; types above 8 are not buttons). A failed check shows the entry
// message and keeps the dialog open.
#pragma once
#include <memory>

#include "content/PageButtons.h"
#include "shared/ui/TXQForm.h"

namespace Ui {
class TZBButtonDlg;
}
class QLineEdit;

class TZBButtonDlg : public TXQForm {
  Q_OBJECT
public:
  explicit TZBButtonDlg(QWidget* owner = nullptr);
  ~TZBButtonDlg() override;

  // Fills the fields from the record; the page field shows shownPage.
  // pageLimit: the number of pages (at least 1 is allowed).
  void SetUp(const TButtonRecord& record, int shownPage, int pageLimit);
  // Reads and checks every field; false (message shown, focus on the field)
  // when one fails.
  bool ReadFields(TButtonRecord& record);
  // The checked record after OK.
  const TButtonRecord& Result() const { return result_; }
  bool DeleteRequested() const { return deleteRequested_; }

  void accept() override;
  // GenerateCommandStringButton: the command string into CommandStringEdit.
  void GenerateCommandString();

  QLineEdit* Field(const char* name) const;

private:
  void Localize();
  std::unique_ptr<Ui::TZBButtonDlg> ui_;
  TButtonRecord result_;
  int pageLimit_ = 1;
  bool deleteRequested_ = false;
};

// Runs the editor for the button at `index` (-1: a new one at left, top) on
// the shown page, stores the result in PageButtons (overwritten in place,
// moved to its new page, inserted, or deleted) and calls redraw. False when
// nothing changed (cancelled, or the table was full: message shown).
bool EditPageButton(int left, int top, int index, int shownPage, int pageCount, const std::function<void()>& redraw,
                    QWidget* owner = nullptr);
