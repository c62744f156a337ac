/*
 * Edits the global BarArray through a grid window, a section dialog and a generator dialog. The
 * grid is only a view: FillGrid copies the array into cells, CellChanged checks a typed cell and
 * stores it in its record, and larger changes alter the array first and then refill the grid. The
 * filling_ flag separates cell writes made by code from typing. A single window instance is shared
 * through a guarded pointer, and the dialogs keep their last accepted entries in file-level
 * variables.
 */
#include "content/ui/TBarEditWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "shared/CodePage.h"
#include "shared/EntryChecks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/TINTEGEREDIT.h"
#include "shared/ui/UiHelpers.h"

namespace {

QString S(int id) { return QString::fromStdString(LoadStringById(uint16_t(id))); }

// Bar texts stay in the content's code page, chosen by LanguageIndex, and become Unicode only for
// display. BarBytes is the way back.
QString BarText(const std::string& bytes) {
  return QString::fromStdString(ContentTextToUtf8(bytes, CodePageOfLanguage(LanguageIndex)));
}
// Typed text back to the content's bytes: the code page of its texts, cut
// between characters. nullopt when the code page lacks a character.
std::optional<std::string> BarBytes(const QString& text) {
  return Utf8ToCodePage(text.toStdString(), CodePageOfLanguage(LanguageIndex), size_t(kMaxBarTextLength));
}

struct ColumnRange {
  int64_t lo, hi;
};
// The integer columns' ranges.
ColumnRange RangeOf(int column) {
  // The limits keep a checked value inside the field SetField casts it to: 1305 fits the 16-bit
  // page and 2147483647 is the largest 32-bit sample position. The range 0 to 0 leaves zero as the
  // sole valid entry, and the default serves the four rectangle edges.
  switch (column) {
    case kColPage: return {0, 1305};
    case kColSample: return {0, 2147483647};
    case kColSecond: return {0, 0};
    default: return {-5, 32766};
  }
}

int64_t FieldOf(const TBarRecord& b, int column) {
  switch (column) {
    case kColPage: return b.Page;
    case kColSample: return b.SamplePosition;
    case kColSecond: return b.SecondValue;
    case kColTop: return b.Top;
    case kColLeft: return b.Left;
    case kColBottom: return b.Bottom;
    case kColRight: return b.Right;
    default: return 0;
  }
}

// The casts do not check anything. The value must already have passed RangeOf for the same column,
// as CellChanged ensures.
void SetField(TBarRecord& b, int column, int64_t v) {
  switch (column) {
    case kColPage: b.Page = int16_t(v); break;
    case kColSample: b.SamplePosition = int32_t(v); break;
    case kColSecond: b.SecondValue = int32_t(v); break;
    case kColTop: b.Top = int32_t(v); break;
    case kColLeft: b.Left = int32_t(v); break;
    case kColBottom: b.Bottom = int32_t(v); break;
    case kColRight: b.Right = int32_t(v); break;
    default: break;
  }
}

// The window deletes itself on close, and QPointer then turns null by itself. That is how the
// functions below tell an open editor from a closed one without a dangling pointer.
QPointer<TBarEditWindow>& Instance() {
  static QPointer<TBarEditWindow> window;
  return window;
}

// Kept between runs of the dialogs.
struct SectionKept {
  int numberOfBars = 1, startingNumber = 1;
  bool append = true;
};
SectionKept gSection;
GeneratorParams gGenerator;

// The label goes in the given column and the edit in the next one. Both are created without a
// parent; they get one when the grid becomes part of a dialog's layout, and the dialog then
// deletes them.
QLineEdit* AddRow(QGridLayout* grid, int row, const QString& label, const char* name, int column = 0) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  auto* text = new QLabel(label);
  text->setBuddy(edit);
  grid->addWidget(text, row, column);
  grid->addWidget(edit, row, column + 1);
  return edit;
}

QHBoxLayout* OkCancelRow(QDialog* dialog) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = new QPushButton(S(270));
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton(S(271));
  cancel->setObjectName("CancelButton");
  cancel->setAutoDefault(false);
  // QDialog::accept is virtual, so OK runs the dialog's own accept with its entry checks, and the
  // dialog stays open when they fail.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// The integer check of an entry field; false (focus back, message shown) when invalid.
