// The transport's commands by menu entry and tool bar role: play, stop,
// loop, mute and solo, the play type, half speed, chord steps, and the test
// automation's settings.
#include "mainwindow/ui/WindowTransport.h"

#include "mainwindow/ui/TKeyfolioTransport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "audio/AudioTime.h"
#include "audio/Pitch.h"
#include "audio/SongWave.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/ChordSteps.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "audio/ui/TAudioControls.h"
#include "mainwindow/ui/TPageView.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/media/MediaPlayer.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
// Play shows this text before starting play type 1 or 2 while no output is open; the start goes on
// once the message is closed.
constexpr uint16_t kStrNoMidiOutput = 825;
}  // namespace

// Items are split at ";" or "," and applied as they stand, each seeing the effect of the ones
// before it. An item whose value is no integer is skipped, so "tempo=abc" leaves the tempo alone,
// and an unknown key has no effect.
void WindowTransport::ApplyAutomation(const QString& settings) {
  for (const QString& item : settings.split(QRegularExpression("[;,]"), Qt::SkipEmptyParts)) {
    const QString key = item.section('=', 0, 0).trimmed();
    if (key == "marks") {  // "marks=200-400": the timeline's loop marks, then the loop again
      TimelineState& marks = Marks();
      // toInt gives 0 for a missing or unreadable number, which the clamp turns into column 1, so
      // both marks stay within 1 and kTimelineLastColumn.
      marks.startMark = std::clamp(item.section('=', 1).section('-', 0, 0).toInt(), 1, kTimelineLastColumn);
      marks.endMark = std::clamp(item.section('=', 1).section('-', 1, 1).toInt(), 1, kTimelineLastColumn);
      RecomputeLoop(false);
      continue;
    }
    bool ok = false;
    const int value = item.section('=', 1).trimmed().toInt(&ok);
    if (!ok) continue;
    if (key == "type") {
      PlayTypeChange(value);
    } else if (key == "play" && value) {
      // The zero timer runs Play only when control is back in the event loop, so settings written
      // after "play=1" in the string are applied before the song starts.
      QTimer::singleShot(0, this, [this] { Play(); });
    } else if (key == "tempo") {
      controls_->CommitTempo(QString::number(value));
    } else if (key == "transpose") {
      controls_->CommitTransposition(value);
    } else if (key == "cents") {
      controls_->CommitCents(value);
    } else if (key == "halfmidi") {
      UserSettings.HalfSpeedSwitchesToMIDI = uint8_t(value != 0);
    } else if (key == "half") {
      HalfSpeedClick(value != 0);
    } else if (key == "loop") {
      // QComboBox does not emit activated for an index set from code, so the choice is also
      // carried out by a direct call.
      controls_->LoopTypeBox()->setCurrentIndex(value);
      controls_->ChooseLoopType(value);
    }
  }
}

// The Play command of menu, tool bar and automation. While a video is opening, the click is put
// off as a lambda that enters here again, and the button is raised in the meantime because nothing
// plays yet.
void WindowTransport::Play() {
  if (DeferWhileVideoOpens([this] { Play(); })) {
    SetPressed(ToolbarRole::Play, false);
    return;
  }
  // A click on a running song restarts nothing; it only puts the button back down, since the click
  // may have raised it.
  if (SongPlaying) {
    SetPressed(ToolbarRole::Play, true);
    return;
  }
  if ((PlayMediaType == 1 || PlayMediaType == 2) && PortVars && PortVars->OpenOutputs == 0)
    ShowMessageOk(LoadStringById(kStrNoMidiOutput));
  // Must come before the start, so that playing begins without the temporary settings.
  if (TemporarySettingsActive) TransportResetTemporarySettings(t_);
  w_.PlayButtonClick();
  // SongPlaying is read after the click, so a start that did not come about leaves the button up.
  SetPressed(ToolbarRole::Play, SongPlaying != 0);
}

// The waiting click is dropped first; otherwise a Play put off for an opening video could still
// start the song after this Stop.
void WindowTransport::Stop() {
  DropClickWaitingForVideo();
  TransportStop(t_);
  w_.RaisePlayButton();
  SetPressed(ToolbarRole::Play, false);
}

// The wish is stored before the click is handled, and the button is then set from the member, not
// from the parameter, so it shows whatever state the member ends up in.
void WindowTransport::ToggleLoop(bool down) {
  loopDown_ = down;
  Commands().LoopButtonClick();
  SetPressed(ToolbarRole::Loop, loopDown_);
  PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
}

// True when muting and soloing have only the recording to act on: a play type other than 1, with a
// video or a song without multiple channels. Play type 1 gives false whatever is loaded.
bool WindowTransport::MediaOnly() const {
  return PlayMediaType != 1 && (LoadedSongIsVideo || MultiChannelCount == 0);
}

