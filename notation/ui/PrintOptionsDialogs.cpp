/*
 * Builds and runs three dialogs: the print options, the page margins opened from them, and the
 * page size and file type options for previews or saving. Each constructor fills its fields from
 * the values passed in and tags them with item numbers, and the accepting code finds the fields
 * again by those same numbers, so the two sides must change together. Reading goes into local
 * copies, and the first refused value returns early with the dialog still open. Only when the
 * checks have passed are the values stored and the dialog closed with a result code. Two text
 * helpers turn a list of track numbers into field text and back.
 */
#include "notation/ui/PrintOptionsDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>

#include "notation/ui/NotationPagePainter.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/ItemMessages.h"
#include "shared/ui/UiHelpers.h"
#include "song/MusicalTime.h"

namespace {

// The id goes into the "tag" property, the number the accepting code later uses to reach the
// field. A maxLength of 0 leaves Qt's own limit in place.
QLineEdit* AddEdit(QFormLayout* form, const QString& caption, int id, const std::string& text, int maxLength = 0) {
  auto* edit = new QLineEdit(QString::fromStdString(text));
  edit->setProperty("tag", id);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  form->addRow(caption, edit);
  return edit;
}

QCheckBox* AddBox(QVBoxLayout* column, const QString& caption, int id, bool checked) {
  auto* box = new QCheckBox(caption);
  box->setProperty("tag", id);
  box->setChecked(checked);
  column->addWidget(box);
  return box;
}

// With auto-default off, Enter on a focused button does not press that button but goes to the one
// marked with setDefault. An id of 0 or less leaves the button without a tag.
QPushButton* AddButton(QHBoxLayout* row, const QString& caption, int id) {
  auto* button = new QPushButton(caption);
  if (id > 0) button->setProperty("tag", id);
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

// The Help button (item 3) and F1: the dialog's help page.
void AddHelp(TXQForm* form, QHBoxLayout* row, int helpContext) {
  form->SetHelpContext(helpContext);
  // The help page number is read from the form at the moment of the click, so a later
  // SetHelpContext takes effect. Passing the form as context ends the connection when the form is
  // destroyed.
  QObject::connect(AddButton(row, "Help", 3), &QPushButton::clicked, form,
                   [form] { ShowHelpContext(form->HelpContext()); });
  // The form owns the shortcut and deletes it with itself.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), form);
  QObject::connect(f1, &QShortcut::activated, form, [form] { ShowHelpContext(form->HelpContext()); });
}

QWidget* LabelOf(QFormLayout* form, QWidget* field) { return form->labelForField(field); }

void FocusItem(TXQForm* form, int id) {
  if (QWidget* w = form->FindItem(id)) w->setFocus();
}

// The limit counts UTF-16 units before the conversion to UTF-8, so the result can hold more bytes
// than maxChars: 34 letters "é" give 68 bytes.
std::string Cut(const QString& text, int maxChars) { return text.left(maxChars).toStdString(); }

// Whole inches lose their decimals and others get two: 1.0 gives "1", 0.5 gives "0.50", 0.25 gives
// "0.25".
std::string MarginText(double inches) {
  char buf[32];
  if (inches == std::floor(inches))
    std::snprintf(buf, sizeof buf, "%.0f", inches);
  else
    std::snprintf(buf, sizeof buf, "%.2f", inches);
  return buf;
}

}  // namespace

// Commas, semicolons and white space separate the numbers, and a run of them counts as one
// separator. "1, 3" gives {1, 3} in the order typed, and blank text gives an empty list and true.
// On false, `tracks` is left as it was, because the result is built in `out` and moved over only
// at the end.
bool ParsePrintedTracks(const std::string& text, std::vector<int>& tracks) {
  std::vector<int> out;
  const QStringList parts = QString::fromStdString(text).split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    bool ok = false;
    const int t = part.toInt(&ok);
    // toInt must take the whole part, so "2a" and "1.5" are refused, as are numbers outside
    // 1..kTrackCount and a track named twice.
    if (!ok || t < 1 || t > kTrackCount || std::find(out.begin(), out.end(), t) != out.end()) return false;
    out.push_back(t);
  }
  // No track at all is valid and stands for the shown track. A single number is refused, since
  // Prepare uses the list only from two tracks up, and more than kMaxPrintedTracks would be cut
  // off there.
  if (!out.empty() && (out.size() < 2 || out.size() > size_t(kMaxPrintedTracks))) return false;
  tracks = std::move(out);
  return true;
}

