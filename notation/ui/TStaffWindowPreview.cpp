// The notation window's print preview: the job drawn into the preview
// printer at the preview's page size and shown in the preview window.
#include "notation/ui/TStaffWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/TPPreviewFrm.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindowParts.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

using namespace staff_window;

bool TStaffWindow::RenderPreview() {
  if (!preview_) return false;
  // The page as the preview printer will make it (clamped), and its inches.
  SetPreviewPage(PreviewPageOfSize(PreviewPageWidth, PreviewPageHeight, PreviewAspectWidth, PreviewAspectHeight));
  TNotationPagePainter painter;
  const TNotationPagePainter::TPrepared prepared = painter.Prepare(
      PageJob(printOptions_), QSize(PreviewPageWidth, PreviewPageHeight), PreviewPixelsPerInch, host_.fonts);
  if (prepared == TNotationPagePainter::TPrepared::EmptyTrack) ShowErrorBox(LoadStringById(kStrEmptyTrack));
  if (prepared == TNotationPagePainter::TPrepared::NothingToPrint) ShowErrorBox(LoadStringById(kStrNothingToPrint));
  if (prepared != TNotationPagePainter::TPrepared::Ok) {
    preview_->Clear();
    return false;
  }
  preview_->BeginDoc(this);
  for (int n = 1; n <= painter.PageCount(); ++n) {
    if (n > 1 && !preview_->NewPage()) break;
    QPainter p(preview_->CurrentPage());
    painter.PaintPage(p, n);
  }
  preview_->EndDoc();
  return preview_->PageCount() > 0;
}

bool TStaffWindow::PrintToPreview(const TPrintOptions& options) {
  if (!setUp_ || preview_) return false;
  if (Playing()) {
    ShowErrorBox(LoadStringById(kStrPlaying));
    return false;
  }
  printOptions_ = options;
  preview_ = std::make_unique<TPvPrinter>();
  preview_->Title = LoadStringById(kStrNotation);
  if (!RenderPreview()) {
    preview_.reset();
    return false;
  }
  {
    TPPreviewFrm frame(*preview_, this, hooks_.songPath ? hooks_.songPath() : std::string(), this);
    frame.setWindowFlag(Qt::Window);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    frame.setGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 800, 600));
    // Maximised, a window manager fits it with its title bar into the usable
    // screen; without one it has that screen whole.
    frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
    frame.exec();
  }
  // Freeing the printer asks for the print when Print was chosen there.
  preview_.reset();
  PostMessage(this, kMsgStaffRefresh);
  return true;
}

