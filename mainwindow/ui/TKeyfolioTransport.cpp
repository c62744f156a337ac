/*
 * Ties the tempo, key, cents, loop type, section and track boxes of the control row to the
 * playback state. A user's edit goes through a Commit or Choose method, which checks it, hands it
 * to the shared transport functions and, for tempo and pitch, writes the resulting state back into
 * the boxes. That write-back must not count as a new edit, so signal blockers and the showing_
 * flag hold it off. The Fill methods rebuild the lists, and FollowSection moves the section box
 * along with the audio position.
 */
#include "mainwindow/ui/TKeyfolioTransport.h"

#include <QKeyEvent>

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

constexpr uint16_t kStrTempoHint = 9250, kStrTransposeHint = 9251, kStrCentsHint = 9252, kStrLoopTypeHint = 9253,
                   kStrSectionHint = 9254, kStrTrackHint = 9255;

QString Text(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }

// Part 1 stands in while there are no track variables. The clamp keeps the result a valid part
// number, so FillTrackBox can take 1 off it to get a row.
int CurrentPart() { return TrackVars ? std::clamp<int>(TrackVars->CurrentTrack, 1, kPartCount) : 1; }

// Enter in a box ends the entry there: the window's Return key (back to the
// start) must not take it first.
class EnterEndsTheEntry : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override {
    // Qt asks the focused widget with ShortcutOverride before it fires a shortcut. Accepting it
    // makes the key arrive in the box as an ordinary key press.
    if (e->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) e->accept();
    }
    // The event is not swallowed: the box still handles it itself.
    return false;
  }
};

}  // namespace

// ---- the spin boxes ----

TTempoSpin::TTempoSpin(QWidget* parent) : QSpinBox(parent) {
  setRange(kTempoBoxMin, kTempoBoxMax);
  // Typing reports nothing; editingFinished and the arrows do.
  setKeyboardTracking(false);
}

// A number that QSpinBox refuses outright could not even be typed. Up to six digits pass as
// Intermediate instead: allowed in the box, but not yet a value.
QValidator::State TTempoSpin::validate(QString& text, int& pos) const {
  QValidator::State state = QSpinBox::validate(text, pos);
  if (state != QValidator::Invalid) return state;
  const QString t = text.trimmed();
  const bool digits = !t.isEmpty() && t.size() <= 6 && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
  return digits ? QValidator::Intermediate : QValidator::Invalid;
}

// Focus alone is not typing: the modified flag is set by the user's keys and cleared by setText,
// so a box that was only clicked still follows the song.
bool TTempoSpin::Typing() const { return hasFocus() && lineEdit()->isModified(); }

// Emitted after the base class has changed the value, so a listener reads the new one. It also
// comes when a step at the limit changes nothing; CommitTempo drops that case.
void TTempoSpin::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  emit stepped();
}

TTransposeSpin::TTransposeSpin(QWidget* parent) : QSpinBox(parent) {
  setRange(kTransposeMin, kTransposeMax);
  // A step past either end comes round at the other, so the arrows can circle through the keys.
  setWrapping(true);
  setKeyboardTracking(false);
}

void TTransposeSpin::SetSongKey(int keyIndex) {
  key_ = keyIndex;
  lineEdit()->setText(textFromValue(value()));  // the value is the same: only its text changes
}

void TTransposeSpin::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  emit stepped();
}

QString TTransposeSpin::textFromValue(int value) const {
  return QString::fromStdString(TranspositionText(value, key_));
}

// Takes a plain number first, clamped to the range, then looks for the value whose shown text
// matches, ignoring case. The first match from kTransposeMin upward wins, and text that matches
// nothing keeps the current value.
int TTransposeSpin::valueFromText(const QString& text) const {
  bool ok = false;
  int v = text.trimmed().toInt(&ok);
  if (ok) return std::clamp(v, kTransposeMin, kTransposeMax);
  for (int i = kTransposeMin; i <= kTransposeMax; ++i)
    if (textFromValue(i).compare(text.trimmed(), Qt::CaseInsensitive) == 0) return i;
  return value();
}

// Goes through the same two readings as valueFromText. A number out of range or up to 12
// characters of unknown text is Intermediate, so a half-typed key name is not blocked.
QValidator::State TTransposeSpin::validate(QString& text, int&) const {
  const QString t = text.trimmed();
  bool ok = false;
  int v = t.toInt(&ok);
  if (ok) return v >= kTransposeMin && v <= kTransposeMax ? QValidator::Acceptable : QValidator::Intermediate;
  for (int i = kTransposeMin; i <= kTransposeMax; ++i)
    if (textFromValue(i).compare(t, Qt::CaseInsensitive) == 0) return QValidator::Acceptable;
  return t.size() <= 12 ? QValidator::Intermediate : QValidator::Invalid;
}