// Writes the form ParsePrintedTracks reads back: {1, 3} gives "1, 3". An empty list gives empty
// text, which lets the field's placeholder show.
std::string PrintedTracksText(const std::vector<int>& tracks) {
  std::string text;
  for (int t : tracks) text += (text.empty() ? "" : ", ") + std::to_string(t);
  return text;
}

// Joins three table strings as separate paragraphs; ApplySettings shows them when the tablature is
// on and just one of the two clefs is ticked.
std::string TablatureNeedsBothClefsText() {
  return LoadStringById(1433) + "\r\r" + LoadStringById(1434) + "\r\r" + LoadStringById(1435);
}

// ---- TPrintOptions --------------------------------------------------------

TPrintOptions::TPrintOptions(TPrintDialogSettings& settings, QWidget* owner) : TXQForm(owner), settings_(settings) {
  // The English title stays when captions are not localized; otherwise the table's text replaces
  // it.
  setWindowTitle("Print Options");
  if (LocalizeCaptions) setWindowTitle(QString::fromStdString(LoadStringById(419)));
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* form = new QFormLayout;
  QLineEdit* from = AddEdit(form, "&From", 106, std::to_string(settings.PrintFromBar));
  QLineEdit* thru = AddEdit(form, "Thr&u", 107, std::to_string(settings.PrintThruBar));
  QLineEdit* barsPerLine = AddEdit(form, "Bars &per Line (in 4/4)", 108, std::to_string(settings.PrintBarsPerLine));
  QLineEdit* staves = AddEdit(form, "Sta&ves per page", 116, std::to_string(settings.PrintStavesPerPage));
  QLineEdit* offset = AddEdit(form, "Bar &# Offset", 117, std::to_string(settings.PrintBarNumberOffset));
  QLineEdit* fontSize = AddEdit(form, "Font Size:", 121, std::to_string(settings.PrintFontPercent));
  QLineEdit* clefSplit = AddEdit(form, "Clefs split at:", 118, NoteNameText(settings.ClefSplit));
  QLineEdit* tracks = AddEdit(form, "Tr&acks printed together", 122, PrintedTracksText(settings.PrintTracks));
  tracks->setPlaceholderText("the shown track; or e.g. 1, 3");
  // The lengths of these four text fields (60, 34, 34, 54) are repeated in the Cut calls of
  // ApplySettings and must stay equal to them.
  QLineEdit* title = AddEdit(form, "Title", 111, settings.SongTitle, 60);
  QLineEdit* composer = AddEdit(form, "Composer", 112, settings.PrintComposer, 34);
  QLineEdit* style = AddEdit(form, "Style", 113, settings.PrintStyle, 34);
  QLineEdit* copyright = AddEdit(form, "Copyright", 114, settings.PrintCopyright, 54);
  columns->addLayout(form);
  auto* boxes = new QVBoxLayout;
  QCheckBox* treble = AddBox(boxes, "Include &Treble Clef", 101, settings.ShowTrebleStaff);
  QCheckBox* bass = AddBox(boxes, "Include &Bass Clef", 102, settings.ShowBassStaff);
  QCheckBox* clefEvery = AddBox(boxes, "&Clef Sign Every Line", 103, settings.PrintClefEveryLine);
  QCheckBox* keyEvery = AddBox(boxes, "&Key Signature Every Line", 104, settings.PrintKeyEveryLine);
  QCheckBox* barNumbers = AddBox(boxes, "Bar &Numbers", 105, settings.PrintBarNumbers);
  QCheckBox* leadIn = AddBox(boxes, "First Bar Is &Lead In", 109, settings.FirstBarIsLeadIn);
  QCheckBox* chords = AddBox(boxes, "Chord S&ymbols", 119, settings.PrintChordSymbols);
  QCheckBox* notes = AddBox(boxes, "Include Notes", 120, settings.PrintNotes);
  boxes->addStretch();
  columns->addLayout(boxes);
  // Attaching the columns to the dialog's own layout makes the dialog the parent of the fields,
  // which were created without one.
  top->addLayout(columns);
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = AddButton(buttons, "OK - Print", 1);
  OKPrint = ok;
  ok->setDefault(true);  // Enter: OK - Print
  connect(ok, &QPushButton::clicked, this, &TPrintOptions::OKPrintClick);
  QPushButton* toPreview = AddButton(buttons, "OK - Print Preview", 5);
  connect(toPreview, &QPushButton::clicked, this, &TPrintOptions::OKPrintPreviewClick);
  QPushButton* close = AddButton(buttons, "Close", 4);
  connect(close, &QPushButton::clicked, this, &TPrintOptions::CloseClick);
  connect(AddButton(buttons, "Cancel", 2), &QPushButton::clicked, this, &TPrintOptions::reject);
  QPushButton* setup = AddButton(buttons, "&Setup Printer...", kSetupPrinterButton);
  connect(setup, &QPushButton::clicked, this, &TPrintOptions::SetupPrinterClick);
  QPushButton* margins = AddButton(buttons, "&Margins...", 6);
  connect(margins, &QPushButton::clicked, this, &TPrintOptions::MarginsClick);
  AddHelp(this, buttons, 9);
  // The row labels were created by addRow from the captions, so each is reached through its field.
  // The numbers are string table entries.
  CaptionsFromTable({{LabelOf(form, from), 400},      {LabelOf(form, thru), 401},       {LabelOf(form, barsPerLine), 402},
            {treble, 403},                   {bass, 404},                      {clefEvery, 405},
            {keyEvery, 406},                 {setup, 407},                     {barNumbers, 408},
            {leadIn, 409},                   {LabelOf(form, title), 410},      {LabelOf(form, composer), 411},
            {LabelOf(form, style), 412},     {LabelOf(form, copyright), 413},  {toPreview, 414},
            {margins, 415},                  {LabelOf(form, offset), 416},     {ok, 417},
            {close, 418},                    {LabelOf(form, staves), 475},     {chords, 484},
            {notes, 485},                    {LabelOf(form, fontSize), 5035},  {LabelOf(form, clefSplit), 5037},
            {LabelOf(form, tracks), 9877}});
  top->addLayout(buttons);
  // Item 1 is "OK - Print" here, so only Cancel and Help take the stock texts.
  if (LocalizeCaptions && LocalizeDialogButtons) {
    SetItemText(2, LoadStringById(271));
    SetItemText(3, LoadStringById(272));
  }
}

