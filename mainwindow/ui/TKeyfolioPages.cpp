#include "mainwindow/ui/TKeyfolioPages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QVideoWidget>
#include <algorithm>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioTimeline.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TPageDisplay.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/media/MediaPlayer.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/Transport.h"

namespace {

int32_t BarStartToTick(int64_t samples) { return SamplePositionToTick(samples, false); }

// The frame rings around the page.
constexpr int kFrameRings = 5;

// The page area of the main window: shows the loaded song's pages from the
// window's archive, follows the position, runs bar clicks as jumps, places
// a video song's picture by video mode, lays out again on resizes.
class PagesFollower : public QObject, public PumpListener {
public:
  PagesFollower(TKeyfolio& window, SongMedia& songs) : window_(window), songs_(songs) {
    area_ = new QWidget;
    area_->setObjectName("PageArea");
    area_->setMinimumSize(320, 200);
    if (QSplitter* panes = window.PaneSplitter()) {
      panes->insertWidget(0, area_);
      panes->setStretchFactor(0, 4);
      panes->setChildrenCollapsible(false);
    }
    display_ = std::make_unique<TPageDisplay>(area_);
    PageViewHooks hooks;
    hooks.setNextBarTick = [](int32_t tick) {
      if (TimeVars) TimeVars->NextBarTick = tick;
    };
    hooks.barClicked = [this](int bar) { BarClicked(bar); };
    hooks.barDoubleClicked = [this] { BarDoubleClicked(); };
    hooks.songPlaying = [] { return SongPlaying != 0; };
    // The page follower reaching a section's first bar: the section box
    // follows the position (and the contents pane the section) as the
    // position update does, in one place.
    TKeyfolio* w = &window;
    const auto followSection = [w] {
      if (TTransportControls* controls = w->TransportControls()) controls->FollowSection();
    };
    hooks.selectSection = [followSection](int) { followSection(); };
    hooks.resyncSectionBox = followSection;
    display_->SetHooks(std::move(hooks));
    window.SetPageView(display_->View(), display_->ScrollBar());
    window.SetPageArea(area_);
    area_->installEventFilter(this);
    window.AddSongShownListener([this] { SongShown(); });
    window.AddBarsChangedListener([this] {
      display_->BarsChanged();
      display_->Follow(Inputs(Switches && Switches->Playing));
    });
    window_.Pump().AddListener(this);
  }
  ~PagesFollower() override {
    window_.Pump().RemoveListener(this);
    TransportHooks hooks = GetTransportHooks();
    hooks.redrawPageAhead = {};
    SetTransportHooks(std::move(hooks));
    window_.SetPageView(nullptr, nullptr);
    window_.SetPageArea(nullptr);
    // The view stays with the window's widgets (a video picture may sit in
    // it): it calls back into this part no more.
    display_->View()->SetHooks({});
  }

  // The pump's hooks are in place once start-up has finished: the
  // look-ahead's redraw joins them.
  void FinishInit() {
    TransportHooks hooks = GetTransportHooks();
    hooks.redrawPageAhead = [this] { DrawNotationPage(); };
    SetTransportHooks(std::move(hooks));
  }

  TPageDisplay& Display() { return *display_; }

  void FollowPosition(bool enginePlaying) override {
    if (CurrentSong != song_) SongShown();
    // Each playback start reports a bad page once.
    const bool playing = SongPlaying != 0;
    if (playing && !wasPlaying_) display_->View()->ResetPageErrorReport();
    wasPlaying_ = playing;
    display_->View()->SetButtonHost(window_.ButtonHost());
    display_->Follow(Inputs(enginePlaying));
  }

  // After a stop: the page as it stands, without the look-ahead half.
  void DrawNotationPage() { display_->View()->DrawNotationPage(); }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == area_ && e->type() == QEvent::Resize) Relayout();
    return false;
  }