bool Check(QLineEdit* edit, int64_t lo, int64_t hi, int& value) {
  // The status decides, not the returned number. On a bad entry this function returns before its
  // assignment, so a caller can chain checks and stop at the first failure.
  int status = 0;
  const int64_t v = ValidateIntegerEdit(edit, lo, hi, value, status);
  if (status != kEntryOk) return false;
  value = int(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- editor

TBarEditWindow::TBarEditWindow(BarEditHooks hooks, QWidget* owner)
    : QWidget(owner, Qt::Window), hooks_(std::move(hooks)) {
  setObjectName("TBarEditWindow");
  // Closing destroys the window, so the next ShowBarEditWindow builds a new one and fills it from
  // the array as it is then.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(S(295));
  grid_ = new QTableWidget(0, kBarGridColumns, this);
  grid_->setObjectName("BarGrid");
  QStringList headers;
  for (int id = 280; id <= 288; ++id) headers << S(id);
  grid_->setHorizontalHeaderLabels(headers);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // Numbers take what their widest value needs; the text takes the rest.
  const QFontMetrics metrics = grid_->fontMetrics();
  // Digits per column; 0 sets no width, for the text column that stretches below. An entry of 10
  // gives the width of 11 zeros plus 8 pixels, one digit to spare.
  const int digits[kBarGridColumns] = {4, 0, 4, 10, 6, 5, 5, 6, 5};
  for (int c = 0; c < kBarGridColumns; ++c)
    if (digits[c]) grid_->setColumnWidth(c, metrics.horizontalAdvance(QString(digits[c] + 1, '0')) + 8);
  grid_->horizontalHeader()->setSectionResizeMode(kColText, QHeaderView::Stretch);
  connect(grid_, &QTableWidget::itemChanged, this, &TBarEditWindow::CellChanged);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] {
    // Reported only while the window is active; otherwise changeEvent passes the column state on
    // at the next activation.
    if (hooks_.activeChanged && isActiveWindow()) hooks_.activeChanged(true, TextColumnSelected());
  });

  auto button = [this](int id, const char* name) {
    auto* b = new QPushButton(S(id), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  changeSize_ = button(64, "ChangeSizeButton");
  insert_ = button(65, "InsertButton");
  delete_ = button(66, "DeleteButton");
  section_ = button(67, "SectionButton");
  connect(changeSize_, &QPushButton::clicked, this, &TBarEditWindow::ChangeSizeButtonClick);
  connect(insert_, &QPushButton::clicked, this, &TBarEditWindow::InsertButtonClick);
  connect(delete_, &QPushButton::clicked, this, &TBarEditWindow::DeleteButtonClick);
  connect(section_, &QPushButton::clicked, this, &TBarEditWindow::SectionButtonClick);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {changeSize_, insert_, delete_, section_}) buttons->addWidget(b);
  buttons->addStretch();
  noBars_ = new QLabel(S(9767), this);
  noBars_->setObjectName("NoBarArrayLabel");
  noBars_->setAlignment(Qt::AlignCenter);
  auto* left = new QVBoxLayout;
  left->addWidget(noBars_);
  left->addWidget(grid_, 1);
  auto* layout = new QHBoxLayout(this);
  // The grid fills the client height less 5 pixels, at least 100.
  layout->setContentsMargins(0, 0, 5, 5);
  grid_->setMinimumHeight(100);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(680, 420);
  // Comes last because it uses both the grid and the label for an empty array.
  FillGrid();
}

TBarEditWindow::~TBarEditWindow() = default;

void TBarEditWindow::closeEvent(QCloseEvent* event) {
  // The main window gets its keys back before the editor goes.
  if (lastActive_ && hooks_.activeChanged) hooks_.activeChanged(false, false);
  lastActive_ = false;
  QWidget::closeEvent(event);
}

void TBarEditWindow::FillGrid() {
  // Setting items raises itemChanged, which is connected to CellChanged. Without the flag each
  // filled cell would be handled as a typed entry and mark the array as edited.
  filling_ = true;
  // The position is saved because the refill can change the row count. With no current cell the
  // column is -1 and is raised to 0.
  const int current = grid_->currentRow(), column = std::max(0, grid_->currentColumn());
  grid_->setUpdatesEnabled(false);
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(BarArray.size()));
  for (int r = 0; r < static_cast<int>(BarArray.size()); ++r) {
    const TBarRecord& b = BarArray[size_t(r)];
    auto* number = new QTableWidgetItem(QString::number(r + 1));
    // The bar number is just the row's position plus one, not a stored field, so it cannot be
    // typed over.
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    grid_->setItem(r, kColBar, number);
    grid_->setItem(r, kColText, new QTableWidgetItem(BarText(b.Text)));
    for (int c = kColPage; c < kBarGridColumns; ++c)
      grid_->setItem(r, c, new QTableWidgetItem(QString::number(FieldOf(b, c))));
  }
  grid_->setUpdatesEnabled(true);
  // The old row may be gone: with row 9 current and the array cut to 5 bars, only rows 0 to 4
  // remain and no cell is restored.
  if (current >= 0 && current < grid_->rowCount()) grid_->setCurrentCell(current, column);
  noBars_->setVisible(BarArray.empty());
  filling_ = false;
}

