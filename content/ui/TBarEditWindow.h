// The developer's bar-array editors: the bar editor window (a grid of every
// bar, one modeless instance), the section dialog and the generator dialog.
// They work on the current song's bar array through content/BarArrayEdit.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/BarArrayEdit.h"
#include "shared/ui/TXQForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// What the editors need from the main window.
struct BarEditHooks {
  // After a change of the array: the page display follows the position and
  // the page scroll bar's maximum becomes max(BarCount, 1).
  std::function<void()> barsChanged;
  // The editor became active (true) or inactive; textColumn: the text
  // column is selected (the Play command is disabled then).
  std::function<void(bool active, bool textColumn)> activeChanged;
};

inline constexpr int kBarGridColumns = 9;
enum BarGridColumn { kColBar, kColText, kColPage, kColSample, kColSecond, kColTop, kColLeft, kColBottom, kColRight };

class TBarEditWindow : public QWidget {
  Q_OBJECT
public:
  explicit TBarEditWindow(BarEditHooks hooks, QWidget* owner = nullptr);
  ~TBarEditWindow() override;

  QTableWidget* Grid() const { return grid_; }
  // The grid filled again from the bar array.
  void FillGrid();
  // Selects the row of `bar` (1-based) without moving the focus.
  void SelectBarRow(int bar);
  int CurrentBar() const;  // 1-based; 1 when nothing is selected
  bool TextColumnSelected() const;

  // Changes made through the editor (or by a tool while it was open) since it
  // was filled for its song or last saved, and the bar array file's bytes as
  // they stood after the last of them: a song change replaces the bar array,
  // and these keep the old song's edits for the question to save them.
  bool Edited() const { return edited_; }
  const std::vector<uint8_t>& EditedBytes() const { return editedBytes_; }
  void NoteEdited();
  void NoteSaved() { edited_ = false; }
  // Filled again for the song now loaded: no edits; a song without a bar
  // array is named in the window.
  void Reload();
  QLabel* NoBarArrayLabel() const { return noBars_; }

  void ChangeSizeButtonClick();
  void InsertButtonClick();
  void DeleteButtonClick();
  void SectionButtonClick();

protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void CellChanged(QTableWidgetItem* item);
  void AfterChange();

  BarEditHooks hooks_;
  QTableWidget* grid_ = nullptr;
  QPushButton* changeSize_ = nullptr;
  QPushButton* insert_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* section_ = nullptr;
  QLabel* noBars_ = nullptr;
  bool filling_ = false;
  bool edited_ = false;
  std::vector<uint8_t> editedBytes_;
  bool lastActive_ = false;
};

// Opens the editor (one at most; it frees itself when closed) and returns it.
TBarEditWindow* ShowBarEditWindow(BarEditHooks hooks, QWidget* owner);
// The open editor, or nullptr.
TBarEditWindow* OpenBarEditWindow();
// The main window's position update: selects the row of the current bar.
void SelectCurrentBarRow(int bar);
// Refills the open editor after a tool changed the bar array (an edit).
void RefreshBarEditWindow();

// The section dialog ("Section Names").
class TSectionDlg : public TXQForm {
  Q_OBJECT
public:
  explicit TSectionDlg(QWidget* owner = nullptr);
  // Fills the fields for a run starting at `startBar` (kept values for the rest).
  void Load(int startBar);
  // OK: every field checked; the params then hold the entry.
  void accept() override;
  SectionParams Params;

  QLineEdit* StartBarEdit = nullptr;
  QLineEdit* NumBarsEdit = nullptr;
  QLineEdit* StartNumberEdit = nullptr;
  QLineEdit* NameTextEdit = nullptr;
  QLineEdit* BarTextEdit = nullptr;
  QCheckBox* AppendNumberCheck = nullptr;
};
// The editor's Section button: the dialog from the current row; on OK the run
// is written and the row after it is returned (0 on Cancel).
int EditSections(int currentBar, QWidget* owner);
// The kept values back to their start (tests).
void ResetBarEditorDialogState();

// The generator dialog ("New Bar Array").
class TNewBarArray : public TXQForm {
  Q_OBJECT
public:
  explicit TNewBarArray(QWidget* owner = nullptr);
  void accept() override;
  GeneratorParams Params;

  QLineEdit* NumBarsEdit = nullptr;
  QLineEdit* LinesPerPageEdit = nullptr;
  QLineEdit* BarsPerLineEdit = nullptr;
  QLineEdit* LinesFirstPageEdit = nullptr;
  QLineEdit* BplFirstPageEdit = nullptr;
  QLineEdit* FirstLineBarsEdit = nullptr;
  QCheckBox* KeepRectsCheck = nullptr;
  QCheckBox* KeepSamplesCheck = nullptr;
  QCheckBox* KeepTextCheck = nullptr;
  QLineEdit* RepeatEdit[3] = {};
  QLineEdit* RepeatBarsEdit[3] = {};
  QLineEdit* CopyFromBarEdit[3] = {};
  QLineEdit* PasteToBarEdit[3] = {};
};
// The generator: the dialog, the question with the song's title, then the new
// bar array on a page of pageWidth x pageHeight over waveFrames frames. True
// when generated.
bool GenerateBarArrayDialog(const std::string& songTitle, int pageWidth, int pageHeight, int64_t waveFrames,
                            QWidget* owner);