// Both buttons are read back from the stored state afterwards, because a change to one of mute and
// solo can alter the other.
void WindowTransport::Mute(bool down) {
  MuteButtonClick(Host(), CurrentPart(), down, MediaOnly());
  SetPressed(ToolbarRole::Solo, Solo.SoloedTrack() != 0);
  SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(CurrentPart())] != 0);
  RefreshMixer();
}

void WindowTransport::SoloClick(bool down) {
  SoloButtonClick(Host(), CurrentPart(), down, MediaOnly());
  // Solo shows as pressed while any track is soloed, mute only when the current part itself is
  // muted.
  SetPressed(ToolbarRole::Solo, Solo.SoloedTrack() != 0);
  SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(CurrentPart())] != 0);
  RefreshMixer();
}

void WindowTransport::RefreshMixer() {
  if (TAudioControls* mixer = OpenAudioControls()) mixer->UpdateControls();
}

void WindowTransport::PlayTypeChange(int index) {
  QComboBox* box = w_.PlayTypeCombo();
  // With fewer than two items there is no choice to make, and an index outside 0..3 is no play
  // type; neither stops the song.
  if (!box || box->count() < 2 || index < 0 || index > 3) return;
  bool wasPlaying = SongPlaying != 0;
  if (wasPlaying) Host().StopCurrentSong();
  PlayMediaType = uint8_t(index);
  PreferredPlayMediaType = uint8_t(index);
  {
    // Without the blocker, setting the index would emit currentIndexChanged for a choice that is
    // already being applied.
    QSignalBlocker block(box);
    box->setCurrentIndex(index);
  }
  // The tempo map for what plays now; the position stays where it is heard.
  int64_t samples = AudioSamplePosition;
  // The sample position was saved before this call because another tempo map gives the same sample
  // a different tick. The tick is then worked out from the samples, not the other way round.
  RestoreMidiTempo();
  if (TimeVars) {
    TimeVars->PlayPosition = SamplePositionToTick(samples, false);
    SeekAllTracks(TimeVars->PlayPosition);
  }
  // Written back in case restoring the tempo or seeking the tracks has moved it.
  AudioSamplePosition = samples;
  controls_->FillTrackBox();
  controls_->ShowTempo(TempoBoxValue(0));
  if (wasPlaying) Host().PlayCurrentSong(false, true);
  Host().GiveFocusBack();
}

// Pressing may switch to play type 1 and releasing switches back. From type 0, with the setting
// on, pressing stores 0 and selects 1; releasing selects 0 again and sets the store to 255, which
// means nothing is remembered.
void WindowTransport::HalfSpeedClick(bool down) {
  halfDown_ = down;
  QComboBox* box = w_.PlayTypeCombo();
  const bool choices = box && box->count() > 1;
  bool wasPlaying = SongPlaying != 0;
  // Stopped here first so that the nested PlayTypeChange finds no song playing and leaves the
  // restart to the end of this method, after the speed is set.
  if (wasPlaying) Host().StopCurrentSong();
  if (down && choices && PlayMediaType != 1 && UserSettings.HalfSpeedSwitchesToMIDI) {
    playTypeBeforeHalfSpeed_ = PlayMediaType;
    PlayTypeChange(1);
  } else if (!down && playTypeBeforeHalfSpeed_ != 255 && choices) {
    PlayTypeChange(playTypeBeforeHalfSpeed_);
    playTypeBeforeHalfSpeed_ = 255;
  }
  // A video plays at the player's rate, which follows PlaybackRatio.
  SetHalfSpeed(Host(), down);
  controls_->ShowTempo(TempoBoxValue(0));
  SetPressed(ToolbarRole::HalfSpeed, halfDown_);
  if (wasPlaying) Host().PlayCurrentSong(false, true);
}

void WindowTransport::AlternateTempo() {
  const bool down = !halfDown_;
  const bool audio = CurrentSong > 0 && !SongWaveFileName.empty();
  if (!down && audio) {
    // The ratio and pitch are put back before HalfSpeedClick, so that its speed change and tempo
    // display work from a ratio of 1.0.
    PlaybackRatio = 1.0;
    PitchSemitones = 0;
    PitchCents = 0;
    SemitoneShift = 0;
    ApplyPartTranspositions(0);
  }
  HalfSpeedClick(down);
  if (audio) controls_->ShowPitchSetting();
}

