/*
 * Shows the pages held by a TPvPrinter in a scroll area and turns the tool panel's clicks into
 * paging, resizing, picture files or a print request. Whatever is displayed passes through
 * PlacePage, which copies the current page into the page widget and positions it. The size
 * commands first set the shared preview globals and pageTop_, then call Rerender, which has the
 * owner draw the job again into the same printer. Picture settings go from the Options record
 * through a dialog and are stored back once it is accepted.
 */
#include "notation/ui/TPPreviewFrm.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "notation/PagePictures.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "notation/ui/TPvPrinter.h"
#include "platform/ui/Messages.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/StringTable.h"
#include "shared/ui/FileDialogs.h"
#include "shared/ui/TXQForm.h"

namespace {

constexpr uint16_t kStrFromThru = 471, kStrRangeContinue = 5000, kStrRangeNames = 5001, kStrRangeNames2 = 5002,
                   kStrRangeIntro = 5003, kStrCaption = 5023, kStrSaveRange = 5024, kStrFrom = 5025,
                   kStrThru = 5026, kStrSaveBitmap = 5028, kStrChooseFolder = 9874, kStrNoFreeSpace = 5053;
constexpr int kFullPageTop = 48 - TPPreviewFrm::kPanelHeight;

QString Text(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }

uint16_t FilterDescription(int type) {
  switch (type) {
    case kPictureJpg: return 5030;
    case kPictureGif: return 5031;
    case kPicturePcx: return 5032;
    case kPicturePng:
    case kPicturePngInterlaced: return 5033;
    case kPictureTif:
    case kPictureTifCcitt:
    case kPictureTifLzw:
    case kPictureTifPackBits: return 5034;
    default: return 5029;
  }
}

// Width and height come from the preview globals, the rest from the Options record. A file type
// above kPictureTifPackBits becomes 0, a resolution above kResolutionAutomatic becomes automatic,
// and a quality of 130 becomes 100.
TPreviewOptions OptionsFromRecord() {
  TPreviewOptions o;
  o.Width = PreviewPageWidth;
  o.Height = PreviewPageHeight;
  o.FileType = Options.PictureFileType <= kPictureTifPackBits ? Options.PictureFileType : 0;
  o.Resolution = Options.PictureResolution <= kResolutionAutomatic ? Options.PictureResolution : kResolutionAutomatic;
  o.Quality = std::min<int>(100, Options.PictureJpgQuality);
  o.Smoothing = std::min<int>(100, Options.PictureJpgSmoothing);
  return o;
}

void StoreInRecord(const TPreviewOptions& o) {
  Options.PictureFileType = uint8_t(o.FileType);
  Options.PictureResolution = uint8_t(o.Resolution);
  Options.PictureJpgQuality = uint8_t(o.Quality);
  Options.PictureJpgSmoothing = uint8_t(o.Smoothing);
}

PictureSettings PictureOf(const TPreviewOptions& o) {
  PictureSettings s;
  s.fileType = uint8_t(o.FileType);
  s.resolution = uint8_t(o.Resolution);
  s.jpgQuality = uint8_t(o.Quality);
  s.jpgSmoothing = uint8_t(o.Smoothing);
  return s;
}

// The Save Range dialog: From and Thru within the pages of the preview.
class TPreviewSaveRange : public TXQForm {
public:
  // from and thru refer to the caller's variables: they supply the first values shown and receive
  // the result, so they must outlive the dialog.
  TPreviewSaveRange(int& from, int& thru, int lo, int hi, QWidget* owner)
      : TXQForm(owner), from_(from), thru_(thru), lo_(lo), hi_(hi) {
    setObjectName("TPreviewSaveRange");
    setWindowTitle(Text(kStrSaveRange));
    SetHelpContext(TPPreviewFrm::kHelpContext);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (auto [id, caption, value] : {std::tuple{101, kStrFrom, from}, std::tuple{102, kStrThru, thru}}) {
      auto* edit = new QLineEdit(QString::number(value));
      edit->setProperty("tag", id);
      form->addRow(Text(caption), edit);
    }
    top->addLayout(form);
    auto* row = new QHBoxLayout;
    for (auto [id, caption] : {std::pair{1, "OK"}, std::pair{2, "Cancel"}, std::pair{3, "Help"}}) {
      auto* b = new QPushButton(caption);
      b->setProperty("tag", id);
      b->setAutoDefault(false);
      b->setDefault(id == 1);  // Enter accepts
      row->addWidget(b);
      if (id == 1) connect(b, &QPushButton::clicked, this, &TPreviewSaveRange::accept);
      if (id == 2) connect(b, &QPushButton::clicked, this, &TPreviewSaveRange::reject);
      if (id == 3) connect(b, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
    }
    top->addLayout(row);
  }
  // Both numbers are checked before either is written back, so the caller's variables change
  // together or not at all. A failed check leaves the dialog open: 5 to 3 brings the error box, 5
  // to 5 is accepted.
  void accept() override {
    int status = 0;
    const int from = int(GetItemInt(101, lo_, hi_, from_, status));
    if (status) return;
    const int thru = int(GetItemInt(102, lo_, hi_, thru_, status));
    if (status) return;
    if (thru < from) {
      ShowErrorBox(LoadStringById(kStrFromThru));
      return;
    }
    from_ = from;
    thru_ = thru;
    TXQForm::accept();
  }

private:
  int &from_, &thru_;
  int lo_, hi_;
};

// The folder the last picture was saved in (for the program run).
QString& LastPictureFolder() {
  static QString folder;
  return folder;
}

// The user's documents folder when there is one, else the home folder.
QString UserPictureFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

// The scrolled page: light grey around the page, the page image unscaled.
class TPreviewPage : public QWidget {
public:
  // With this attribute Qt does not clear the background, so paintEvent has to cover the whole
  // exposed area itself; its first grey fill does that.
  explicit TPreviewPage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  QImage image;  // a copy: the printer may unpack other pages meanwhile
  QRect pageRect;

protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(0xC0, 0xC0, 0xC0));
    if (image.isNull()) return;
    p.fillRect(pageRect, Qt::white);
    p.drawImage(pageRect.topLeft(), image);
  }
};

