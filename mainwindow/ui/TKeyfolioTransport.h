// The transport and playback-setting controls of the main window: the boxes
// of the control row (tempo, transposition, cents, loop type, section,
// track), the transport's menu and shortcut commands, its tool bar roles
// (Play, Stop, Rewind, Loop, HalfSpeed, Mute, Solo), the page scroll bar and
// the deferred section jump.
//
// The decisions live in mainwindow/TransportCommands, PlaybackControls,
// LoopPoints and ChordSteps; this file only feeds them from the widgets and
// shows their results. Window thread only.
#pragma once
#include <QObject>
#include <QSpinBox>

#include "mainwindow/TransportCommands.h"

class QComboBox;
class QHBoxLayout;

// The tempo box (8..500 bpm). An arrow click reports itself (`stepped`), so
// the value is taken on the arrows and on edit end only, never per keystroke.
class TTempoSpin : public QSpinBox {
  Q_OBJECT
public:
  explicit TTempoSpin(QWidget* parent = nullptr);
  void stepBy(int steps) override;
  // The user typed since the program last set the value.
  bool Typing() const;
signals:
  void stepped();

protected:
  // Digits beyond the range may be typed; edit end refuses them.
  QValidator::State validate(QString& text, int& pos) const override;
};

// The transposition box (-12..12 semitones, the arrows wrap). Shows the
// song's key moved by the value when the song has a key, else the number.
class TTransposeSpin : public QSpinBox {
  Q_OBJECT
public:
  explicit TTransposeSpin(QWidget* parent = nullptr);
  // Key index 1..33 of the key list, 0 none.
  void SetSongKey(int keyIndex);
  void stepBy(int steps) override;
signals:
  void stepped();

protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

private:
  int key_ = 0;
};

// The boxes and what they run. Every change goes through `host` (restart
// rule); values the program shows never run a command.
class TTransportControls : public QObject {
  Q_OBJECT
public:
  // The boxes are made children of `rowWidget` and added to `row`.
  TTransportControls(TransportHost& host, QWidget* rowWidget, QHBoxLayout* row);

  TTempoSpin* TempoSpin() const { return tempo_; }
  TTransposeSpin* TransposeSpin() const { return transpose_; }
  QSpinBox* CentsSpin() const { return cents_; }
  QComboBox* LoopTypeBox() const { return loopType_; }
  QComboBox* SectionBox() const { return section_; }
  QComboBox* TrackBox() const { return track_; }

  // The program shows a tempo (bpm): the box follows without committing.
  void ShowTempo(int bpm);
  // The transposition and cents boxes from the pitch setting.
  void ShowPitchSetting();
  // The same when it changed elsewhere, unless the user edits a box.
  void RefreshPitchSetting();
  // The loop types (DISABLESHOWBARSINLOOPSECTION= leaves the bar loops out),
  // LoopType selected.
  void FillLoopTypes();
  // After a load: the sections' first bar texts, index 0; empty without bars.
  void FillSectionBox();
  // After a load or a media-type change: the part names for the media type.
  void FillTrackBox();
  // The song's key for the transposition box.
  void SetSongKey(int keyIndex);
  // The section box follows AudioSamplePosition.
  void FollowSection();

  // The typed or stepped tempo. False when refused ("abc", "1000"): the box
  // shows the tempo again and nothing else changes.
  bool CommitTempo(const QString& text);
  // "Increase/Decrease Tempo By 5": nothing at the box's limits.
  void StepTempo(bool up);
  // F7/F6: stops at -12 and 12 (the arrows wrap).
  void StepTransposition(bool up);
  void CommitTransposition(int semitones);
  void CommitCents(int cents);
  // The loop-type box's choice (stores LoopType first).
  void ChooseLoopType(int index);
  // The section box's choice (deferred while the window is busy).
  void ChooseSection(int index);
  // Advance/Backup 1 Section.
  void StepSection(bool forward);
  // The track box's choice: the current part, a solo below full strength
  // moves with it. `muteChanged` gets the new part's mute state.
  void ChooseTrack(int index);
  // "Choose Loop Type": drops the loop-type box down.
  void DropLoopTypes();

  int SectionCursor() const { return sectionCursor_; }
  bool LoopTypeChanging() const { return loopTypeChanging_; }

signals:
  // The current part changed: the Mute button shows its mute flag.
  void TrackChanged(int track);
  // The track box was filled for the media type (after a load and a
  // media-type change): the keyboard strip and the timeline follow it.
  void TrackBoxFilled();
  // The boxes show a new pitch setting (key, tempo with pitch, Alternate).
  void PitchShown();
  // The section box shows section `section` (1-based): the song played into
  // it or the user chose it.
  void SectionShown(int section);

private:
  int CurrentTempoShown() const;

  TransportHost& host_;
  TransportCommands commands_{host_};
  TTempoSpin* tempo_;
  TTransposeSpin* transpose_;
  QSpinBox* cents_;
  QComboBox* loopType_;
  QComboBox* section_;
  QComboBox* track_;
  bool showing_ = false;  // the program sets a box: no command runs
  int shownTempo_ = 0;    // what the tempo box last showed
  int sectionCursor_ = 1;
  bool loopTypeChanging_ = false;
};

// Registers the start-up hooks that put the controls into the main window.
// Call once before the window is created. For test automation the
// environment variable KEYFOLIO_TRANSPORT ("type=0;tempo=150;transpose=2;
// cents=10;halfmidi=0;half=1;loop=2;marks=200-400;play=1") sets the boxes on the song
// loaded at start-up, in that order, once start-up has finished.
void InstallTransportControls();
