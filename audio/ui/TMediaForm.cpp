/*
 * Plays one media clip in a modal window, with an optional page and a position bar. PlayMediaClip
 * admits one clip at a time, builds the form and calls Load, which makes the player, opens the
 * file and lays out the controls; the window is run only if that succeeds. The first show
 * schedules Start, which plays the clip and starts a timer, and each Tick then updates the bar and
 * the time and may rewind. Loop choice, installed links, viewer factory and debug state are kept
 * outside the form, so they are shared by successive clips.
 */
#include "audio/ui/TMediaForm.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "audio/ClipWindowLayout.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "ui_TMediaForm.h"

bool ClipLoop = true;

namespace {
bool clipOpen = false;
bool debugMessages = false;

ClipWindowLinks& Links() {
  // Created on first use, so links can be installed at any time; until then every function in it
  // is empty and callers test before calling.
  static ClipWindowLinks links;
  return links;
}

// Ctrl + Alt + Z held: seen from the key events, as the window system keeps
// no state of a letter key to ask for.
class DebugKeys : public QObject {
public:
  bool held = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      constexpr auto kBoth = Qt::ControlModifier | Qt::AltModifier;
      // Only a press of Z can set the flag, so Z must come last. A press of Z without both
      // modifiers clears it.
      if (e->type() == QEvent::KeyPress && k->key() == Qt::Key_Z) held = (k->modifiers() & kBoth) == kBoth;
      const bool part = k->key() == Qt::Key_Z || k->key() == Qt::Key_Control || k->key() == Qt::Key_Alt;
      // A key held down can produce repeated release events; these are skipped, or the flag would
      // drop while the keys are still down.
      if (e->type() == QEvent::KeyRelease && part && !k->isAutoRepeat()) held = false;
    }
    // The event is passed on, so watching the keys does not take them from the focused widget.
    return QObject::eventFilter(o, e);
  }
};
DebugKeys* debugKeys = nullptr;

void Debug(const char* text) {
  if (debugMessages) ShowMessageOk(text);
}

ClipPageViewerFactory& PageViewerFactory() {
  static ClipPageViewerFactory factory;
  return factory;
}

// A viewer that loads no resource at all: the page's own text only.
class PlainPageViewer : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;
  // Only the page itself goes to the base class, which reads files. A picture becomes one
  // transparent pixel and other resources, such as style sheets, become empty data.
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::HtmlResource) return QTextBrowser::loadResource(type, name);
    if (type == QTextDocument::ImageResource) {
      QImage image(1, 1, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      return image;
    }
    return QByteArray("");
  }
};

QString TimeText(int64_t ms) {
  // Whole seconds, rounded down, with negative times taken as 0: 65999 ms gives 65 s and the text
  // "1:05".
  const int64_t s = std::max<int64_t>(0, ms) / 1000;
  return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}
}  // namespace

void SetClipPageViewerFactory(ClipPageViewerFactory factory) { PageViewerFactory() = std::move(factory); }
void SetClipWindowLinks(ClipWindowLinks links) { Links() = std::move(links); }

void WatchClipDebugKeys() {
  // Repeated calls do nothing, so one filter is installed at most. Without an application object
  // there is nothing to watch, and a later call can still install it.
  if (debugKeys || !qApp) return;
  debugKeys = new DebugKeys;
  // The application object owns the filter and deletes it with its other children.
  debugKeys->setParent(qApp);
  qApp->installEventFilter(debugKeys);
}

bool ClipDebugMessages() { return debugMessages; }

