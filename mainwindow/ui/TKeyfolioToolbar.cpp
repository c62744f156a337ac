#include "mainwindow/ui/TKeyfolioToolbar.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "shared/ContentPath.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "mainwindow/ui/TopAreaLayout.h"

void TKeyfolio::BuildTopArea(QWidget* central, QVBoxLayout* column) {
  auto* top = new QWidget(central);
  top->setObjectName("TopArea");
  auto* flow = new TopAreaLayout(top);

  auto* bar = new TNewToolBar(&toolbarTable_, top);
  SetNewToolBar(bar);
  // The handlers that exist from the start; the transport, selection and
  // options parts replace them with theirs (a later Set wins).
  toolbarTable_.Set(ToolbarRole::Play, [this](bool) { PlayButtonClick(); });
  toolbarTable_.Set(ToolbarRole::Stop, [this](bool) { StopButtonClick(); });
  toolbarTable_.Set(ToolbarRole::AllSongs, [this](bool) { AllSongsButtonClick(); });

  auto* songs = new QWidget(top);
  songs->setObjectName("SongBoxes");
  auto* songRow = new QHBoxLayout(songs);
  songRow->setContentsMargins(0, 0, 0, 0);
  songRow->addWidget(listsCombo_);
  songRow->addWidget(songCombo_, 1);
  songRow->addWidget(playTypeCombo_);

  // The row the playback boxes are added to (ControlRow()).
  toolBar_ = new QWidget(top);
  toolBar_->setObjectName("ToolBar");
  controlRow_ = new QHBoxLayout(toolBar_);
  controlRow_->setContentsMargins(0, 0, 0, 0);
  controlRow_->addWidget(tempoLabel_);

  auto* times = new QWidget(top);
  times->setObjectName("TimelineRow");
  auto* timeRow = new QHBoxLayout(times);
  timeRow->setContentsMargins(0, 0, 0, 0);
  // The timeline and the keyboard strip take turns in one place of the
  // timeline's size: the rows and the page area stay put when they swap.
  timelinePlace_ = new QWidget(times);
  timelinePlace_->setObjectName("TimelinePlace");
  auto* place = new QGridLayout(timelinePlace_);
  place->setContentsMargins(0, 0, 0, 0);
  timeline_ = new TTimelinePanel(timelinePlace_);
  timeline_->setObjectName("Timeline");
  timeline_->setFixedSize(timeline_->sizeHint());
  // At least the timeline's width; the keyboard strip that takes turns with
  // it may ask for more (up to the screen's width), the window may give less.
  timelinePlace_->setMinimumSize(timeline_->size());
  timelinePlace_->setFixedHeight(timeline_->height());
  timelinePlace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  place->addWidget(timeline_, 0, 0, Qt::AlignCenter);
  positionLabel_->setMinimumWidth(positionLabel_->fontMetrics().horizontalAdvance("00:00 / 00:00") + 4);
  timeRow->addWidget(timelinePlace_);
  timeRow->addWidget(positionLabel_);

  topFlow_ = flow;
  flow->AddBlock(bar, 1);
  flow->AddBlock(times, 0);
  flow->AddBlock(songs, 1);
  flow->AddBlock(toolBar_, 0);
  column->addWidget(top);
}

void TKeyfolio::PutInTimelinePlace(QWidget* widget) {
  if (auto* place = timelinePlace_ ? qobject_cast<QGridLayout*>(timelinePlace_->layout()) : nullptr)
    place->addWidget(widget, 0, 0, Qt::AlignVCenter);  // as wide as the place lets it be
}

void TKeyfolio::AddToolBarBottomRow(QWidget* widget, bool stretch) {
  if (topFlow_) topFlow_->AddBlock(widget, stretch ? 1 : 0, true);
}

bool TKeyfolio::PlayPressed() const {
  QAction* play = newToolBar_ ? newToolBar_->Action(ToolbarRole::Play) : nullptr;
  return play ? play->isChecked() : playPressed_;
}

void TKeyfolio::SetPlayPressed(bool pressed) {
  playPressed_ = pressed;
  if (QAction* play = newToolBar_ ? newToolBar_->Action(ToolbarRole::Play) : nullptr) {
    const QSignalBlocker quiet(play);
    play->setChecked(pressed);
  }
}

namespace {
// Back or forward through the pages the contents pane showed.
void StepContentsPage(TKeyfolio& window, bool previous) {
  PageHistoryTarget target;
  const auto folderOf = [](const std::string& name) { return GetDataFileFolder(name); };
  if (!StepPageHistory(window.PageHistory(), previous, folderOf, &target)) return;
  QTextBrowser* pane = window.ContentsPane();
  if (pane == nullptr) return;
  const auto file = FindContentFile(target.folder, target.path.substr(target.folder.size()));
  if (!file) return;
  pane->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
}
}  // namespace

void InstallToolbar() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    if (TNewToolBar* bar = window.NewToolBar()) bar->ApplyPlacements(ControlPlacements);
    for (const bool previous : {true, false}) {
      const ToolbarRole role = previous ? ToolbarRole::PrevPage : ToolbarRole::NextPage;
      if (!window.ToolbarTable().Has(role))
        window.ToolbarTable().Set(role, [&window, previous](bool) { StepContentsPage(window, previous); });
    }
    // Screens of 800 and more: the window fills the screen (FillScreen).
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->geometry().width() >= 800) {
      window.setGeometry(screen->availableGeometry());
      window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
  });
}
