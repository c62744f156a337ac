#include "mainwindow/ui/TKeyfolioPages.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TPageDisplay.h"
#include "platform/archive/MemoryZipObj.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/Transport.h"

namespace {

// Follows the position for the page area; reloads the song's page archive
// when the current song changed, lays the page out again on resizes.
class PagesFollower : public QObject, public PumpListener {
public:
  explicit PagesFollower(TKeyfolio& window) : window_(window) {
    area_ = new QWidget;
    area_->setObjectName("PageArea");
    area_->setMinimumSize(320, 200);
    if (auto* panes = window.findChild<QSplitter*>()) {
      panes->insertWidget(0, area_);
      panes->setStretchFactor(0, 4);
    }
    display_ = std::make_unique<TPageDisplay>(area_);
    area_->installEventFilter(this);
    MainPump().AddListener(this);
  }
  ~PagesFollower() override { MainPump().RemoveListener(this); }

  void FollowPosition(bool enginePlaying) override {
    if (CurrentSong != song_) SongChanged();
    FollowInputs in;
    in.samplePosition = AudioSamplePosition;
    in.songPlaying = SongPlaying != 0;
    in.enginePlays = enginePlaying;
    in.loopEnabled = LoopEnabled != 0;
    in.scrollAhead = UserSettings.ScrollAheadNotation != 0;
    in.archiveLoaded = archive_.IsOpen();
    display_->Follow(in);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == area_ && e->type() == QEvent::Resize) Relayout();
    return false;
  }

private:
  void Relayout() {
    PageDisplayGeometry g;
    g.clientWidth = area_->width();
    g.clientHeight = area_->height();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      g.screenWidth = s->geometry().width();
      g.screenHeight = s->geometry().height();
    }
    g.expanded = Options.ExpandNotationBitmaps != 0;
    display_->Relayout(g);
  }

  void SongChanged() {
    song_ = CurrentSong;
    archive_.Close();
    const std::string path = song_ > 0 ? window_.SongFile(song_, "B.ZIP") : std::string();
    const bool pages = !path.empty() && archive_.LoadIntoMemory(path) > 0;
    display_->SongLoaded(pages ? &archive_ : nullptr, SongFilePrefix, song_);
    display_->View()->SetDeveloperMode(DeveloperMode);
    display_->View()->SetShowErrorMessages(ShowErrorMessages);
    Relayout();
  }

  TKeyfolio& window_;
  QWidget* area_ = nullptr;
  std::unique_ptr<TPageDisplay> display_;
  MemoryZipObj archive_;
  int song_ = -2;
};

}  // namespace

void InstallPageDisplay() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    // Lives as long as the window; the window's children are its widgets.
    auto* follower = new PagesFollower(window);
    follower->setParent(&window);
  });
}