TMediaForm::TMediaForm(ClipRequest request, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TMediaForm>()), request_(std::move(request)) {
  ui_->setupUi(this);
  setModal(true);
  // The page's pictures and style sheets are read by a viewer that keeps
  // them inside the content set (a plain one would open any name).
  {
    // The form's own viewer serves as a template: the replacement takes its parent, name and place
    // before it is deleted, and the ui_ pointer is then redirected so that later code does not use
    // the deleted widget.
    QTextBrowser* plain = ui_->HTMLViewer1;
    QTextBrowser* viewer = PageViewerFactory() ? PageViewerFactory()(plain->parentWidget())
                                               : new PlainPageViewer(plain->parentWidget());
    viewer->setObjectName(plain->objectName());
    viewer->setGeometry(plain->geometry());
    // A click on a link does not make the viewer load another page.
    viewer->setOpenLinks(false);
    delete plain;
    ui_->HTMLViewer1 = viewer;
  }
  extension_ = ClipExtension(request_.file);
  if (LocalizeCaptions) ui_->CloseButton->setText(QString::fromStdString(LoadStringById(418)));
  if (!UserSettings.HTMLFontName.empty()) {
    QFont f(QString::fromStdString(UserSettings.HTMLFontName));
    if (UserSettings.HTMLFontSize > 0) f.setPointSize(UserSettings.HTMLFontSize);
    ui_->HTMLViewer1->setFont(f);
  }
  // Set before the connection, so showing the stored choice does not write it back.
  ui_->LoopButton->setChecked(ClipLoop);
  connect(ui_->LoopButton, &QToolButton::toggled, this, [](bool on) { ClipLoop = on; });
  connect(ui_->PlayButton, &QToolButton::clicked, this, [this] {
    if (player_) player_->Play();
  });
  connect(ui_->PauseButton, &QToolButton::clicked, this, [this] {
    if (player_) player_->Stop();
  });
  connect(ui_->CloseButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  // Qt emits actionTriggered before the bar's value changes, so the seek waits for the event loop,
  // where value() gives the new position.
  connect(ui_->ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
    // Not while dragging the thumb: only a finished move seeks.
    if (action != QAbstractSlider::SliderMove) QTimer::singleShot(0, this, [this] { ScrollTo(ui_->ScrollBar1->value()); });
  });
  connect(ui_->ScrollBar1, &QScrollBar::sliderReleased, this, [this] { ScrollTo(ui_->ScrollBar1->value()); });
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TMediaForm::~TMediaForm() {
  if (player_) player_->Stop();
}

int64_t TMediaForm::LengthMs() const { return player_ ? player_->LengthMs() : 0; }

bool TMediaForm::Load() {
  // Comes back null when no player exists for the extension; the other methods test player_ before
  // using it.
  player_ = MakeClipPlayer(extension_);
  const std::string name = std::filesystem::path(request_.file).filename().string();
  if (!player_) {
    ShowErrorText(LoadStringById(kStrClipCannotPlay) + " " + name);
    return false;
  }
  if (!player_->Open(request_.file)) {
    // The error text is copied while the player still exists, as the reset below destroys it.
    const std::string why = player_->LastError();
    ShowErrorText(LoadStringById(kStrClipCannotPlay) + " " + name + (why.empty() ? "" : "\n\n" + why));
    player_.reset();
    return false;
  }
  QWidget* picture = IsVideoClip(extension_) ? player_->VideoWidget(ui_->Panel1) : nullptr;
  // A video clip whose player reports no width or height is laid out like a sound clip, with the
  // picture panel hidden.
  video_ = picture && player_->VideoWidth() > 0 && player_->VideoHeight() > 0;

  ClipLayoutInput in;
  in.video = video_;
  in.videoWidth = player_->VideoWidth();
  in.videoHeight = player_->VideoHeight();
  const bool page = !request_.htmlFile.empty();
  if (page) {
    // A missing or negative page size becomes 1, so the layout gets a positive size.
    in.htmlWidth = std::max(1, request_.htmlWidth);
    in.htmlHeight = std::max(1, request_.htmlHeight);
  }
  in.wavAnchored = extension_ == ".WAV";
  in.border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  in.caption = 0;  // the window system adds its own caption around the client area
  // The height of the control strip is taken from the form: the bottom edge of the position bar
  // plus a margin of 4.
  in.controls = ui_->ScrollBar1->geometry().bottom() + 4;
  in.closeHeight = ui_->CloseButton->height();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    in.screenWidth = s->availableGeometry().width();
    in.screenHeight = s->availableGeometry().height();
  }
  // The layout counts a frame of `border` round the client; the window has
  // none of its own, so its bottom stands that much lower in the layout.
  in.anchorBottom = (Links().anchorBottom ? Links().anchorBottom() : in.screenHeight) + 2 * in.border;
  const ClipLayout l = LayOutClipWindow(in);
  const int top = l.controlsTop;
  ui_->PlayButton->move(4, top + 4);
  ui_->PauseButton->move(34, top + 4);
  ui_->LoopButton->move(64, top + 4);
  ui_->TimeLabel->move(96, top + 4);
  ui_->ScrollBar1->setGeometry(4, top + 28, l.window.width - 2 * in.border - 8, 16);
  ui_->Panel1->setGeometry(l.panel.x, l.panel.y, l.panel.width, l.panel.height);
  ui_->Panel1->setVisible(video_);
  if (picture) picture->setGeometry(0, 0, l.panel.width, l.panel.height);
  ui_->HTMLViewer1->setVisible(page);
  if (page) {
    ui_->HTMLViewer1->setGeometry(l.html.x, l.html.y, l.html.width, l.html.height);
    ui_->HTMLViewer1->setSource(QUrl::fromLocalFile(QString::fromStdString(request_.htmlFile)));
  }
  ui_->CloseButton->setVisible(l.closeVisible);
  ui_->CloseButton->move((l.window.width - 2 * in.border - ui_->CloseButton->width()) / 2, l.closeTop);
  // The layout's sizes include its frame on both sides, while setFixedSize takes the client area:
  // with a border of 1, a layout width of 322 gives a client 320 wide.
  setFixedSize(l.window.width - 2 * in.border, l.window.height - 2 * in.border);
  move(l.window.x, l.window.y);
  // A sound clip alone on the strip is a black bar.
  if (in.wavAnchored && !page && !video_) {
    // Takes off the frame allowance added for the layout, leaving the real screen y: 1040 with a
    // border of 1 went in as 1042 and is 1040 again. A value of 0 or more also tells showEvent to
    // correct the position.
    anchorBottom_ = in.anchorBottom - 2 * in.border;
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setAutoFillBackground(true);
  }
  std::string caption = request_.caption.empty() ? name : request_.caption;
  // The name is added only to a caption that was given; without one the caption already is the
  // file name.
  if (!request_.caption.empty() && Links().showFileNames && Links().showFileNames()) caption += " " + name;
  setWindowTitle(QString::fromStdString(caption));
  ui_->TimeLabel->setText("0:00 / " + TimeText(LengthMs()));
  return true;
}

