// The options dialog: its pages and controls over the shared settings, the
// MIDI its knobs send, OK's checks and take-over, Cancel.
#include <gtest/gtest.h>

#include "tests/support/SaveShot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QApplication>
#include <cmath>

#include "content/ContentDefinition.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"
#include "shared/ui/TCustomKnob.h"
#include "tests/song/TransportTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Delivers one mouse event straight to the widget through sendEvent, so no real pointer is needed.
// Qt's button list is the state after the event: a press still holds the left button, a release
// holds none. Use it for presses and releases only: a move must name NoButton as the changed
// button, so the drag test builds its own.
void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The dialog over the shared song and user settings, with a recording port underneath. A test sets
// the globals, calls Open, works the controls by object name and reads the port with Sends. The
// hooks write into saves_ and selected_, so the fixture must outlive the dialog.
class OptionsDialogTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    PartCount = 5;
    // Each part gets its own values, so a control showing the wrong part is noticed: part 2 has
    // channel 2 and volume 62. The loop runs past PartCount, so the unused parts hold values too,
    // and a message for one of them could be recognised.
    for (int p = 1; p <= kPartCount; ++p) {
      TrackSettings.PartChannel[p] = uint8_t(p);
      TrackSettings.PartVolume[p] = uint8_t(60 + p);
      TrackSettings.PartPatch[p] = uint8_t(p);
    }
    // Parts count from 1, so entry 0 stays empty; CurrentTrack 2 is "Drums". The empty names
    // follow the five parts in use.
    MultiTrackNames = {"", "Bass", "Drums", "Piano", "Guitar", "Melody", "", "", "", "", ""};
    CurrentTrack = 2;
    UserSettings.SoloStrength = 70;
    UserSettings.MuteOtherTracksDuringSolo = 1;
    UserSettings.AudioOutputDelay = 0;
    // The page is remembered in a static member that outlives each dialog, so it is set back here
    // or one test would choose the next one's page.
    TQJMIDISETTINGS::RememberedPage = 0;
    hooks_.saveSettings = [this] { ++saves_; };
    hooks_.selectTrack = [this](int p) { selected_.push_back(p); };
  }
  void TearDown() override {
    // The dialog goes while the fixture and the shared settings it works on are still in place.
    d_.reset();
    CurrentTrack = 1;
    TransportTest::TearDown();
  }
  // The assignment builds the new dialog before it destroys the old one. A test that needs the old
  // one gone first calls d_.reset() itself.
  void Open(bool video = false, bool audio = true) { d_ = std::make_unique<TQJMIDISETTINGS>(hooks_, video, audio); }
  // Returns the messages since the previous call and empties the log, so a bare Sends() serves to
  // drop what came before. The wait comes first because messages still in the buffer would
  // otherwise turn up in a later call's result.
  std::vector<Bytes> Sends() {
    EXPECT_TRUE(WaitForBufferToEmpty(100));
    std::vector<Bytes> out;
    for (const RecordedMidi& m : rec_->Log()) out.push_back(m.bytes);
    rec_->Clear();
    return out;
  }
  template <class T>
  T* Get(const char* name) {
    // The name must exist in the dialog. A function that returns a value cannot use ASSERT, so a
    // missing name is reported and the caller still gets the null.
    T* w = d_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  OptionsDialogHooks hooks_;
  std::unique_ptr<TQJMIDISETTINGS> d_;
  int saves_ = 0;
  std::vector<int> selected_;
  RecordingMessageSink boxes_;
  RecordingAlertSink alerts_;
};

TEST_F(OptionsDialogTest, PagesPartsAndTheShownPart) {
  Open(false);
  auto* tabs = Get<QTabWidget>("TabbedNotebook1");
  EXPECT_EQ(tabs->count(), 3) << "no Video page without videos";
  EXPECT_EQ(d_->Model().CurrentPart(), 2);
  EXPECT_TRUE(Get<QRadioButton>("Drums")->isChecked());
  EXPECT_EQ(Get<QRadioButton>("Drums")->text(), "Drums");
  // isVisibleTo asks whether the button would show if the dialog did. The dialog has not been
  // shown yet, so isVisible would be false for both buttons.
  EXPECT_FALSE(Get<QRadioButton>("Track6Radio")->isVisibleTo(d_.get()));
  EXPECT_TRUE(Get<QRadioButton>("Melody")->isVisibleTo(d_.get()));
  EXPECT_EQ(d_->Knob("PartVolumeKnob")->CurrentValue(), 62);
  EXPECT_EQ(Get<QComboBox>("PatchCombo")->count(), 128);
  EXPECT_EQ(Get<QLineEdit>("SoloStrengthEdit")->text(), "70") << "the user's strength, not the effective 100";
  Get<QRadioButton>("Guitar")->click();
  EXPECT_EQ(Get<QSpinBox>("ChannelSpin")->minimum(), 0);
  EXPECT_EQ(selected_, std::vector<int>{4});
  EXPECT_TRUE(Sends().empty()) << "showing a part sends nothing";

  // The remembered Video page opens General when there is no Video page.
  d_.reset();
  TQJMIDISETTINGS::RememberedPage = 3;
  Open(true);
  EXPECT_EQ(Get<QTabWidget>("TabbedNotebook1")->count(), 4);
  const char* pages[] = {"TQJMIDISETTINGS-midi", "TQJMIDISETTINGS-audio", "TQJMIDISETTINGS-general", "TQJMIDISETTINGS-video"};
  for (int i = 0; i < 4; ++i) {
    Get<QTabWidget>("TabbedNotebook1")->setCurrentIndex(i);
    EXPECT_TRUE(SaveShot(d_.get(), pages[i]));
  }
  // The dialog is left on index 3, which exists only with videos. The next one has three pages, so
  // it must fall back to index 2.
  Get<QTabWidget>("TabbedNotebook1")->setCurrentIndex(3);
  EXPECT_EQ(Get<QTabWidget>("TabbedNotebook1")->currentIndex(), 3);
  d_.reset();
  Open(false);
  EXPECT_EQ(Get<QTabWidget>("TabbedNotebook1")->currentIndex(), 2);
}