// ---- the boxes ----

TTransportControls::TTransportControls(TransportHost& host, QWidget* rowWidget, QHBoxLayout* row)
    : QObject(rowWidget), host_(host) {
  tempo_ = new TTempoSpin(rowWidget);
  tempo_->setObjectName("TempoSpin");
  tempo_->setToolTip(Text(kStrTempoHint));
  transpose_ = new TTransposeSpin(rowWidget);
  transpose_->setObjectName("SemiToneEdit");
  transpose_->setToolTip(Text(kStrTransposeHint));
  cents_ = new QSpinBox(rowWidget);
  cents_->setObjectName("CentsSpin");
  // Both ends are a full semitone, which lets a step to 100 or -100 carry over into the key box
  // (see CommitCents).
  cents_->setRange(-100, 100);
  // Without this, typing 25 would commit 2 cents first and then 25.
  cents_->setKeyboardTracking(false);
  cents_->setToolTip(Text(kStrCentsHint));
  loopType_ = new QComboBox(rowWidget);
  loopType_->setObjectName("LoopTypeCombo");
  loopType_->setToolTip(Text(kStrLoopTypeHint));
  section_ = new QComboBox(rowWidget);
  section_->setObjectName("BarSectionCombo");
  section_->setToolTip(Text(kStrSectionHint));
  section_->setMinimumContentsLength(6);
  // Sized for six characters and not for the longest entry, so long section names cannot widen the
  // row.
  section_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  track_ = new QComboBox(rowWidget);
  track_->setObjectName("TracksCombo");
  track_->setToolTip(Text(kStrTrackHint));
  track_->setMinimumContentsLength(6);
  track_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Compact: the row must fit an 800 pixel window.
  for (QWidget* w : std::initializer_list<QWidget*>{tempo_, transpose_, cents_})
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (row)
    for (QWidget* w : std::initializer_list<QWidget*>{tempo_, transpose_, cents_, loopType_, section_, track_})
      row->addWidget(w);
  FillLoopTypes();

  // Enter in a box ends it: the keys go back to the window (a box left by a
  // click elsewhere keeps that click's focus).
  auto done = [this](QAbstractSpinBox* box) {
    // editingFinished comes both on Enter and when the focus leaves; only on Enter does the box
    // still hold the focus here.
    if (box->hasFocus()) host_.GiveFocusBack();
  };
  auto* enter = new EnterEndsTheEntry(this);
  for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{tempo_, transpose_, cents_})
    box->installEventFilter(enter);
  connect(tempo_, &QAbstractSpinBox::editingFinished, this, [this, done] {
    CommitTempo(tempo_->cleanText());
    done(tempo_);
  });
  connect(tempo_, &TTempoSpin::stepped, this, [this] { CommitTempo(tempo_->cleanText()); });
  // Serves both the arrows and the end of an entry. Comparing with PitchSemitones keeps an Enter
  // after a step from committing the same key twice.
  auto transposed = [this] {
    if (!showing_ && transpose_->value() != PitchSemitones) CommitTransposition(transpose_->value());
  };
  connect(transpose_, &TTransposeSpin::stepped, this, transposed);
  connect(transpose_, &QAbstractSpinBox::editingFinished, this, [this, transposed, done] {
    transposed();
    done(transpose_);
  });
  connect(cents_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!showing_) CommitCents(v);
  });
  connect(cents_, &QAbstractSpinBox::editingFinished, this, [this, done] { done(cents_); });
  // activated comes only from the user's choice, not from setCurrentIndex, so filling or following
  // a box never runs the Choose methods.
  connect(loopType_, &QComboBox::activated, this, [this](int i) {
    host_.GiveFocusBack();
    ChooseLoopType(i);
  });
  connect(section_, &QComboBox::activated, this, [this](int i) {
    host_.GiveFocusBack();
    ChooseSection(i);
  });
  connect(track_, &QComboBox::activated, this, [this](int i) { ChooseTrack(i); });
}

int TTransportControls::CurrentTempoShown() const { return TempoBoxValue(0); }