void TMediaForm::showEvent(QShowEvent* event) {
  TXQForm::showEvent(event);
  // A window can be shown more than once; the flag keeps later shows from starting the clip again.
  if (!started_) {
    started_ = true;
    // The window manager's frame is known a moment after the window is up
    // (its extents come as it is framed): the frame's bottom, title bar and
    // all, then goes onto the strip.
    if (anchorBottom_ >= 0)
      QTimer::singleShot(150, this, [this] {
        // A frame at y 900 with height 150 ends at 1050; for a strip at 1040, dy is -10 and the
        // window moves up by 10. Nothing moves while the frame is no taller than the client, as
        // the title bar is then not known, and y is kept from going above the screen.
        const QRect f = frameGeometry();
        const int dy = anchorBottom_ - (f.y() + f.height());
        if (dy != 0 && f.height() > height()) move(x(), std::max(0, y() + dy));
      });
    // Waits for the event loop, so playing begins after this show event has been handled.
    QTimer::singleShot(0, this, [this] { Start(); });
  }
}

void TMediaForm::Start() {
  Debug("Finishing Init");
  if (!player_) return;
  Debug("About to Play");
  player_->Play();
  timer_->start();
}

void TMediaForm::Tick() {
  if (!player_) return;
  // A clip that has reached its end still counts as active here, so the rule can ask for a rewind
  // after the player has stopped.
  const ClipTick t = ClipTimerTick(player_->Playing() || player_->EndReached(), ClipLoop, player_->PositionMs(),
                                   player_->LengthMs(), player_->EndReached());
  // Keeps ScrollTo from treating the timer's own movement of the bar as a seek.
  updating_ = true;
  // A negative percentage means the bar stays where it is.
  if (t.scrollPercent >= 0) ui_->ScrollBar1->setValue(t.scrollPercent);
  updating_ = false;
  if (t.rewindAndPlay) {
    player_->SetPositionMs(0);
    player_->Play();
  }
  // Read after a possible rewind, so a looped clip shows its new position.
  ui_->TimeLabel->setText(TimeText(player_->PositionMs()) + " / " + TimeText(player_->LengthMs()));
}

void TMediaForm::ScrollTo(int percent) {
  // Moving the bar while the clip is not playing does not seek; the player keeps its position.
  if (updating_ || !player_ || !player_->Playing()) return;
  player_->Stop();
  player_->SetPositionMs(ClipScrollTarget(player_->LengthMs(), percent));
  player_->Play();
}

bool MediaClipOpen() { return clipOpen; }

void PlayMediaClip(const ClipRequest& request) {
  // The modal window runs its own event loop, so another request can arrive while a clip is open;
  // it is dropped.
  if (clipOpen) return;
  // Tested before clipOpen is set, so this early return does not block later clips.
  if (!QFileInfo::exists(QString::fromStdString(request.file))) {
    ShowErrorText(LoadStringById(1));
    return;
  }
  clipOpen = true;
  // The key state is copied once for this clip, as the message boxes that follow need the keys
  // released.
  debugMessages = debugKeys && debugKeys->held;
  if (debugMessages) {
    ShowMessageOk("Ctrl - Alt - Z pressed. Debug messages enabled for media window.");
    Debug("Running 98SE or higher");  // every system this program runs on
    Debug("About to create");
  }
  {
    // The inner block destroys the form, which stops the player, before clipOpen is cleared and
    // another clip may open.
    TMediaForm form(request, ApplicationMainForm());
    Debug("Create done");
    if (form.Load()) {
      Debug("Init successful");
      form.exec();
    } else {
      Debug("Init was NOT successful!");
    }
  }
  debugMessages = false;
  clipOpen = false;
}
