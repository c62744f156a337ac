// The 10 ms event pump, the transport's hooks, and the tempo and position
// updates.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include "mainwindow/EventPump.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/EngineWake.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/ui/Pump.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "song/ui/TEventList.h"

namespace {
// The event list follows the play position while it is open.
class EventListFollower : public PumpListener {
public:
  void FollowPosition(bool) override {
    if (EventListOpen && EventListWindow()) EventListWindow()->FollowPlayPosition();
  }
};
}  // namespace

void TKeyfolio::InstallPumpAndHooks() {
  static EventListFollower eventList;
  pump_.AddListener(&eventList);
  TransportHooks hooks;
  hooks.post = [this](uint32_t msg, uintptr_t w, intptr_t l) { PostMessage(this, msg, w, l); };
  hooks.pump = [] { WaitMsPumping(1); };
  hooks.startMedia = [this] { songs_.StartMedia(); };
  hooks.stopMedia = [this] { songs_.StopMedia(); };
  hooks.stopWaveInput = [] {};  // the program opens no wave input
  hooks.busyCursor = [](bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  SetTransportHooks(std::move(hooks));
  // The audio thread posts each played wave buffer back to the window; the
  // window clears the poster (after closing the wave) before it goes.
  SetWaveOutPoster([this](uintptr_t device, intptr_t id) { PostMessage(this, MM_WOM_DONE, device, id); });
  SetSongPostHook([this](uint32_t msg, uintptr_t w, intptr_t l) { PostMessage(this, msg, w, l); });

  PumpHost host;
  host.post = [this](uint32_t msg, uintptr_t w, intptr_t l) { PostMessage(this, msg, w, l); };
  host.send = [this](uint32_t msg, uintptr_t w, intptr_t l) { return SendMessage(this, msg, w, l); };
  host.windowActive = [] { return QApplication::activeWindow() != nullptr; };
  host.songEndedInPlayAll = [this] { SongEndedInPlayAll(); };
  host.updateCaption = [this] { UpdateCaption(); };
  host.syncMidiToMedia = [] { SyncMidiToMedia(); };
  pump_.SetHost(std::move(host));

  pumpTimer_ = new QTimer(this);
  pumpTimer_->setTimerType(Qt::PreciseTimer);
  pumpTimer_->setInterval(10);
  connect(pumpTimer_, &QTimer::timeout, this, [this] { PumpTick(); });
  pumpTimer_->start();
}

void TKeyfolio::PumpTick() {
  pump_.TimerTick();
  if (!pumpTimer_) return;
  // Stopped, every ring entry the engine writes wakes the pump at once (and
  // is taken whatever its due time), so the timer is only a safety net:
  // every five seconds, ten times a second where there is no wake-up. Each
  // wake-up of an idle program costs the machine a little.
  const bool busy = (Switches && Switches->Playing) || SongPlaying || SongLoading || pump_.HasDeferred();
  const bool woken = engineWake_ && engineWake_->Valid();
  const int interval = busy ? 10 : woken ? 5000 : 100;
  if (pumpTimer_->interval() != interval) pumpTimer_->setInterval(interval);
}

void TKeyfolio::WMShowTempo(intptr_t lParam) {
  if (tempoDisplay_) tempoDisplay_(TempoBoxValue(lParam));
  else tempoLabel_->setText(QString::number(TempoBoxValue(lParam)) + " bpm");
  // The song's end stops playback: the Play button follows.
  if (!SongPlaying && PlayPressed() && !songs_.RoadState().userStopped) SongStoppedByItself();
}

void TKeyfolio::SongStoppedByItself() {
  SetPlayPressed(false);
  if (automation_.quitAtSongEnd && !PlayAllMode) {
    LogEvent("end " + std::to_string(CurrentSong));
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

void TKeyfolio::WMPositionChanged(intptr_t lParam) { pump_.PositionChanged(lParam); }

void TKeyfolio::UpdateCaption() {
  int32_t ms = int32_t(MsAtTick(GetHeardPositionTick()));
  auto text = [](int32_t t) {
    t = std::max(t, 0) / 1000;
    return QString("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QChar('0'));
  };
  positionLabel_->setText(text(ms) + " / " + text(SongLengthMs));
  UpdateWindowCaption(*this);
}

void TKeyfolio::SongEndedInPlayAll() {
  LogEvent("end " + std::to_string(CurrentSong));
  // The test automation plays each song once.
  if (automation_.playAllOnce && ++automationSongsPlayed_ >= int(PlayQueueCount)) {
    PlayAllMode = 0;
    RaisePlayButton();
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  ContinuePlayAll();
}