// Works on a copy of the settings and stores it only at the end, so a refusal at any step changes
// nothing. Both OK buttons and Close go through here, and false means the dialog must stay open.
// The numbers are read first, then the rules between fields are checked.
bool TPrintOptions::ApplySettings() {
  TPrintDialogSettings next = settings_;
  int status = 0;
  // Writes `value` even when the status reports a refusal; that does no harm, as `value` belongs
  // to the copy, which is then dropped.
  auto readInt = [&](int id, int lo, int hi, int& value) {
    value = int(GetItemInt(id, lo, hi, value, status));
    return status == 0;
  };
  if (!readInt(106, 1, 32000, next.PrintFromBar)) return false;
  // Has to stand between the two reads: it takes the From bar just read, and readInt then hands it
  // on as the current value for Thru.
  next.PrintThruBar = next.PrintFromBar;  // what an invalid Thru leaves
  if (!readInt(107, 1, 32000, next.PrintThruBar)) return false;
  // The limits here are narrower than those Prepare clamps to: 1..8 bars per line against 1..16,
  // and 2..20 staves against 1..40.
  if (!readInt(108, 1, 8, next.PrintBarsPerLine)) return false;
  if (!readInt(116, 2, 20, next.PrintStavesPerPage)) return false;
  if (!readInt(117, -1000, 0, next.PrintBarNumberOffset)) return false;
  if (!readInt(121, 25, 400, next.PrintFontPercent)) return false;
  std::string noteText;
  int note = GetItemNote(118, status, noteText, next.ClefSplit);
  if (status != 0) return false;
  next.ClefSplit = note;
  if (!ParsePrintedTracks(qobject_cast<QLineEdit*>(FindItem(122))->text().toStdString(), next.PrintTracks)) {
    ShowErrorText("Tracks printed together: two to seven different track numbers from 1 to " +
                  std::to_string(kTrackCount) + ", such as 1, 3 (empty: the shown track only).");
    FocusItem(this, 122);
    return false;
  }
  // Each bar number was checked only against its own range. From 9 with Thru 4 is refused here,
  // while From 4 with Thru 4 passes and names a single bar.
  if (next.PrintThruBar < next.PrintFromBar) {
    ShowErrorText(LoadStringById(471));
    FocusItem(this, 107);
    return false;
  }
  auto checked = [&](int id) { return SendItemMessage(id, BM_GETCHECK) != 0; };
  next.ShowTrebleStaff = checked(101);
  next.ShowBassStaff = checked(102);
  // Only unequal boxes are caught here; both unticked falls through to the next check. The focus
  // goes to the box that still needs a tick: with treble on and bass off, that is 102.
  if (next.ShowTablature && next.ShowTrebleStaff != next.ShowBassStaff) {
    ShowErrorText(TablatureNeedsBothClefsText());
    FocusItem(this, next.ShowTrebleStaff ? 102 : 101);
    return false;
  }
  if (!next.ShowTrebleStaff && !next.ShowBassStaff) {
    ShowErrorText(LoadStringById(472));
    FocusItem(this, 101);
    return false;
  }
  next.PrintClefEveryLine = checked(103);
  next.PrintKeyEveryLine = checked(104);
  next.PrintBarNumbers = checked(105);
  next.FirstBarIsLeadIn = checked(109);
  next.PrintChordSymbols = checked(119);
  next.PrintNotes = checked(120);
  auto edit = [&](int id) { return qobject_cast<QLineEdit*>(FindItem(id)); };
  next.SongTitle = Cut(edit(111)->text(), 60);
  next.PrintComposer = Cut(edit(112)->text(), 34);
  next.PrintStyle = Cut(edit(113)->text(), 34);
  next.PrintCopyright = Cut(edit(114)->text(), 54);
  // isModified is set by typing, not by the text given at construction, so opening the dialog and
  // pressing OK leaves TitleEdited alone. Changes to composer or style do not count, and the flag
  // is never cleared here.
  if (edit(111)->isModified() || edit(114)->isModified()) next.TitleEdited = true;
  settings_ = next;
  return true;
}

