// The print preview window: the pages of a preview job (TPvPrinter), one at
// a time, with First/Prior/Next/Last, Full Page and Screen Width, Opt (page
// size and picture settings), Save... (the current page as a picture),
// Save Range... (pages into a folder the user chose) and Print... (the job
// again on the printer).
//
// A new page size is sent to the owner (the notation window) as
// WM_STAFF_REPRINT with wParam 0: it renders the job again into the same
// preview printer before SendMessage returns; the window then clamps its
// current page into the new page count. Print sets the printer's
// PrintRequested and closes: freeing the printer asks the owner to print.
//
// The printer and the owner are borrowed and outlive the window.
#pragma once
#include <QDialog>

#include <string>

class QLabel;
class QAbstractButton;
class QScrollArea;
class MessageTarget;
class TPvPrinter;
class TPreviewPage;

class TPPreviewFrm : public QDialog {
  Q_OBJECT
public:
  // Item tags of the tool panel's buttons.
  enum TButton : int {
    kFirst = 201, kPrior, kNext, kLast, kFullPage, kScreenWidth, kOpt, kSave, kSaveRange, kPrint, kClose,
  };
  static constexpr int kPanelHeight = 33;
  // The help page of the preview.
  static constexpr int kHelpContext = 7;

  // songPath names the pictures of Save Range ("" when there is no song).
  TPPreviewFrm(TPvPrinter& printer, MessageTarget* owner, std::string songPath, QWidget* parent = nullptr);

  // Shows page n (1..count; other numbers do nothing) and sets the buttons.
  void ShowPage(int n);
  int CurrentPage() const { return currentPage_; }
  QAbstractButton* Button(int tag) const;
  // The page as shown (its position inside the scrolled area).
  QRect PageRect() const;
  QScrollArea* ScrollArea() const { return area_; }
  bool PrintRequested() const { return printRequested_; }

  void FirstBtnClick() { ShowPage(1); }
  void PriorBtnClick() { ShowPage(currentPage_ - 1); }
  void NextBtnClick() { ShowPage(currentPage_ + 1); }
  void LastBtnClick();
  void FullPageBtnClick();
  void ScreenWidthBtnClick();
  void OptBtnClick();
  void SaveBtnClick();
  void SaveRangeBtnClick();
  void PrintBtnClick();

protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  // Asks the owner to render the job again, then shows the clamped page.
  void Rerender();
  void UpdateButtons();
  void PlacePage();

  TPvPrinter& printer_;
  MessageTarget* owner_;
  std::string songPath_;
  int currentPage_ = 1;
  int pageTop_ = 15;  // below the tool panel
  bool firstPaint_ = true;
  bool printRequested_ = false;
  QWidget* panel_ = nullptr;
  QScrollArea* area_ = nullptr;
  TPreviewPage* page_ = nullptr;
};