void TBarEditWindow::NoteEdited() {
  edited_ = true;
  // Takes a snapshot of the whole array in file form, so BarArray must already hold the change
  // when this is called.
  editedBytes_ = BarArrayFileBytes();
}

void TBarEditWindow::Reload() {
  edited_ = false;
  editedBytes_.clear();
  // The current cell is cleared before the refill; otherwise FillGrid would put the selection back
  // on the row used before the reload.
  grid_->setCurrentCell(-1, -1);
  FillGrid();
}

void TBarEditWindow::SelectBarRow(int bar) {
  // Bars count from 1 and rows from 0, so bar 12 is row 11. A bar outside the grid is ignored, and
  // a bar already current returns early, so repeated calls do not scroll the view away from where
  // the user put it.
  if (bar < 1 || bar > grid_->rowCount() || grid_->currentRow() == bar - 1) return;
  const int column = std::max(0, grid_->currentColumn());
  grid_->setCurrentCell(bar - 1, column);
  grid_->scrollToItem(grid_->item(bar - 1, column));
}

// Without a current row it answers 1, which the buttons use as their suggested bar.
int TBarEditWindow::CurrentBar() const { return grid_->currentRow() >= 0 ? grid_->currentRow() + 1 : 1; }

bool TBarEditWindow::TextColumnSelected() const { return grid_->currentColumn() == kColText; }

void TBarEditWindow::CellChanged(QTableWidgetItem* item) {
  if (filling_) return;
  const int row = item->row(), column = item->column();
  if (row < 0 || row >= static_cast<int>(BarArray.size())) return;
  TBarRecord& bar = BarArray[size_t(row)];
  const QString text = item->text();
  // Puts text in the cell under the filling_ flag, because setText raises itemChanged and would
  // enter this method again.
  auto restore = [&](const QString& old) {
    filling_ = true;
    item->setText(old);
    filling_ = false;
  };
  // Reopening the editor waits for the event loop, since this call may still be inside the closing
  // of the previous editor. The grid is the timer's context, so a destroyed grid cancels it, and
  // the item is looked up again because the old pointer may no longer be valid by then.
  auto editAgain = [this, row, column] {
    QTimer::singleShot(0, grid_, [grid = grid_, row, column] {
      grid->setCurrentCell(row, column);
      if (QTableWidgetItem* again = grid->item(row, column)) grid->editItem(again);
    });
  };
  if (column == kColText) {
    std::optional<std::string> bytes = BarBytes(text);
    if (!bytes) {
      // A character the content's code page cannot hold: the old text stays.
      restore(BarText(bar.Text));
      ShowEntryError(kEntryBadChar, 0, 0);
      editAgain();
      return;
    }
    bar.Text = *bytes;
    // Shows the stored bytes, not the typed text, so a text cut at the length limit appears as it
    // was kept.
    restore(BarText(bar.Text));
    NoteEdited();
    return;
  }
  const std::string entry = text.trimmed().toStdString();
  // An empty cell or a lone minus sign counts as an abandoned entry: the old number returns, with
  // no message and no new edit.
  if (entry.empty() || entry == "-") {
    restore(QString::number(FieldOf(bar, column)));
    return;
  }
  const ColumnRange range = RangeOf(column);
  int status = 0;
  // A page of 1400 lies above 1305, so the status is not OK, the record stays untouched and the
  // cell opens again.
  const int64_t value = ValidateIntegerText(entry, range.lo, range.hi, FieldOf(bar, column), status);
  if (status != kEntryOk) {
    // The old value stays and the cell is edited again until it is right.
    restore(QString::number(FieldOf(bar, column)));
    editAgain();
    return;
  }
  SetField(bar, column, value);
  // Rewrites the cell in plain form, so " 12 " becomes "12".
  restore(QString::number(value));
  // The recount must follow SetField, so that it sees the new sample position.
  if (column == kColSample) CountValidBars();
  NoteEdited();
}