// Both OK buttons close with mrOk; PrintToPreview is what tells printing from previewing, so it
// must be set before done.
void TPrintOptions::OKPrintClick() {
  if (!ApplySettings()) return;
  settings_.PrintToPreview = false;
  done(mrOk);
}

void TPrintOptions::OKPrintPreviewClick() {
  if (!ApplySettings()) return;
  settings_.PrintToPreview = true;
  done(mrOk);
}

// Stores the fields under the same checks as OK, so an invalid value keeps the dialog open. The
// separate result code lets the caller tell this from a request to print.
void TPrintOptions::CloseClick() {
  if (ApplySettings()) done(kClosedKeepingSettings);
}

// Replaces the dialog's plain accept, so that accepting by any route still runs the checks.
void TPrintOptions::accept() { OKPrintClick(); }

// Does nothing when no SetupPrinter handler is set. The fields typed so far are not applied first.
void TPrintOptions::SetupPrinterClick() {
  if (SetupPrinter) SetupPrinter(this);
}

// The margins box works directly on the margins in settings_, ahead of this dialog's own OK.
// ApplySettings copies settings_ afresh, so it carries the new margins along.
void TPrintOptions::MarginsClick() {
  TPRINTMARGINS margins(settings_.PrintMarginLeft, settings_.PrintMarginRight, this);
  margins.exec();
}