void TTransportControls::ShowTempo(int bpm) {
  // Leaves what the user is typing alone.
  if (tempo_->Typing()) return;
  QSignalBlocker block(tempo_);
  showing_ = true;
  tempo_->setValue(bpm);
  showing_ = false;
  // CommitTempo compares with this. If the song's tempo lies beyond the box, leaving the box
  // untouched must not commit the limit as a new tempo.
  shownTempo_ = tempo_->value();  // a tempo beyond the box shows its limit
}

// Writes only on a difference, so PitchShown is not sent again while nothing has changed.
void TTransportControls::RefreshPitchSetting() {
  if (transpose_->hasFocus() || cents_->hasFocus()) return;  // the user is editing
  if (transpose_->value() != PitchSemitones || cents_->value() != PitchCents) ShowPitchSetting();
}

// Both boxes are written before PitchShown goes out. The blockers silence the boxes only, not this
// object's own signal.
void TTransportControls::ShowPitchSetting() {
  QSignalBlocker b1(transpose_), b2(cents_);
  showing_ = true;
  transpose_->setValue(PitchSemitones);
  cents_->setValue(PitchCents);
  showing_ = false;
  emit PitchShown();
}

// The row number is the loop type that is stored, so the order of the rows matters. Four rows come
// first, three bar rows take 4 to 6, and n = 4 lands on row 7: row n + 3, ending at kLastLoopType.
// With the first four rows only, a stored type of 7 comes down to 3.
void TTransportControls::FillLoopTypes() {
  QSignalBlocker block(loopType_);
  loopType_->clear();
  for (uint16_t id : {379, 380, 813, 966}) loopType_->addItem(Text(id));
  if (!DisableShowBarsInLoopSection) {
    for (uint16_t id : {381, 382, 383}) loopType_->addItem(Text(id));
    for (int n = 4; n <= kLastLoopType - 3; ++n) loopType_->addItem(QString::number(n) + " " + Text(758));
  }
  // A bar loop the content does not offer becomes the last type it does
  // (Song, without the bar loops).
  if (UserSettings.LoopType >= loopType_->count()) UserSettings.LoopType = uint8_t(loopType_->count() - 1);
  loopType_->setCurrentIndex(UserSettings.LoopType);
}

void TTransportControls::FillSectionBox() {
  QSignalBlocker block(section_);
  section_->clear();
  // Sections count from 1 here and in SectionShown, while the rows of the box count from 0.
  sectionCursor_ = 1;
  if (BarCount <= 0) return;
  for (int i = 0; i < SectionCount; ++i) {
    // Bar numbers start at 1, so bar 5 takes its text from BarArray[4]. A bar outside the array
    // shows its number.
    int bar = SectionBars[size_t(i)];
    QString text = bar >= 1 && bar <= int(BarArray.size()) ? QString::fromStdString(BarArray[size_t(bar - 1)].Text)
                                                           : QString::number(bar);
    section_->addItem(text);
  }
  if (section_->count() > 0) section_->setCurrentIndex(0);
}

void TTransportControls::FillTrackBox() {
  QSignalBlocker block(track_);
  auto name = [](int part) {
    const std::string& n = part >= 1 && part <= kPartCount ? MultiTrackNames[size_t(part)] : std::string();
    return n.empty() ? QString::number(part) : QString::fromStdString(ContentText(n));
  };
  track_->clear();
  int count = 0;
  if (PlayMediaType == 1) {
    count = PartCount;
  } else {
    ApplyPitchSetting();
    ShowPitchSetting();
    // Au/MIDI plays the MIDI parts too: the parts stay choosable (the left
    // hand for the notation) although the audio is one track.
    if (MultiChannelCount == 0 && PlayMediaType != 2) {
      // ChooseTrack ignores a box with a single row, so the current track stays as it is.
      track_->addItem(SingleTrackName.empty() ? QString::number(1) : QString::fromStdString(ContentText(SingleTrackName)));
      track_->setCurrentIndex(0);
      emit TrackBoxFilled();
      return;
    }
    count = PlayMediaType == 2 ? std::max<int>(PartCount, MaxAudioTracks) : MaxAudioTracks;
  }
  // At least one row, even when the counts are zero.
  count = std::clamp(count, 1, kPartCount);
  for (int p = 1; p <= count; ++p) track_->addItem(name(p));
  // Only the row is clamped: with part 5 current and three rows, the third is shown and
  // CurrentTrack stays 5.
  track_->setCurrentIndex(std::clamp(CurrentPart(), 1, count) - 1);
  emit TrackBoxFilled();
}

void TTransportControls::SetSongKey(int keyIndex) {
  showing_ = true;
  transpose_->SetSongKey(keyIndex);
  showing_ = false;
}