// The shared ending of a resize, insert or delete, called once BarArray has its new size. The grid
// is refilled first, and the barsChanged hook comes last, when the grid, the sections and the
// snapshot are all up to date.
void TBarEditWindow::AfterChange() {
  FillGrid();
  CollectSections(true);
  NoteEdited();
  if (hooks_.barsChanged) hooks_.barsChanged();
}

void TBarEditWindow::ChangeSizeButtonClick() {
  // Unlike the other three buttons this one also works on an empty array, so bars can be added
  // from nothing. The current size is the suggested entry.
  int32_t n = static_cast<int32_t>(BarArray.size());
  if (!InputIntegerDialog(n, 1, kMaxResizeEntry, 0, LoadStringById(289), this)) return;
  if (ResizeBarArrayAsked(n)) AfterChange();
}

void TBarEditWindow::InsertButtonClick() {
  if (BarArray.empty()) return;
  int32_t bar = CurrentBar();
  if (!InputIntegerDialog(bar, 1, static_cast<int32_t>(BarArray.size()), 0, LoadStringById(kStrInsertBefore), this)) return;
  if (InsertBarAsked(bar)) AfterChange();
}

void TBarEditWindow::DeleteButtonClick() {
  if (BarArray.empty()) return;
  int32_t bar = CurrentBar();
  if (!InputIntegerDialog(bar, 1, static_cast<int32_t>(BarArray.size()), 0, LoadStringById(293), this)) return;
  if (DeleteBarAsked(bar)) AfterChange();
}

void TBarEditWindow::SectionButtonClick() {
  if (BarArray.empty()) return;
  const int row = EditSections(CurrentBar(), this);
  // EditSections gives 0 for a cancelled dialog, otherwise a bar number counted from 1, hence the
  // minus one when its row is selected. That selection must follow FillGrid, which first puts the
  // former row back.
  if (row <= 0) return;
  NoteEdited();
  FillGrid();
  grid_->setCurrentCell(row - 1, std::max(0, grid_->currentColumn()));
}

void TBarEditWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    // lastActive_ filters out repeated events, so the hook hears only real changes. On
    // deactivation the text column flag is passed as false whatever cell is current.
    if (active != lastActive_ && hooks_.activeChanged) hooks_.activeChanged(active, active && TextColumnSelected());
    lastActive_ = active;
  }
  QWidget::changeEvent(event);
}

