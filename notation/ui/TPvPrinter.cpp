/*
 * Keeps a print job as images and works out the size of its pages. A job runs BeginDoc, NewPage
 * for each further page, then EndDoc; a page is drawn while open and compressed into its slot when
 * the next page or the end comes. Page() answers from the open page, then from a short list of
 * unpacked pages, and decompresses as a last resort. NewPage reads the shared size globals, so a
 * new size affects only pages begun later.
 */
#include "notation/ui/TPvPrinter.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/Messages.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"

int32_t PreviewAspectWidth = 600, PreviewAspectHeight = 800;
int32_t PreviewPageWidth = 600, PreviewPageHeight = 800;
// 800 / 11.5 = 69.57, rounded to 70.
int32_t PreviewPixelsPerInch = 70;

namespace {

constexpr uint16_t kStrPreviewFull = 9872, kStrPreviewFull2 = 9873;
// The panel height repeats TPPreviewFrm::kPanelHeight; a change to one needs the other.
constexpr int kToolPanelHeight = 33, kScreenMargin = 30;
constexpr int kMaxSide = 5000;

int32_t PixelsPerInchOf(int64_t height) {
  return std::max<int32_t>(1, int32_t(RoundEven((long double)height / 11.5L)));
}

}  // namespace

void ResetPreviewGlobals() {
  PreviewAspectWidth = 600;
  PreviewAspectHeight = 800;
  PreviewPageWidth = 600;
  PreviewPageHeight = 800;
  PreviewPixelsPerInch = 70;
}

// A 1024-high screen with frame 4, caption 19 and task bar 40 leaves 1024 - 8 - 19 - 33 - 30 - 40
// = 894; at 600 : 800 the width is 670.
TPreviewPageSize PreviewPageForScreen(int screenHeight, int frameHeight, int captionHeight, int taskBarHeight,
                                      int aspectWidth, int aspectHeight) {
  aspectWidth = std::max(1, aspectWidth);
  aspectHeight = std::max(1, aspectHeight);
  const int64_t h = std::clamp<int64_t>(int64_t(screenHeight) - 2 * int64_t(frameHeight) - captionHeight -
                                            kToolPanelHeight - kScreenMargin - taskBarHeight,
                                        1, kMaxSide);
  const int64_t w = std::clamp<int64_t>(h * aspectWidth / aspectHeight, 1, kMaxSide);
  return PreviewPageOfSize(int(w), int(h), aspectWidth, aspectHeight);
}

TPreviewPageSize PreviewPageOfSize(int width, int height, int aspectWidth, int aspectHeight) {
  aspectWidth = std::max(1, aspectWidth);
  aspectHeight = std::max(1, aspectHeight);
  int64_t w = std::clamp(width, 1, kMaxSide), h = std::clamp(height, 1, kMaxSide);
  // 5000 x 5000 is scaled by sqrt(12 / 25), about 0.693, to 3464 x 3464; cutting the fractions
  // keeps the area within the limit.
  if (w * h > kMaxPreviewPagePixels) {
    const long double scale = std::sqrt((long double)kMaxPreviewPagePixels / (long double)(w * h));
    w = std::max<int64_t>(1, int64_t(w * scale));
    h = std::max<int64_t>(1, int64_t(h * scale));
  }
  // The height a page of this width would have at the page's proportions:
  // a narrow page takes its inches from its width.
  const int64_t heightOfWidth = w * aspectHeight / aspectWidth;
  TPreviewPageSize page;
  page.width = int32_t(w);
  page.height = int32_t(h);
  // At 600 : 800, a 300 x 800 page counts as 400 high and gets 35 pixels per inch instead of 70.
  page.pixelsPerInch = PixelsPerInchOf(std::min(h, std::max<int64_t>(1, heightOfWidth)));
  return page;
}

TPreviewPageSize PreviewPageForPrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect all = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
  const QRect free = screen ? screen->availableGeometry() : all;
  const int taskBar = std::max(0, all.height() - free.height());
  // Qt knows the window manager's frame and caption only once a window is
  // shown; the usual sizes stand in.
  return PreviewPageForScreen(all.height(), 4, 19, taskBar, PreviewAspectWidth, PreviewAspectHeight);
}

void SetPreviewPage(const TPreviewPageSize& page) {
  PreviewPageWidth = page.width;
  PreviewPageHeight = page.height;
  PreviewPixelsPerInch = page.pixelsPerInch;
}

TPvPrinter::TPvPrinter() { SetPreviewPage(PreviewPageForPrimaryScreen()); }

TPvPrinter::~TPvPrinter() {
  Clear();
  // Posted rather than sent, so the owner need not handle it while this printer is being
  // destroyed.
  if (PrintRequested && owner_) PostMessage(owner_, WM_STAFF_REPRINT, 1, 0);
}

void TPvPrinter::Clear() {
  // Last page first, as they were made.
  while (!pages_.empty()) pages_.pop_back();
  open_ = QImage();
  openNumber_ = 0;
  unpacked_.clear();
  bytes_ = 0;
  currentPage_ = 0;
}

// The flags are reset before NewPage, which returns 0 while ended_ is set.
void TPvPrinter::BeginDoc(MessageTarget* owner) {
  owner_ = owner;
  Clear();
  ended_ = false;
  refused_ = false;
  NewPage();
}

// A second call finds no open page and changes nothing, so Abort may follow a refusal.
void TPvPrinter::EndDoc() {
  KeepOpenPage();
  ended_ = true;
}