void TTransportControls::FollowSection() {
  if (section_->view()->isVisible()) return;  // the user is choosing
  int box = section_->currentIndex();
  // The cursor is kept between calls, so the search has the last section to go on from.
  if (SelectSectionFromPosition(AudioSamplePosition, sectionCursor_, box)) {
    {
      QSignalBlocker block(section_);
      section_->setCurrentIndex(box);
    }
    emit SectionShown(sectionCursor_);
  }
}

// Text that is not a number also goes on to CommitTempoText, with tempo 0 if there are no tempo
// variables. Afterwards the box is set to the tempo in force, unless the user is still typing in
// it.
bool TTransportControls::CommitTempo(const QString& text) {
  bool ok = false;
  int typed = text.trimmed().toInt(&ok);
  if (ok && typed == shownTempo_) return true;  // nothing changed: no restart
  bool done = CommitTempoText(host_, text.toStdString(), TempoVars ? int32_t(TempoVars->Tempo) : 0);
  ShowTempo(CurrentTempoShown());
  return done;
}

void TTransportControls::StepTempo(bool up) {
  if (auto v = TempoMenuStep(tempo_->value(), up)) CommitTempo(QString::number(*v));
}

void TTransportControls::StepTransposition(bool up) {
  int v = TransposeMenuStep(PitchSemitones, up);
  if (v != PitchSemitones) CommitTransposition(v);
}

// The leading :: reaches the shared function; a plain call would find this method. The boxes are
// then read back from the state, whatever became of the request.
void TTransportControls::CommitTransposition(int semitones) {
  ::CommitTransposition(host_, semitones);
  ShowPitchSetting();
  ShowTempo(CurrentTempoShown());
}

void TTransportControls::CommitCents(int cents) {
  cents = std::clamp(cents, -100, 100);
  // A full semitone of cents is a semitone of the key box: the parts, the
  // key shown and the notation move with it, as a key change moves them.
  const int carry = cents == 100 ? 1 : cents == -100 ? -1 : 0;
  // From 2 semitones, 100 cents gives 3 semitones and 0 cents, and -100 gives 1 and 0. At the end
  // of the key range there is no semitone to carry into, so the full 100 cents are kept as cents.
  const int semitones = PitchSemitones + carry;
  if (carry != 0 && semitones >= kTransposeMin && semitones <= kTransposeMax) {
    // Cleared before the key is committed; otherwise the old cents would be added to the new
    // semitone.
    PitchCents = 0;
    CommitTransposition(semitones);
    return;
  }
  RunWithRestart(host_, false, true, [cents] {
    PitchCents = int16_t(cents);
    if (PlayMediaType != 1) ApplyPitchSetting();
  });
  ShowTempo(CurrentTempoShown());
}

void TTransportControls::ChooseLoopType(int index) {
  if (index < 0 || index > kLastLoopType) return;
  // Stored first, because LoopTypeChanged is not given the index.
  UserSettings.LoopType = uint8_t(index);
  commands_.LoopTypeChanged(loopTypeChanging_);
}

void TTransportControls::ChooseSection(int index) {
  commands_.SectionChosen(index);
  if (index >= 0 && index < SectionCount) emit SectionShown(index + 1);
}

void TTransportControls::StepSection(bool forward) {
  if (SectionCount <= 0 || section_->count() == 0) return;
  int i = section_->currentIndex();
  // Stops at the first and last section without wrapping. A step there chooses the same section
  // again.
  i = forward ? std::min<int>(SectionCount - 1, i + 1) : std::max(i - 1, 0);
  {
    QSignalBlocker block(section_);
    section_->setCurrentIndex(i);
  }
  ChooseSection(i);
}

void TTransportControls::ChooseTrack(int index) {
  host_.GiveFocusBack();
  if (track_->count() <= 1 || index < 0) return;
  // Read before the track numbers change, so the solo moves with the strength in force under the
  // old track.
  const int strength = EffectiveSoloStrength();
  const int track = std::clamp(index + 1, 1, kPartCount);
  // The current track is held in two places, and both must change together; CurrentPart reads this
  // one.
  if (TrackVars) TrackVars->CurrentTrack = track;
  ::CurrentTrack = track;
  host_.ClearInstruments();
  if (strength < 100 && Solo.SoloedTrack() != 0)
    RunWithRestart(host_, false, true, [&] { Solo.MoveTo(track, strength); });
  emit TrackChanged(track);
}

void TTransportControls::DropLoopTypes() {
  if (!loopType_->isVisible()) return;
  loopType_->setFocus();
  loopType_->showPopup();
}