TEST_F(OptionsDialogTest, ControlsSendAsTheUserChangesThem) {
  Open();
  Sends();
  d_->Knob("PartVolumeKnob")->SetCurrentValue(90);  // from code: nothing
  EXPECT_TRUE(Sends().empty());
  d_->Knob("ReverbKnob")->OnValueChanged(d_->Knob("ReverbKnob"));  // no change: nothing
  d_->Knob("ReverbKnob")->SetCurrentValue(41);
  d_->Knob("ReverbKnob")->OnValueChanged(d_->Knob("ReverbKnob"));  // as a drag reports it
  Get<QSpinBox>("ChannelSpin")->setValue(2);  // the same channel
  // One message from three actions. 0xB1 is a controller on channel 2, as the status byte counts
  // channels from 0, and 91 is the reverb controller. The spin box already stood at 2, so setting
  // it again signals nothing.
  EXPECT_EQ(Sends(), (std::vector<Bytes>{{0xB1, 91, 41}}));
  EXPECT_EQ(TrackSettings.PartReverb[2], 41);
  Get<QComboBox>("PatchCombo")->setCurrentIndex(33);
  // A patch goes out as both halves of the bank select (controllers 0 and 32), then the program
  // change. The order matters, since a bank select takes effect with the program change after it.
  // The combo index is the program number itself.
  EXPECT_EQ(Sends(), (std::vector<Bytes>{{0xB1, 0, 0}, {0xB1, 32, 0}, {0xC1, 33}}));

  // The tuning knob: a press sounds note 81 on part 1's channel, a drag
  // tunes, the release ends the tone.
  TCustomKnob* tune = d_->Knob("TuneKnob");
  d_->show();
  Mouse(tune, QEvent::MouseButtonPress, tune->Centre());
  auto pressed = Sends();
  // Stops the test before back() is used on an empty list. Something precedes the note, so only
  // the last message is compared.
  ASSERT_GE(pressed.size(), 2u);
  EXPECT_EQ(pressed.back(), (Bytes{0x90, 81, 100}));
  Mouse(tune, QEvent::MouseButtonRelease, tune->Centre());
  // A note-on with velocity 0 is MIDI's other form of note-off.
  EXPECT_EQ(Sends().back(), (Bytes{0x90, 81, 0}));
}