TBarEditWindow* ShowBarEditWindow(BarEditHooks hooks, QWidget* owner) {
  QPointer<TBarEditWindow>& window = Instance();
  // The hooks and the owner are taken only when a window is created. With an editor already open
  // they are dropped and that window is just brought to the front.
  if (!window) window = new TBarEditWindow(std::move(hooks), owner);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

TBarEditWindow* OpenBarEditWindow() { return Instance().data(); }

void SelectCurrentBarRow(int bar) {
  if (TBarEditWindow* w = OpenBarEditWindow()) w->SelectBarRow(bar);
}

// For changes made to BarArray outside the window. Unlike Reload, which clears the edited state,
// this marks the array as edited. With no editor open it does nothing.
void RefreshBarEditWindow() {
  if (TBarEditWindow* w = OpenBarEditWindow()) {
    w->FillGrid();
    w->NoteEdited();
  }
}

// ---------------------------------------------------------------- sections

TSectionDlg::TSectionDlg(QWidget* owner) : TXQForm(owner) {
  setObjectName("TSectionDlg");
  setWindowTitle("Section Names");
  auto* grid = new QGridLayout;
  StartBarEdit = AddRow(grid, 0, S(245), "StartBarEdit");
  NumBarsEdit = AddRow(grid, 1, S(246), "NumBarsEdit");
  NameTextEdit = AddRow(grid, 2, S(247), "NameTextEdit");
  BarTextEdit = AddRow(grid, 3, S(248), "BarTextEdit");
  AppendNumberCheck = new QCheckBox(S(249));
  AppendNumberCheck->setObjectName("AppendNumberCheck");
  grid->addWidget(AppendNumberCheck, 4, 1);
  StartNumberEdit = AddRow(grid, 5, S(250), "StartNumberEdit");
  // This limit counts typed characters, while the stored limit counts bytes. BarBytes applies the
  // byte limit when the text is converted.
  for (QLineEdit* e : {NameTextEdit, BarTextEdit}) e->setMaxLength(kMaxBarTextLength);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(OkCancelRow(this));
}

void TSectionDlg::Load(int startBar) {
  Params = {};
  Params.startBar = startBar;
  Params.numberOfBars = gSection.numberOfBars;
  Params.startingNumber = gSection.startingNumber;
  Params.appendNumber = gSection.append;
  // A bar number outside the array gives an empty name text instead of reading past the end. The
  // bar text default is then derived from the same start text.
  const std::string start =
      startBar >= 1 && startBar <= static_cast<int>(BarArray.size()) ? BarArray[size_t(startBar - 1)].Text : "";
  Params.nameText = start;
  Params.barText = DefaultSectionBarText(start);
  StartBarEdit->setText(QString::number(Params.startBar));
  NumBarsEdit->setText(QString::number(Params.numberOfBars));
  StartNumberEdit->setText(QString::number(Params.startingNumber));
  NameTextEdit->setText(BarText(Params.nameText));
  BarTextEdit->setText(BarText(Params.barText));
  AppendNumberCheck->setChecked(Params.appendNumber);
}

void TSectionDlg::accept() {
  const int n = static_cast<int>(BarArray.size());
  // The checks stop at the first bad field, so the user sees one message at a time. They write
  // straight into Params, which may be partly updated when the dialog stays open; EditSections
  // reads it only after mrOk.
  if (!Check(StartBarEdit, 1, n, Params.startBar) || !Check(NumBarsEdit, 1, 999, Params.numberOfBars) ||
      !Check(StartNumberEdit, 1, 100, Params.startingNumber))
    return;
  for (QLineEdit* edit : {NameTextEdit, BarTextEdit})
    if (!BarBytes(edit->text())) {
      ShowEntryError(kEntryBadChar, 0, 0);
      edit->setFocus();
      return;
    }
  // Both conversions succeeded in the loop above, so the optionals hold a value here.
  Params.nameText = *BarBytes(NameTextEdit->text());
  Params.barText = *BarBytes(BarTextEdit->text());
  Params.appendNumber = AppendNumberCheck->isChecked();
  done(mrOk);
}

int EditSections(int currentBar, QWidget* owner) {
  TSectionDlg dialog(owner);
  dialog.Load(currentBar);
  if (dialog.exec() != mrOk) return 0;
  // Only these three entries carry over to the next run, and only after OK. The start bar and both
  // texts come fresh from the current bar in Load.
  gSection = {dialog.Params.numberOfBars, dialog.Params.startingNumber, dialog.Params.appendNumber};
  return ApplySection(dialog.Params);
}

void ResetBarEditorDialogState() {
  gSection = {};
  gGenerator = {};
}

// ---------------------------------------------------------------- generator

TNewBarArray::TNewBarArray(QWidget* owner) : TXQForm(owner), Params(gGenerator) {
  setObjectName("TNewBarArray");
  setWindowTitle(S(242));
  auto* grid = new QGridLayout;
  NumBarsEdit = AddRow(grid, 0, S(233), "NumBarsEdit");
  LinesPerPageEdit = AddRow(grid, 1, S(234), "LinesPerPageEdit");
  BarsPerLineEdit = AddRow(grid, 2, S(235), "BarsPerLineEdit");
  LinesFirstPageEdit = AddRow(grid, 3, S(236), "LinesFirstPageEdit");
  BplFirstPageEdit = AddRow(grid, 4, S(237), "BplFirstPageEdit");
  FirstLineBarsEdit = AddRow(grid, 5, S(238), "FirstLineBarsEdit");
  KeepRectsCheck = new QCheckBox(S(239));
  KeepRectsCheck->setObjectName("KeepRectsCheck");
  KeepSamplesCheck = new QCheckBox(S(240));
  KeepSamplesCheck->setObjectName("KeepSamplesCheck");
  KeepTextCheck = new QCheckBox(S(241));
  KeepTextCheck->setObjectName("KeepTextCheck");
  grid->addWidget(KeepRectsCheck, 6, 0, 1, 2);
  grid->addWidget(KeepSamplesCheck, 7, 0, 1, 2);
  grid->addWidget(KeepTextCheck, 8, 0, 1, 2);

  // The repeat groups: count, bars, copy from, paste to.
  auto* repeats = new QGridLayout;
  const char* heads[] = {"Repeat", "Bars", "Copy From", "Paste To"};
  for (int c = 0; c < 4; ++c) repeats->addWidget(new QLabel(heads[c]), 0, c);
  for (int g = 0; g < 3; ++g) {
    // The pointer is taken by reference so that the new edit lands in the member array. Row 0
    // holds the headings, so group 0 goes in row 1 and its object names end in 1.
    auto make = [&](QLineEdit*& edit, const QString& name, int column) {
      edit = new QLineEdit;
      edit->setObjectName(name);
      edit->setMaximumWidth(60);
      repeats->addWidget(edit, g + 1, column);
    };
    make(RepeatEdit[g], QString("RepeatEdit%1").arg(g + 1), 0);
    make(RepeatBarsEdit[g], QString("RepeatBarsEdit%1").arg(g + 1), 1);
    make(CopyFromBarEdit[g], QString("CopyFromBarEdit%1").arg(g + 1), 2);
    make(PasteToBarEdit[g], QString("PasteToBarEdit%1").arg(g + 1), 3);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(repeats);
  layout->addLayout(OkCancelRow(this));

  const GeneratorParams& p = Params;
  NumBarsEdit->setText(QString::number(p.numberOfBars));
  LinesPerPageEdit->setText(QString::number(p.linesPerPage));
  BarsPerLineEdit->setText(QString::number(p.barsPerLine));
  LinesFirstPageEdit->setText(QString::number(p.linesOnFirstPage));
  BplFirstPageEdit->setText(QString::number(p.barsPerLineFirstPage));
  FirstLineBarsEdit->setText(QString::number(p.barsInFirstLine));
  KeepRectsCheck->setChecked(p.keepRects);
  KeepSamplesCheck->setChecked(p.keepSamples);
  KeepTextCheck->setChecked(p.keepText);
  for (int g = 0; g < 3; ++g) {
    RepeatEdit[g]->setText(QString::number(p.repeats[g].count));
    RepeatBarsEdit[g]->setText(QString::number(p.repeats[g].bars));
    CopyFromBarEdit[g]->setText(QString::number(p.repeats[g].copyFrom));
    PasteToBarEdit[g]->setText(QString::number(p.repeats[g].pasteTo));
  }
}

void TNewBarArray::accept() {
  // The checks fill a copy, and Params is replaced only when all fields have passed. A failure in
  // the last repeat group therefore leaves Params unchanged.
  GeneratorParams p = Params;
  if (!Check(NumBarsEdit, 4, kMaxBars, p.numberOfBars) || !Check(LinesPerPageEdit, 1, 100, p.linesPerPage) ||
      !Check(BarsPerLineEdit, 1, 100, p.barsPerLine) || !Check(LinesFirstPageEdit, 1, 100, p.linesOnFirstPage) ||
      !Check(BplFirstPageEdit, 1, 100, p.barsPerLineFirstPage) || !Check(FirstLineBarsEdit, 1, 100, p.barsInFirstLine))
    return;
  for (int g = 0; g < 3; ++g) {
    RepeatGroup& r = p.repeats[g];
    // Zero is accepted in the repeat fields, while the layout fields above start at 1 and the
    // number of bars at 4.
    if (!Check(RepeatEdit[g], 0, 100, r.count) || !Check(RepeatBarsEdit[g], 0, 100, r.bars) ||
        !Check(CopyFromBarEdit[g], 0, 100, r.copyFrom) || !Check(PasteToBarEdit[g], 0, 100, r.pasteTo))
      return;
  }
  p.keepRects = KeepRectsCheck->isChecked();
  p.keepSamples = KeepSamplesCheck->isChecked();
  p.keepText = KeepTextCheck->isChecked();
  Params = p;
  done(mrOk);
}

bool GenerateBarArrayDialog(const std::string& songTitle, int pageWidth, int pageHeight, int64_t waveFrames,
                            QWidget* owner) {
  TNewBarArray dialog(owner);
  if (dialog.exec() != mrOk) return false;
  // Kept before the question, so answering Cancel there leaves BarArray alone but the next run
  // still opens with these entries.
  gGenerator = dialog.Params;
  if (!AskOkCancel(LoadStringById(kStrGenerateFor) + " " + songTitle)) return false;
  GenerateBarArray(dialog.Params, pageWidth, pageHeight, waveFrames);
  // Must follow the generation, because an open editor copies the array into its grid and snapshot
  // at this point.
  RefreshBarEditWindow();
  return true;
}
