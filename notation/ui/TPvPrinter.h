// The preview printer: a print job's pages kept as images for the preview
// window instead of going to a printer.
//
// The notation window draws each page through TNotationPagePainter onto
// CurrentPage(), exactly as it draws a printer's page. Pages are white RGB32
// images whatever the desktop's palette. Once the next page begins (or the
// job ends) a page is kept compressed, as grey levels when it has no colour,
// and Page() unpacks it again on demand (the last few stay unpacked): a
// notation page keeps some tens of kilobytes instead of its 1.5 MB, so the
// longest job fits in bounded memory. A job holds at most kMaxPages pages and
// at most kMaxBytes of kept pages: the page past either bound is refused
// with a message and the job ends there (the pages before it stay).
//
// Window thread only.
#pragma once
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class MessageTarget;

// To the notation window: wParam 0 renders the preview job again at the
// preview's page size, 1 prints it again on the printer.
inline constexpr uint32_t WM_STAFF_REPRINT = 3024;

// The page proportions (width : height) and the page size the next job
// renders at, with its pixels per inch. Globals of the preview: every job
// and every preview window share them, as the notation window's settings do.
extern int32_t PreviewAspectWidth, PreviewAspectHeight;  // 600, 800
extern int32_t PreviewPageWidth, PreviewPageHeight;      // 600, 800
extern int32_t PreviewPixelsPerInch;                     // 70
void ResetPreviewGlobals();

struct TPreviewPageSize {
  int32_t width = 0, height = 0;
  int32_t pixelsPerInch = 1;
};

// The largest page kept: an entered 5000 x 5000 is scaled down to it (its
// proportions kept) rather than taking 100 MB.
inline constexpr int64_t kMaxPreviewPagePixels = 12'000'000;

// The page that fills a screen's height: screen height less two window
// frames, the caption, the tool panel (33), a margin (30) and the task bar;
// the width from the aspect (integer division); pixels per inch the height
// over 11.5 inches, rounded. Never below 1 x 1.
TPreviewPageSize PreviewPageForScreen(int screenHeight, int frameHeight, int captionHeight, int taskBarHeight,
                                      int aspectWidth = 600, int aspectHeight = 800);
// An asked-for page size made safe: each side 1..5000, the area at most
// kMaxPreviewPagePixels, pixels per inch from the height or, on a page
// narrower than its aspect, from the width (so that the margins and the
// clef always leave a note area).
TPreviewPageSize PreviewPageOfSize(int width, int height, int aspectWidth = 600, int aspectHeight = 800);
// The page for this machine's primary screen (frame 4, caption 19, the task
// bar from the screen's available area).
TPreviewPageSize PreviewPageForPrimaryScreen();
// Sets PreviewPageWidth, PreviewPageHeight and PreviewPixelsPerInch.
void SetPreviewPage(const TPreviewPageSize& page);

class TPvPrinter {
public:
  static constexpr int kMaxPages = 3001;
  static constexpr int64_t kMaxBytes = int64_t(256) << 20;
  // Pages kept unpacked besides the one being drawn.
  static constexpr size_t kUnpackedPages = 4;

  // The page size from the primary screen (into the globals).
  TPvPrinter();
  // Posts WM_STAFF_REPRINT (wParam 1) to the owner when Print was asked for.
  ~TPvPrinter();
  TPvPrinter(const TPvPrinter&) = delete;
  TPvPrinter& operator=(const TPvPrinter&) = delete;

  // Frees the last job's pages and starts a new one with its first page.
  void BeginDoc(MessageTarget* owner);
  // A new white page of the current page size; its number, or 0 when the
  // job has ended or the page was refused (bounds, no memory: message shown,
  // the job ends).
  int NewPage();
  void EndDoc();
  void Abort() { EndDoc(); }
  bool Printing() const { return !ended_; }
  bool Refused() const { return refused_; }

  int PageCount() const { return int(pages_.size()); }
  // Page 1..PageCount(), else nullptr. The pointer stays good until a few
  // other pages were asked for (copy the image to keep it longer: copies
  // share its pixels).
  QImage* Page(int n);
  const QImage* Page(int n) const;
  // The bytes the kept pages take (compressed), and the page being drawn.
  int64_t KeptBytes() const { return bytes_; }
  QImage* CurrentPage() { return Page(currentPage_); }
  int CurrentPageNumber() const { return currentPage_; }
  int PageWidth() const { return PreviewPageWidth; }
  int PageHeight() const { return PreviewPageHeight; }
  int PixelsPerInch() const { return PreviewPixelsPerInch; }
  // Frees every page (nothing refers to them afterwards).
  void Clear();

  MessageTarget* Owner() const { return owner_; }
  void SetOwner(MessageTarget* owner) { owner_ = owner; }
  std::string Title;
  bool PrintRequested = false;

private:
  struct TKeptPage {
    QByteArray packed;  // zlib, rows without padding
    int width = 0, height = 0;
    bool grey = false;  // one byte a pixel, else four
  };
  static TKeptPage Pack(const QImage& page);
  static QImage Unpack(const TKeptPage& page);
  // Packs the page being drawn into its slot.
  void KeepOpenPage();

  std::vector<TKeptPage> pages_;
  QImage open_;  // the page being drawn
  int openNumber_ = 0;
  mutable std::list<std::pair<int, QImage>> unpacked_;  // most recent first
  int64_t bytes_ = 0;
  int currentPage_ = 0;
  bool ended_ = false;
  bool refused_ = false;
  MessageTarget* owner_ = nullptr;
};