// Places no page yet: that waits for the first resize or show event. UpdateButtons comes last
// because it looks the buttons up in the finished panel.
TPPreviewFrm::TPPreviewFrm(TPvPrinter& printer, MessageTarget* owner, std::string songPath, QWidget* parent)
    : QDialog(parent), printer_(printer), owner_(owner), songPath_(std::move(songPath)) {
  setObjectName("TPPreviewFrm");
  setWindowTitle(Text(kStrCaption));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  // A narrow screen clips the panel rather than making the window wider than it.
  top->setSizeConstraint(QLayout::SetNoConstraint);
  panel_ = new QWidget(this);
  panel_->setFixedHeight(kPanelHeight);
  auto* row = new QHBoxLayout(panel_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(3);
  struct Tool {
    int tag;
    uint16_t caption;
    void (TPPreviewFrm::*click)();
  };
  const Tool tools[] = {
      {kFirst, 5004, &TPPreviewFrm::FirstBtnClick},       {kPrior, 5005, &TPPreviewFrm::PriorBtnClick},
      {kNext, 5006, &TPPreviewFrm::NextBtnClick},         {kLast, 5007, &TPPreviewFrm::LastBtnClick},
      {kFullPage, 5008, &TPPreviewFrm::FullPageBtnClick}, {kScreenWidth, 5009, &TPPreviewFrm::ScreenWidthBtnClick},
      {kOpt, 5010, &TPPreviewFrm::OptBtnClick},           {kSave, 5011, &TPPreviewFrm::SaveBtnClick},
      {kSaveRange, 5012, &TPPreviewFrm::SaveRangeBtnClick}, {kPrint, 5013, &TPPreviewFrm::PrintBtnClick},
      {kClose, 5014, nullptr},
  };
  for (const Tool& t : tools) {
    // Tool buttons: the eleven fit an 800-pixel screen.
    auto* b = new QToolButton(panel_);
    b->setText(Text(t.caption));
    b->setProperty("tag", t.tag);
    b->setFocusPolicy(Qt::TabFocus);
    row->addWidget(b);
    if (t.click) connect(b, &QToolButton::clicked, this, t.click);
    else connect(b, &QToolButton::clicked, this, &QDialog::reject);
  }
  row->addStretch(1);
  top->addWidget(panel_);
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(false);
  page_ = new TPreviewPage(area_);
  area_->setWidget(page_);
  area_->verticalScrollBar()->setSingleStep(15);
  area_->horizontalScrollBar()->setSingleStep(1);
  top->addWidget(area_, 1);
  currentPage_ = 1;
  UpdateButtons();
}

// Returns nullptr for an unknown tag. UpdateButtons uses the result directly, so the tags it asks
// for must stay in the constructor's table.
QAbstractButton* TPPreviewFrm::Button(int tag) const {
  for (QAbstractButton* b : panel_->findChildren<QAbstractButton*>())
    if (b->property("tag").toInt() == tag) return b;
  return nullptr;
}

QRect TPPreviewFrm::PageRect() const { return page_->pageRect; }

void TPPreviewFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FullPageBtnClick reads firstPaint_ to decide whether the pages already drawn will do, so the
  // flag is cleared only after the call.
  if (firstPaint_) {
    FullPageBtnClick();  // no new rendering: the job has just been drawn at this size
    firstPaint_ = false;
  }
}