TPvPrinter::TKeptPage TPvPrinter::Pack(const QImage& page) {
  TKeptPage kept;
  const QImage rgb = page.format() == QImage::Format_RGB32 ? page : page.convertToFormat(QImage::Format_RGB32);
  kept.width = rgb.width();
  kept.height = rgb.height();
  const int w = kept.width, h = kept.height;
  // Black ink on white: the red channel is the whole pixel. One pass takes
  // it and sees whether any pixel has a colour.
  QByteArray grey(qsizetype(w) * h, Qt::Uninitialized);
  bool allGrey = true;
  // Stops after the first row with colour; the grey bytes are then dropped and the four-byte form
  // is used.
  for (int y = 0; y < h && allGrey; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    char* out = grey.data() + qsizetype(y) * w;
    for (int x = 0; x < w; ++x) {
      const QRgb p = row[x];
      const uint32_t r = qRed(p);
      out[x] = char(r);
      // Grey means equal channels: with red 0x80 the pixel must be 0x808080. The mask leaves out
      // the unused top byte.
      allGrey = allGrey && (p & 0xFFFFFFu) == r * 0x010101u;
    }
  }
  kept.grey = allGrey;
  if (allGrey) {
    kept.packed = qCompress(grey, 1);
  } else {
    QByteArray all(qsizetype(w) * h * 4, Qt::Uninitialized);
    for (int y = 0; y < h; ++y) std::memcpy(all.data() + qsizetype(y) * w * 4, rgb.constScanLine(y), size_t(w) * 4);
    kept.packed = qCompress(all, 1);
  }
  return kept;
}

QImage TPvPrinter::Unpack(const TKeptPage& kept) {
  const QByteArray raw = qUncompress(kept.packed);
  const int w = kept.width, h = kept.height;
  // A failed decompression gives the wrong size and ends here as a null image, which Page()
  // reports as nullptr.
  if (raw.size() != qsizetype(w) * h * (kept.grey ? 1 : 4)) return QImage();
  QImage page(w, h, QImage::Format_RGB32);
  if (page.isNull()) return page;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
    if (kept.grey) {
      const auto* in = reinterpret_cast<const uchar*>(raw.constData()) + qsizetype(y) * w;
      for (int x = 0; x < w; ++x) row[x] = qRgb(in[x], in[x], in[x]);
    } else {
      std::memcpy(row, raw.constData() + qsizetype(y) * w * 4, size_t(w) * 4);
    }
  }
  return page;
}

void TPvPrinter::KeepOpenPage() {
  if (openNumber_ < 1 || open_.isNull()) return;
  // NewPage has already added this slot, empty; page numbers start at 1.
  TKeptPage& slot = pages_[size_t(openNumber_ - 1)];
  slot = Pack(open_);
  bytes_ += slot.packed.size();
  // The page as drawn stays at hand: it is the one shown first.
  unpacked_.emplace_front(openNumber_, open_);
  if (unpacked_.size() > kUnpackedPages) unpacked_.pop_back();
  open_ = QImage();
  openNumber_ = 0;
}

int TPvPrinter::NewPage() {
  if (ended_) return 0;
  KeepOpenPage();
  const TPreviewPageSize size = PreviewPageOfSize(PreviewPageWidth, PreviewPageHeight, PreviewAspectWidth,
                                                  PreviewAspectHeight);
  const int64_t bytes = int64_t(size.width) * size.height * 4;
  const int number = PageCount() + 1;
  QImage page;
  // Room for the page as drawn, which is the most it can keep.
  if (number <= kMaxPages && bytes_ + bytes <= kMaxBytes) page = QImage(size.width, size.height, QImage::Format_RGB32);
  // Null covers three cases: too many pages, too many bytes, or a failed allocation. The previous
  // page was packed above, so it is counted in bytes_ and kept.
  if (page.isNull()) {
    refused_ = true;
    ended_ = true;
    ShowErrorBox(LoadStringById(kStrPreviewFull) + std::to_string(number) + LoadStringById(kStrPreviewFull2));
    return 0;
  }
  page.fill(Qt::white);
  // The empty slot makes PageCount() include the page being drawn.
  pages_.emplace_back();
  open_ = std::move(page);
  openNumber_ = number;
  currentPage_ = number;
  PreviewPixelsPerInch = size.pixelsPerInch;
  return number;
}

QImage* TPvPrinter::Page(int n) { return const_cast<QImage*>(static_cast<const TPvPrinter*>(this)->Page(n)); }

const QImage* TPvPrinter::Page(int n) const {
  if (n < 1 || n > PageCount()) return nullptr;
  // The open page's slot is still empty, so it must be caught before unpacking.
  if (n == openNumber_) return &open_;
  for (auto it = unpacked_.begin(); it != unpacked_.end(); ++it)
    if (it->first == n) {
      // Moving the list node keeps the image's address, so a pointer handed out earlier stays
      // good; a page is dropped once four others have been used more recently.
      unpacked_.splice(unpacked_.begin(), unpacked_, it);
      return &unpacked_.front().second;
    }
  QImage page = Unpack(pages_[size_t(n - 1)]);
  if (page.isNull()) return nullptr;
  unpacked_.emplace_front(n, std::move(page));
  if (unpacked_.size() > kUnpackedPages) unpacked_.pop_back();
  return &unpacked_.front().second;
}