// ---- TPRINTMARGINS --------------------------------------------------------

TPRINTMARGINS::TPRINTMARGINS(double& left, double& right, QWidget* owner)
    : TXQForm(owner), left_(left), right_(right) {
  setWindowTitle("Margins");
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  AddEdit(form, "Left (inches):", 101, MarginText(left));
  AddEdit(form, "Right (inches):", 102, MarginText(right));
  top->addLayout(form);
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = AddButton(buttons, "OK", 1);
  ok->setDefault(true);  // Enter accepts
  connect(ok, &QPushButton::clicked, this, &TPRINTMARGINS::accept);
  connect(AddButton(buttons, "Cancel", 2), &QPushButton::clicked, this, &TPRINTMARGINS::reject);
  AddHelp(this, buttons, 9);
  top->addLayout(buttons);
}

// Both margins are validated before either is stored, so a refused right margin also leaves the
// left one unchanged. The range of 0 to 2 inches is the one Prepare clamps to.
bool TPRINTMARGINS::CloseQuery() {
  int status = 0;
  double left = ValidateFloatEdit(FindItem(101), status, left_, 0.0, 2.0);
  if (status != 0) return false;
  double right = ValidateFloatEdit(FindItem(102), status, right_, 0.0, 2.0);
  if (status != 0) return false;
  left_ = left;
  right_ = right;
  return true;
}

void TPRINTMARGINS::accept() {
  if (CloseQuery()) done(mrOk);
}

// ---- TPrintPreviewOpt -----------------------------------------------------