void TPPreviewFrm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  PlacePage();
}

void TPPreviewFrm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelpContext(kHelpContext);
    return;
  }
  // Page Down and Page Up scroll the page; at its end they turn to the next
  // (or previous) page.
  if (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) {
    QScrollBar* bar = area_->verticalScrollBar();
    const bool down = e->key() == Qt::Key_PageDown;
    // On page 2 of 5, Page Up at the top shows page 1 at its bottom, so reading continues without
    // a gap. At the bottom of the last page, Page Down does nothing but is still consumed.
    if (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum()) {
      bar->triggerAction(down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    } else if (down ? currentPage_ < printer_.PageCount() : currentPage_ > 1) {
      ShowPage(currentPage_ + (down ? 1 : -1));
      // Comes after ShowPage, because PlacePage resizes the page widget and with it the scroll
      // range that minimum and maximum refer to.
      bar->setValue(down ? bar->minimum() : bar->maximum());
    }
    return;
  }
  QDialog::keyPressEvent(e);
}

void TPPreviewFrm::UpdateButtons() {
  const int count = printer_.PageCount();
  Button(kFirst)->setEnabled(count > 0 && currentPage_ > 1);
  Button(kPrior)->setEnabled(count > 0 && currentPage_ > 1);
  Button(kNext)->setEnabled(currentPage_ < count);
  Button(kLast)->setEnabled(currentPage_ < count);
  Button(kSave)->setEnabled(count > 0);
  Button(kSaveRange)->setEnabled(count > 0);
}

// The QImage copy shares its pixels, so it is cheap, and it stays valid when the printer later
// drops the page from its unpacked list. A missing page gives a null image and an empty rectangle.
void TPPreviewFrm::PlacePage() {
  const QImage* image = printer_.Page(currentPage_);
  page_->image = image ? *image : QImage();
  const QSize view = area_->viewport()->size();
  const QSize size = image ? image->size() : QSize(0, 0);
  // Centred when it fits: a 600-pixel page in a 1000-pixel view starts at 200. A wider page starts
  // at 0 and is scrolled.
  const int left = size.width() <= view.width() ? (view.width() - size.width()) / 2 : 0;
  page_->pageRect = QRect(QPoint(left, pageTop_), size);
  page_->resize(std::max(view.width(), size.width()), std::max(view.height(), pageTop_ + size.height() + 15));
  // A page step leaves 32 pixels of the previous view visible; the lower bound of 1 covers a
  // viewport too small for that.
  area_->verticalScrollBar()->setPageStep(std::max(1, view.height() - 32));
  area_->horizontalScrollBar()->setPageStep(std::max(1, view.width() + 1));
  page_->update();
}

// Ignoring numbers out of range lets Prior and Next pass currentPage_ - 1 or + 1 unchecked. The
// scroll position is left alone; keyPressEvent and Rerender set it themselves.
void TPPreviewFrm::ShowPage(int n) {
  if (n < 1 || n > printer_.PageCount()) return;
  currentPage_ = n;
  UpdateButtons();
  PlacePage();
}

void TPPreviewFrm::LastBtnClick() {
  if (printer_.PageCount() > 0) ShowPage(printer_.PageCount());
}

// The globals for the new size must be set before this call, since NewPage sizes its images from
// them. Without an owner the existing pages are shown again. The clamp turns page 7 into 4 for a
// four-page job, and into 1 for an empty one.
void TPPreviewFrm::Rerender() {
  if (owner_) SendMessage(owner_, WM_STAFF_REPRINT, 0, 0);
  // The new job may have fewer pages: never show one that is gone.
  currentPage_ = std::clamp(currentPage_, 1, std::max(1, printer_.PageCount()));
  UpdateButtons();
  PlacePage();
  area_->verticalScrollBar()->setValue(0);
  area_->horizontalScrollBar()->setValue(0);
}

void TPPreviewFrm::FullPageBtnClick() {
  pageTop_ = kFullPageTop;
  SetPreviewPage(PreviewPageForPrimaryScreen());
  // On the first show the job is reused only if page 1 has exactly the size just computed, so the
  // globals must be set before the comparison. Otherwise, and on later clicks, the job is rendered
  // again.
  if (firstPaint_ && printer_.Page(1) && printer_.Page(1)->width() == PreviewPageWidth &&
      printer_.Page(1)->height() == PreviewPageHeight) {
    PlacePage();
    return;
  }
  Rerender();
}