// The expected messages are built from the values the knob itself reports during the drag, so the
// test depends neither on the knob's size nor on its angle scale.
TEST_F(OptionsDialogTest, AKnobDragSendsOneControllerPerValueChange) {
  Open();
  d_->show();
  Sends();
  TCustomKnob* knob = d_->Knob("PartVolumeKnob");
  const QPoint c = knob->Centre();
  const int r = knob->InnerRadius();
  std::vector<int> values;
  QPoint p = c + QPoint(-r, r);
  Mouse(knob, QEvent::MouseButtonPress, p);
  // Round the sweep in small steps, some of which land on the same value.
  for (int deg = -230; deg <= 50; deg += 3) {
    const double a = deg * 3.14159265358979 / 180;
    p = c + QPoint(int(r * std::cos(a)), int(r * std::sin(a)));
    QMouseEvent e(QEvent::MouseMove, QPointF(p), knob->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(knob, &e);
    if (values.empty() || values.back() != knob->CurrentValue()) values.push_back(knob->CurrentValue());
  }
  Mouse(knob, QEvent::MouseButtonRelease, p);
  std::vector<Bytes> want;
  for (size_t i = 1; i < values.size(); ++i) want.push_back({0xB1, 7, uint8_t(values[i])});
  // The first value counts as a change only if it differs from the starting 62. Values 0, 3, 5
  // expect three messages; 62, 64 expect only the one for 64.
  if (!values.empty() && values.front() != 62) want.insert(want.begin(), {0xB1, 7, uint8_t(values.front())});
  // Keeps the comparison from passing on two nearly empty lists if the knob hardly moved.
  EXPECT_GT(want.size(), 20u);
  EXPECT_EQ(Sends(), want);
}

TEST_F(OptionsDialogTest, OkChecksTheEntriesTakesOverAndSaves) {
  Open();
  auto* solo = Get<QLineEdit>("SoloStrengthEdit");
  for (const char* bad : {"5", "101"}) {
    SCOPED_TRACE(bad);
    alerts_.Clear();
    solo->setText(bad);
    EXPECT_FALSE(d_->Accept());
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_NE(alerts_.alerts()[0].text.find("10"), std::string::npos);
    EXPECT_NE(alerts_.alerts()[0].text.find("100"), std::string::npos);
    EXPECT_EQ(d_->result(), 0);
  }
  EXPECT_EQ(saves_, 0);
  solo->setText("70");
  Get<QLineEdit>("AudioDelayEdit")->setText("120");
  Get<QCheckBox>("ScrollAheadCheckBox")->setChecked(true);
  // Cleared after the box was ticked, so the 1 found below can only come from Accept.
  UserSettings.ScrollAheadEnabled = 0;
  EXPECT_TRUE(d_->Accept());
  EXPECT_EQ(UserSettings.SoloStrength, 70);
  EXPECT_EQ(UserSettings.MuteOtherTracksDuringSolo, 1);
  EXPECT_EQ(UserSettings.AudioOutputDelay, 120);
  EXPECT_EQ(UserSettings.ScrollAheadNotation, 1);
  EXPECT_EQ(UserSettings.ScrollAheadEnabled, 1) << "the one box sets both";
  EXPECT_EQ(saves_, 1);
  // Off turns both off: the notation no longer draws ahead either.
  Open();
  Get<QCheckBox>("ScrollAheadCheckBox")->setChecked(false);
  EXPECT_TRUE(d_->Accept());
  EXPECT_EQ(UserSettings.ScrollAheadNotation, 0);
  EXPECT_EQ(UserSettings.ScrollAheadEnabled, 0);
}

// Typed in, 5 is refused, as the test above shows. A value that was already there and was not
// edited must neither block OK nor be changed.
TEST_F(OptionsDialogTest, AContentsLowSoloStrengthSurvivesAnUntouchedOk) {
  UserSettings.SoloStrength = 5;
  Open();
  EXPECT_TRUE(d_->Accept());
  EXPECT_EQ(UserSettings.SoloStrength, 5);
}

TEST_F(OptionsDialogTest, CancelRestoresThePartsAndSendsThemAgain) {
  Open();
  d_->Knob("PartVolumeKnob")->SetCurrentValue(10);
  d_->Knob("PartVolumeKnob")->OnValueChanged(d_->Knob("PartVolumeKnob"));
  EXPECT_EQ(TrackSettings.PartVolume[2], 10);
  // Drops the message for volume 10, so the list read after the cancel holds only what the cancel
  // sent.
  Sends();
  d_->reject();
  EXPECT_EQ(d_->result(), mrCancel);
  EXPECT_EQ(TrackSettings.PartVolume[2], 62);
  auto sent = Sends();
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0xB1, 7, 62}), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), Bytes{0xB5, 7, 66}), sent.end()) << "part 6 is not the content's";
  EXPECT_EQ(saves_, 0);
}
}  // namespace

namespace {

// Shown, the pages keep each caption under its knob, the longest patch name
// whole and no spin box wider than its numbers need.
TEST_F(OptionsDialogTest, TheLayoutShowsCaptionsUnderKnobsAndWholeNames) {
  Open(true);
  auto* tabs = Get<QTabWidget>("TabbedNotebook1");
  d_->show();
  auto* patch = Get<QComboBox>("PatchCombo");
  patch->setCurrentIndex(0);
  QTest::qWait(20);
  int longest = 0;
  for (int i = 0; i < patch->count(); ++i) longest = std::max(longest, patch->fontMetrics().horizontalAdvance(patch->itemText(i)));
  EXPECT_GE(patch->width(), longest + 20) << "the patch box clips its names";
  // Each page is made current before it is measured, since the widgets of a page never shown may
  // not have their final sizes yet.
  for (int page = 0; page < tabs->count(); ++page) {
    tabs->setCurrentIndex(page);
    QTest::qWait(20);
    for (QSpinBox* spin : tabs->widget(page)->findChildren<QSpinBox*>())
      EXPECT_LE(spin->width(), spin->sizeHint().width() + 2) << spin->objectName().toStdString();
  }
  tabs->setCurrentIndex(1);  // Audio
  QTest::qWait(20);
  for (auto [knob, label] : {std::pair{"AudioVolKnob", "AudioVolLabel"}, std::pair{"AudioPanKnob", "AudioPanLabel"}}) {
    QWidget* k = Get<QWidget>(knob);
    QWidget* l = Get<QWidget>(label);
    // Both edges are mapped to the dialog, so the two widgets need not share a parent. A knob
    // whose bottom is at y 160 and a label starting at 165 give 5; a negative gap means they
    // overlap.
    const int gap = l->mapTo(d_.get(), QPoint(0, 0)).y() - k->mapTo(d_.get(), QPoint(0, k->height())).y();
    EXPECT_GE(gap, 0) << label;
    EXPECT_LE(gap, 12) << label << " sits " << gap << " px below its knob";
  }
}

}  // namespace