private:
  FollowInputs Inputs(bool enginePlaying) const {
    FollowInputs in;
    in.samplePosition = AudioSamplePosition;
    in.songPlaying = SongPlaying != 0;
    in.enginePlays = enginePlaying;
    in.loopEnabled = LoopEnabled != 0;
    in.loopType = LoopType();
    in.loopEndSample = LoopEndTick > 0 ? TickToSamplePosition(LoopEndTick) : -1;
    in.scrollAhead = UserSettings.ScrollAheadNotation != 0;
    in.archiveLoaded = Archive() != nullptr;
    in.videoTakesPageArea = display_->VideoTakesPageArea();
    in.nextBarTick = TimeVars ? int32_t(TimeVars->NextBarTick) : -1;
    in.songEndTick = TimeVars ? int32_t(TimeVars->SongEnd) : 0;
    in.sampleToTick = &BarStartToTick;
    if (QComboBox* sections = window_.TransportControls() ? window_.TransportControls()->SectionBox() : nullptr) {
      in.sectionBoxFocused = sections->hasFocus();
      in.sectionBoxDropped = sections->view() && sections->view()->isVisible();
    }
    in.scrollBarBusy = display_->ScrollBar()->hasFocus() || display_->ScrollBar()->isSliderDown();
    return in;
  }

  // The loop-type box's choice (0 "Screen", 1 "Section", 2 the marks, 3 the
  // song, 4.. bar loops); the marks while the box is not there.
  int LoopType() const {
    QComboBox* box = window_.TransportControls() ? window_.TransportControls()->LoopTypeBox() : nullptr;
    return box && box->currentIndex() >= 0 ? box->currentIndex() : kLoopPoints;
  }

  MemoryZipObj* Archive() const {
    MemoryZipObj* archive = songs_.PageArchive();
    return archive && archive->IsOpen() && !songs_.RoadState().noPageBitmaps ? archive : nullptr;
  }

  void Relayout() {
    PageDisplayGeometry g;
    g.clientWidth = area_->width();
    g.clientHeight = area_->height();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      g.screenWidth = s->geometry().width();
      g.screenHeight = s->geometry().height();
    }
    g.viewMode = ViewModeOf(window_) == 1 ? 1 : 0;
    MediaPlayer* media = songs_.Media();
    g.videoSong = LoadedSongIsVideo && media && media->HasFile();
    if (g.videoSong) {
      display_->SetVideoWidget(media->VideoWidget(display_->VideoPanel()));
      g.videoMode = UserSettings.CurrentVideoMode;
      g.videoWidth = media->VideoWidth() > 0 ? media->VideoWidth() : 320;
      g.videoHeight = media->VideoHeight() > 0 ? media->VideoHeight() : 240;
      if (song_ >= 0 && size_t(song_) < VideoOffsetTable.size()) g.videoOffset = VideoOffsetTable[size_t(song_)];
      const int screenClass = g.screenHeight >= 768 ? 2 : g.screenHeight >= 600 ? 1 : 0;
      g.stripHeight = VideoStripHeight[size_t(screenClass)];
    }
    // A page that does not fit its area at its own size (below a video
    // strip) is shrunk to fit rather than cut.
    const bool fits = g.clientWidth >= NotationBitmapWidth + g.scrollBarWidth + 8 + 2 * kFrameRings &&
                      g.clientHeight - VideoStripOf(g) >= NotationBitmapHeight + 2 * kFrameRings;
    g.expanded = Options.ExpandNotationBitmaps != 0 || !fits;
    // Room for the frame rings beside a page that fills the width.
    if (g.expanded) g.clientWidth -= 2 * kFrameRings;
    display_->Relayout(g);
  }

  void SongShown() {
    song_ = CurrentSong;
    display_->SongLoaded(Archive(), SongFilePrefix, song_);
    display_->View()->SetDeveloperMode(DeveloperMode);
    display_->View()->SetShowErrorMessages(ShowErrorMessages);
    display_->View()->SetButtonHost(window_.ButtonHost());
    Relayout();
    // The song's first page shows at once, not at the first play.
    display_->Follow(Inputs(Switches && Switches->Playing));
  }

  // A bar of the page clicked: a jump there, as every move does.
  void BarClicked(int bar) {
    if (bar < 1 || bar > int(BarArray.size())) return;
    MainTransportHost& host = window_.Transport().host;
    const bool wasPlaying = host.SongPlaying();
    if (wasPlaying) host.StopCurrentSong();
    MoveSongPositionToSample(BarArray[size_t(bar - 1)].SamplePosition);
    display_->Follow(Inputs(false));
    if (!wasPlaying) return;
    if (LoopEnabled && LoopType() >= kFirstBarLoop && TimeVars) {
      // The bar loop starts afresh at the clicked bar and keeps its length.
      TimeVars->PlayPosition = TimeVars->PlayPosition + 1;
      Loop.rememberedEndTick -= 1;
      host.RecomputeLoopPoints(false);
      Loop.rememberedStartTick = LoopStartTick;
      Loop.rememberedEndTick = LoopEndTick;
      TimeVars->PlayPosition = TimeVars->PlayPosition - 1;
      host.PlayCurrentSong(true, false);
    } else {
      host.PlayCurrentSong(true, true);
    }
  }

  // The double click after a bar click while stopped: play from there.
  void BarDoubleClicked() {
    MainTransportHost& host = window_.Transport().host;
    if (host.SongPlaying()) return;
    if (LoopEnabled && LoopType() >= kFirstBarLoop && TimeVars) {
      Loop.rememberedEndTick -= 1;
      host.RecomputeLoopPoints(false);
      if (TimeVars->PlayPosition < LoopStartTick || TimeVars->PlayPosition > LoopEndTick)
        MoveSongPositionToSample(TickToSamplePosition(LoopStartTick));
    }
    host.PlayCurrentSong(true, true);
  }

  TKeyfolio& window_;
  SongMedia& songs_;
  QWidget* area_ = nullptr;
  std::unique_ptr<TPageDisplay> display_;
  int song_ = -2;
  bool wasPlaying_ = false;
};

}  // namespace

void InstallPageDisplay() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    auto pages = std::make_unique<PagesFollower>(window, window.Songs());
    PagesFollower* p = pages.get();
    window.AdoptPart(std::move(pages), [p] { p->FinishInit(); });
  });
}