// The page takes the window's width less a vertical scroll bar, with 50 as the least. At 600 : 800
// a width of 784 gives 784 * 800 / 600 = 1045, multiplied in 64 bits against overflow.
// PreviewPageOfSize may still reduce both sides.
void TPPreviewFrm::ScreenWidthBtnClick() {
  pageTop_ = 0;
  const int width = std::max(50, this->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  SetPreviewPage(PreviewPageOfSize(width, int(int64_t(width) * PreviewAspectHeight / std::max(1, PreviewAspectWidth)),
                                   PreviewAspectWidth, PreviewAspectHeight));
  Rerender();
}

void TPPreviewFrm::OptBtnClick() {
  TPreviewOptions o = OptionsFromRecord();
  TPrintPreviewOpt d(o, false, this);
  d.SetHelpContext(kHelpContext);
  if (d.exec() != mrOk) {
    ShowPage(currentPage_);
    return;
  }
  StoreInRecord(o);
  const QSize view = area_->viewport()->size();
  const TPreviewPageSize page = PreviewPageOfSize(o.Width, o.Height, PreviewAspectWidth, PreviewAspectHeight);
  SetPreviewPage(page);
  // A page 500 high in a 700-pixel view starts at 100; a taller one starts at the top. Later
  // resizes reuse this value, so the vertical centring belongs to the view size measured here.
  pageTop_ = page.height <= view.height() ? (view.height() - page.height) / 2 : 0;
  Rerender();
}

void TPPreviewFrm::SaveBtnClick() {
  const QImage* image = printer_.Page(currentPage_);
  if (!image) return;
  TPreviewOptions o = OptionsFromRecord();
  TPrintPreviewOpt d(o, true, this);
  d.SetHelpContext(kHelpContext);
  if (d.exec() != mrOk) return;
  StoreInRecord(o);
  const std::string ext = PictureExtension(uint8_t(o.FileType));
  const std::string filter = LoadStringById(FilterDescription(o.FileType)) + " (." + ext + ")|*." + ext;
  // Never a file of the content set (the song's own memo picture has its
  // name): the folder of the last save, else the user's documents, and a
  // name of the page.
  const QFileInfo song(QString::fromStdString(songPath_.empty() ? "Untit.MID" : songPath_));
  const QString folder = LastPictureFolder().isEmpty() ? UserPictureFolder() : LastPictureFolder();
  const std::string initial = (folder + "/" + song.completeBaseName()).toStdString() + " page " +
                              std::to_string(currentPage_) + "." + ext;
  std::string name;
  if (!SaveFileDialog(initial, ext, "", name, true, this, LoadStringById(kStrSaveBitmap), filter, "", "", "", "") ||
      name.empty())
    return;
  LastPictureFolder() = QFileInfo(QString::fromStdString(name)).absolutePath();
  SavePagePicture(*image, name, PictureOf(o));
  activateWindow();
  Button(kSave)->setFocus();
}

// Each dialog can end the command before a picture is written: options, naming notice, page range,
// then folder. Options that were accepted stay stored even if a later step is cancelled.
void TPPreviewFrm::SaveRangeBtnClick() {
  const int count = printer_.PageCount();
  if (count == 0) return;
  TPreviewOptions o = OptionsFromRecord();
  TPrintPreviewOpt d(o, true, this);
  d.SetHelpContext(kHelpContext);
  if (d.exec() != mrOk) return;
  StoreInRecord(o);
  const std::string ext = PictureExtension(uint8_t(o.FileType));
  if (!AskYesNo(LoadStringById(kStrRangeIntro) + "\r\r" + LoadStringById(kStrRangeNames) + ext +
                LoadStringById(kStrRangeNames2) + " \r\r" + LoadStringById(kStrRangeContinue)))
    return;
  int from = 1, thru = count;
  TPreviewSaveRange range(from, thru, 1, count, this);
  if (range.exec() != mrOk) return;
  std::string folder;
  if (!ChooseFolderDialog(LoadStringById(kStrChooseFolder), folder)) return;
  // A read-only or full volume: say so before writing anything.
  const QStorageInfo volume(QString::fromStdString(folder));
  if (!volume.isValid() || volume.isReadOnly() || volume.bytesAvailable() <= 0) {
    ShowErrorBox(LoadStringById(kStrNoFreeSpace) + "\r\r");
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TPvPrinter& printer = printer_;
  // Each image is returned by value, so it outlives the printer's unpacked copy when later pages
  // push that out. A page that cannot be had becomes a null image.
  SavePageRange([&printer](int p) { return printer.Page(p) ? *printer.Page(p) : QImage(); }, from, thru, folder,
                songPath_, PictureOf(o));
  QApplication::restoreOverrideCursor();
}

// Prints nothing itself. printRequested_ answers whoever ran the window, while the printer's own
// flag outlives the window and takes effect in the printer's destructor.
void TPPreviewFrm::PrintBtnClick() {
  printRequested_ = true;
  printer_.PrintRequested = true;
  accept();
}