void WindowTransport::ChordStep(bool forward) {
  HandleTransportMessage(t_, forward ? WM_CHORD_FORWARD : WM_CHORD_BACK, uintptr_t(CurrentPart()), 0);
  // The chord message is sent in every case; the rest is only for a video playing as type 0 in a
  // song without chord changes.
  if (!(LoadedSongIsVideo && PlayMediaType == 0 && SongChangeCount == 0)) return;
  if (SongPlaying) Host().StopCurrentSong();
  int32_t ms = VideoStepMs(int32_t(MsAtTick(GetHeardPositionTick())), forward, SongLengthMs);
  // The new time is stored as a tick first; the sample position and the player's position are then
  // both taken from the heard tick, so that they agree. A stopped video is not started again here.
  if (TimeVars) TimeVars->PlayPosition = TickAtMs(ms);
  AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
  PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
  controls_->ShowTempo(TempoBoxValue(0));
  controls_->FollowSection();
  if (MediaPlayer* player = w_.Media())
    player->SetPositionMs(MediaPositionFromMs(int64_t(MsAtTick(GetHeardPositionTick())), 1000));
}

// The handlers capture this object and are kept by the window, so the object must exist for as
// long as a command can arrive.
void WindowTransport::InstallCommands() {
  using M = MenuCommand;
  auto on = [this](M c, std::function<void()> f) { w_.SetMenuHandler(c, std::move(f)); };
  on(M::PlaySong, [this] { Play(); });
  on(M::PlayOrStop, [this] {
    if (SongPlaying) Stop();
    else Play();
  });
  on(M::Stop, [this] { Stop(); });
  on(M::Pause, [this] { Commands().Pause(); });
  on(M::ReturnToStart, [this] { Commands().Return(); });
  on(M::PageUp, [this] { Commands().MovePage(CurrentBar(), false); });
  on(M::PageDown, [this] { Commands().MovePage(CurrentBar(), true); });
  on(M::IncreaseTempo, [this] { controls_->StepTempo(true); });
  on(M::DecreaseTempo, [this] { controls_->StepTempo(false); });
  on(M::BackupTime, [this] { Commands().MoveByTime(false); });
  on(M::AdvanceTime, [this] { Commands().MoveByTime(true); });
  on(M::AdvanceOneBar, [this] { Commands().MoveOneBar(true); });
  on(M::BackupOneBar, [this] { Commands().MoveOneBar(false); });
  on(M::AdvanceOneSection, [this] { controls_->StepSection(true); });
  on(M::BackupOneSection, [this] { controls_->StepSection(false); });
  on(M::ChordForward, [this] { ChordStep(true); });
  on(M::ChordBack, [this] { ChordStep(false); });
  // A menu entry brings no checked state, so the toggles pass the opposite of the stored one; the
  // tool bar handlers below pass the button's own state.
  on(M::ToggleLoop, [this] { ToggleLoop(!loopDown_); });
  on(M::ChooseLoopType, [this] { controls_->DropLoopTypes(); });
  on(M::TransposeUp, [this] { controls_->StepTransposition(true); });
  on(M::TransposeDown, [this] { controls_->StepTransposition(false); });
  on(M::AlternateTempo, [this] { AlternateTempo(); });
  on(M::HalfSpeed, [this] { HalfSpeedClick(!halfDown_); });
  on(M::ToggleAudioMidi, [this] {
    if (QComboBox* box = w_.PlayTypeCombo(); box && box->count() >= 2) PlayTypeChange(ToggleAudioMidiIndex(box->currentIndex()));
  });
  on(M::TogglePlaybackMode, [this] {
    if (QComboBox* box = w_.PlayTypeCombo(); box && box->count() >= 2)
      PlayTypeChange(TogglePlaybackModeIndex(box->currentIndex()));
  });
  on(M::MuteTrack, [this] { Mute(TrackSettings.PartMute[size_t(CurrentPart())] == 0); });
  // Turns solo off when any track is soloed, not just the current one.
  on(M::SoloTrack, [this] { SoloClick(Solo.SoloedTrack() == 0); });

  ToolbarCommandTable& table = w_.ToolbarTable();
  // The checked state is ignored: Play sets the button itself from what really happens.
  table.Set(ToolbarRole::Play, [this](bool) { Play(); });
  table.Set(ToolbarRole::Stop, [this](bool) { Stop(); });
  table.Set(ToolbarRole::Rewind, [this](bool) { Commands().Return(); });
  table.Set(ToolbarRole::Loop, [this](bool checked) { ToggleLoop(checked); });
  table.Set(ToolbarRole::HalfSpeed, [this](bool checked) { HalfSpeedClick(checked); });
  table.Set(ToolbarRole::Mute, [this](bool checked) { Mute(checked); });
  table.Set(ToolbarRole::Solo, [this](bool checked) { SoloClick(checked); });
}