TPrintPreviewOpt::TPrintPreviewOpt(TPreviewOptions& options, bool saveOnly, QWidget* owner)
    : TXQForm(owner), options_(options), saveOnly_(saveOnly) {
  setWindowTitle(saveOnly ? "Save Options" : "Preview Options");
  if (LocalizeCaptions) setWindowTitle(QString::fromStdString(LoadStringById(saveOnly ? 5027 : 5022)));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* sizeHeading = new QLabel("Page size in pixels");
  form->addRow(sizeHeading);
  QLineEdit* width = AddEdit(form, "Width:", 101, std::to_string(options.Width));
  QLineEdit* height = AddEdit(form, "Height:", 102, std::to_string(options.Height));
  // In save mode the size fields are still built, so the caption table below works the same in
  // both modes, but they are hidden and accept does not read them.
  if (saveOnly) {
    sizeHeading->hide();
    width->hide();
    height->hide();
    form->labelForField(width)->hide();
    form->labelForField(height)->hide();
  }
  auto* type = new QComboBox;
  type->setProperty("tag", 105);
  // The order of entries is fixed by EntryFromType and TypeFromEntry, which map between positions
  // and file types, and by UpdateResolutionVisibility, which tests the position.
  for (const std::string& entry :
       {LoadStringById(5043) + " BMP", LoadStringById(5042) + " BMP", std::string("JPG"), std::string("PCX"),
        "PNG " + LoadStringById(5044), "PNG " + LoadStringById(5045), "TIF " + LoadStringById(5046),
        std::string("TIF (CCITT)"), std::string("TIF (LZW)"), std::string("TIF (PACKBITS)")})
    type->addItem(QString::fromStdString(entry));
  type->setCurrentIndex(EntryFromType(options.FileType));
  form->addRow("File type:", type);
  auto* resolution = new QComboBox;
  resolution->setProperty("tag", 106);
  const std::string bit = LoadStringById(5047), colour = LoadStringById(5049);
  // The position in this list is itself the stored Resolution, 0 to 5, so reordering entries would
  // change the meaning of stored values.
  for (const std::string& entry :
       {"4 " + bit + " (16 " + LoadStringById(5048) + ")", "4 " + bit + " (16 " + colour + ")",
        "8 " + bit + " (256 " + colour + ")", "24 " + bit + " (" + LoadStringById(5050) + ")", LoadStringById(5051),
        LoadStringById(5052)})
    resolution->addItem(QString::fromStdString(entry));
  // A stored value outside the list picks the nearest end: 9 selects entry 5.
  resolution->setCurrentIndex(std::clamp(options.Resolution, 0, 5));
  form->addRow("Resolution:", resolution);
  QLineEdit* quality = AddEdit(form, "JPG Quality:", 103, std::to_string(options.Quality));
  QLineEdit* smoothing = AddEdit(form, "JPG Smoothing:", 104, std::to_string(options.Smoothing));
  top->addLayout(form);
  CaptionsFromTable({{LabelOf(form, width), 5015},
            {LabelOf(form, height), 5016},
            {LabelOf(form, type), 5017},
            {LabelOf(form, resolution), 5018},
            {LabelOf(form, quality), 5019},
            {LabelOf(form, smoothing), 5020},
            {sizeHeading, 5021}});
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = AddButton(buttons, "OK", 1);
  ok->setDefault(true);  // Enter accepts
  connect(ok, &QPushButton::clicked, this, &TPrintPreviewOpt::accept);
  connect(AddButton(buttons, "Cancel", 2), &QPushButton::clicked, this, &TPrintPreviewOpt::reject);
  AddHelp(this, buttons, 7);
  top->addLayout(buttons);
  if (LocalizeCaptions) LocalizeButtons();
  // Connected only after the combo box was filled and set, so those steps triggered nothing; the
  // call below sets the starting state. It needs the form already attached to the dialog, since it
  // looks the row up through the layout.
  connect(type, &QComboBox::currentIndexChanged, this, [this] { UpdateResolutionVisibility(); });
  UpdateResolutionVisibility();
}

// Hides the resolution row for the first two file types, the BMP entries, and shows it from
// position 2 (JPG) on.
void TPrintPreviewOpt::UpdateResolutionVisibility() {
  auto* type = qobject_cast<QComboBox*>(FindItem(105));
  auto* resolution = FindItem(106);
  bool shown = type->currentIndex() > 1;
  resolution->setVisible(shown);
  // The label is found through the first item of the dialog's layout, so the form must stay the
  // first thing added to it. Otherwise the cast gives null and only the combo box changes.
  if (auto* form = qobject_cast<QFormLayout*>(resolution->parentWidget()->layout()->itemAt(0)->layout()))
    if (QWidget* label = form->labelForField(resolution)) label->setVisible(shown);
}

// Reads into a copy, and each refused number returns before anything is stored, leaving the dialog
// open. In save mode Width and Height keep their earlier values.
void TPrintPreviewOpt::accept() {
  TPreviewOptions next = options_;
  int status = 0;
  if (!saveOnly_) {
    next.Width = int(GetItemInt(101, 50, 5000, next.Width, status));
    if (status) return;
    next.Height = int(GetItemInt(102, 50, 5000, next.Height, status));
    if (status) return;
  }
  next.Quality = int(GetItemInt(103, 0, 100, next.Quality, status));
  if (status) return;
  next.Smoothing = int(GetItemInt(104, 0, 100, next.Smoothing, status));
  if (status) return;
  next.FileType = TypeFromEntry(qobject_cast<QComboBox*>(FindItem(105))->currentIndex());
  // Stored even while the row is hidden, so the choice survives a switch to a BMP type and back.
  next.Resolution = qobject_cast<QComboBox*>(FindItem(106))->currentIndex();
  options_ = next;
  done(mrOk);
}
