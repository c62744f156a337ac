/*
 * Drives the MIDI driver dialog against a made-up list of devices, so no real port is opened. Each
 * test gets fresh global blocks and a temporary settings folder. It sets the lists and the latency
 * box through the widgets' object names, then presses OK or calls accept. The results are read
 * from the port and switch blocks, the port names and the settings file. Tests that run the modal
 * dialog must queue their actions beforehand, because the call returns only after the dialog
 * closes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiPort.h"
#include "shared/MessageBox.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"
#include "song/MidiDevices.h"
#include "song/ui/TDRIVERS.h"
#include "tests/shared/settings_test_support.h"

using namespace settings_test;

namespace {

// Both lists hold a device with an empty name, which the dialog must leave out. A test changes
// failing to make an output refuse to open.
class FakeDevices : public MidiDeviceAccess {
public:
  std::vector<MidiDeviceInfo> ins{{"USB Keyboard MIDI 1", kTechPort}, {"", kTechPort}};
  std::vector<MidiDeviceInfo> outs{{"Keyfolio Synthesizer", kTechSoftwareSynth},
                                   {"Midi Through Port-0", kTechPort},
                                   {"", kTechPort}};
  std::set<std::string> failing;
  // Differs from the 30 that SetUp stores, so a test can tell a measured latency from a stored
  // one.
  int latency = 85;
  std::vector<MidiDeviceInfo> InputDevices() override { return ins; }
  std::vector<MidiDeviceInfo> OutputDevices() override { return outs; }
  bool OpenInput(int) override { return true; }
  bool OpenOutput(int port) override {
    // The device is looked up through PortVars, so the caller must have entered its index for this
    // port before opening it.
    if (failing.count(outs[size_t(PortVars->OutputDevice[port])].name)) return false;
    // Gives each port a handle of its own that is not zero.
    PortVars->OutputHandle[port] = 200 + port;
    return true;
  }
  void CloseInput(int) override {}
  void CloseOutput(int) override {}
  // Only the built-in synthesizer has a latency to measure; -1 stands for none.
  int MeasuredLatencyMs(int device) override { return device == kBuiltInSynthDevice ? latency : -1; }
};

class DriversDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      // An already chosen platform is respected; otherwise no display is needed.
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // Qt keeps referring to argc and argv for as long as the application lives, so they must be
      // static.
      static int argc = 1;
      static char name[] = "test_song_ui";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
  }
  void SetUp() override {
    ResetStringTableState();
    // The device state is reset before the blocks are made and again after they are freed, so no
    // test sees the ports of another.
    ResetMidiDeviceState();
    PortVars = AllocGlobalBlock<TPortVars>();
    Switches = AllocGlobalBlock<TSwitches>();
    TrackVars = AllocGlobalBlock<TTrackVars>();
    Switches->SynthLatency = 30;
    // Both folders are the temporary one. KF is the start of the settings file's name, KF_ZBP.INI.
    paths = {folder.Folder(), folder.Folder(), "", "KF"};
  }
  void TearDown() override {
    FreeGlobalBlock(PortVars);
    FreeGlobalBlock(Switches);
    FreeGlobalBlock(TrackVars);
    ResetMidiDeviceState();
  }
  // Gives the selected names in the order of the list, not in the order they were chosen.
  static std::vector<std::string> Selected(TDRIVERS& d, const char* list) {
    std::vector<std::string> out;
    auto* l = d.findChild<QListWidget*>(list);
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->isSelected()) out.push_back(l->item(i)->text().toStdString());
    return out;
  }
  // Sets every item one way or the other, so the former selection is replaced. A name that is not
  // in the list has no effect.
  static void Select(TDRIVERS& d, const char* list, const std::set<std::string>& names) {
    auto* l = d.findChild<QListWidget*>(list);
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(names.count(l->item(i)->text().toStdString()) > 0);
  }
  FakeDevices devices;
  TempFolder folder;
  SettingsPaths paths;
  RecordingMessageSink boxes{IDYES};
};

TEST_F(DriversDialogTest, ListsTheBuiltInSynthesizerAndSelectsTheOpenPorts) {
  // The port is opened before the dialog is made, because the dialog takes its selection from the
  // ports already open.
  ASSERT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  TDRIVERS d(devices);
  EXPECT_EQ(d.windowTitle().toStdString(), "MIDI Driver Setup ");
  EXPECT_TRUE(d.font().bold());
  EXPECT_EQ(d.InputItems(), (std::vector<std::string>{"<None>", "USB Keyboard MIDI 1"})) << "empty names are left out";
  EXPECT_EQ(d.OutputItems(), (std::vector<std::string>{"<None>", "Keyfolio Synthesizer", "Midi Through Port-0"}));
  EXPECT_EQ(Selected(d, "ListBoxID101"), (std::vector<std::string>{"<None>"}));
  EXPECT_EQ(Selected(d, "ListBoxID102"), (std::vector<std::string>{"Keyfolio Synthesizer"}));
  EXPECT_EQ(d.findChild<QLineEdit*>("OutputDelayEdit")->text().toStdString(), "85") << "the synthesizer's own";
  // The count includes the output without a name, although the list shows only two devices.
  EXPECT_EQ(PortVars->OutputDeviceCount.load(), 3);
}

TEST_F(DriversDialogTest, ALatencyOf2001IsRefusedBeforeAnyPortCloses) {
  ASSERT_TRUE(OpenMidiOutByName(devices, "Midi Through Port-0"));
  TDRIVERS d(devices);
  d.findChild<QLineEdit*>("OutputDelayEdit")->setText("2001");
  // The latency has to be checked before any port is closed. Otherwise a refused value would leave
  // the user without the port that was open.
  d.accept();
  EXPECT_NE(d.result(), mrOk) << "the dialog stays open";
  EXPECT_EQ(PortVars->OpenOutputs.load(), 1) << "the ports are untouched";
  EXPECT_EQ(Switches->SynthLatency.load(), 30);
}

TEST_F(DriversDialogTest, OkOpensTheSelectionByName) {
  TDRIVERS d(devices);
  Select(d, "ListBoxID101", {"USB Keyboard MIDI 1"});
  Select(d, "ListBoxID102", {"<None>", "Keyfolio Synthesizer", "Midi Through Port-0"});
  d.accept();
  EXPECT_EQ(d.result(), mrOk);
  EXPECT_EQ(PortVars->OpenInputs.load(), 1);
  EXPECT_EQ(PortVars->OpenOutputs.load(), 2) << "<None> is not a device";
  // The selected <None> takes no port, so the synthesizer gets entry 2 and this device entry 3.
  EXPECT_EQ(OutputPortNames[3], "(Midi Through Port-0)");
  EXPECT_EQ(Switches->SynthLatency.load(), 85) << "the built-in synthesizer first: its own latency";
  EXPECT_TRUE(boxes.boxes().empty());

  // A device that fails: every port closed, the dialog stays for another choice.
  devices.failing = {"Midi Through Port-0"};
  TDRIVERS d2(devices);
  Select(d2, "ListBoxID102", {"Keyfolio Synthesizer", "Midi Through Port-0"});
  d2.accept();
  EXPECT_NE(d2.result(), mrOk);
  // Two outputs were open from the first dialog. The synthesizer does not refuse to open, yet it
  // is not left open on its own.
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);
}

// The whole run: the dialog, the latency the built-in synthesizer reports,
// the settings file written and read again (reopening the ports by name).
TEST_F(DriversDialogTest, RunMidiDriverDialogWritesAndReopens) {
  // Queued before the dialog runs and carried out by the dialog's own event loop. The captured
  // locals are still alive then, since the call below has not returned.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TDRIVERS*>(QApplication::activeModalWidget());
    // A failed ASSERT in here leaves only the lambda, not the test.
    ASSERT_NE(d, nullptr);
    Select(*d, "ListBoxID101", {"USB Keyboard MIDI 1"});
    Select(*d, "ListBoxID102", {"Keyfolio Synthesizer"});
    d->findChild<QAbstractButton*>("OK")->click();
  });
  SettingsEngineBlocks engine{Switches, TrackVars};
  EXPECT_TRUE(RunMidiDriverDialog(false, devices, paths, engine));
  EXPECT_EQ(Switches->SynthLatency.load(), 85) << "the built-in synthesizer's own latency";
  const std::string text = ReadAll(folder.File("KF_ZBP.INI"));
  // The device name must stand on the line right after the section heading, with CR LF line ends.
  EXPECT_NE(text.find("[Output Ports]\r\nKeyfolio Synthesizer\r\n"), std::string::npos);
  EXPECT_NE(text.find("SynthOutputLatency=85\r\n"), std::string::npos);
  EXPECT_EQ(PortVars->OpenOutputs.load(), 1) << "reopened from the file";
  EXPECT_EQ(OutputPortNames[2], "(Keyfolio Synthesizer)");
  EXPECT_TRUE(boxes.boxes().empty());
}

// With the built-in synthesizer first, the box shows the latency its sound
// output measures and takes no typing, and says why; another output gives
// back the value to type, which OK keeps through the settings file and the
// next start.
TEST_F(DriversDialogTest, TheBuiltInSynthesizersLatencyIsShownReadOnlyAndATypedOneHolds) {
  ASSERT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TDRIVERS*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    auto* edit = d->findChild<QLineEdit*>("OutputDelayEdit");
    auto* note = d->findChild<QLabel*>("LatencyNote");
    EXPECT_EQ(edit->text().toStdString(), "85") << "the measured latency";
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), LoadStringById(9110));
    // A picture is saved only if the variable is set and not empty, so a normal run writes none.
    if (const char* shots = std::getenv("KEYFOLIO_TEST_SHOTS"); shots && *shots)
      d->grab().save(QString::fromUtf8(shots) + "/driver_dialog_latency.png");
    Select(*d, "ListBoxID101", {"USB Keyboard MIDI 1"});
    // Changing the selection updates the box and the note at once, before OK. The 30 checked below
    // is the value from SetUp, not the 85 that was shown.
    Select(*d, "ListBoxID102", {"Midi Through Port-0"});
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(edit->text().toStdString(), "30") << "the value to type is back";
    edit->setText("500");
    d->findChild<QAbstractButton*>("OK")->click();
  });
  RecordingMessageSink no{IDNO};  // keep the latency when asked to set 0 for a port
  SettingsEngineBlocks engine{Switches, TrackVars};
  ASSERT_TRUE(RunMidiDriverDialog(false, devices, paths, engine));
  EXPECT_EQ(Switches->SynthLatency.load(), 500);
  EXPECT_NE(ReadAll(folder.File("KF_ZBP.INI")).find("SynthOutputLatency=500\r\n"), std::string::npos);

  // The next start: the file read again, then the start-up's latency check.
  CloseAllMidiDevicePorts(devices);
  // With the ports closed and the latency at 0, the 500 checked below can only come from the file.
  Switches->SynthLatency = 0;
  DeviceSettingsPorts ports(devices);
  ReadSettingsFile(paths, &ports, engine);
  // The first output is not the built-in synthesizer, so this check leaves the typed latency as it
  // was read.
  CheckSynthLatencyForOutput(devices, false);
  EXPECT_EQ(Switches->SynthLatency.load(), 500);
  TDRIVERS again(devices);
  EXPECT_EQ(again.findChild<QLineEdit*>("OutputDelayEdit")->text().toStdString(), "500");
  EXPECT_FALSE(again.findChild<QLineEdit*>("OutputDelayEdit")->isReadOnly());
}

// Enter in the latency box presses OK once: one alert for a bad value.
TEST_F(DriversDialogTest, EnterOnAnOutOfRangeLatencyShowsOneAlert) {
  ASSERT_TRUE(OpenMidiOutByName(devices, "Midi Through Port-0"));
  TDRIVERS d(devices);
  // The dialog is shown because the test goes by the focus and by the dialog still being visible
  // afterwards.
  d.show();
  auto* edit = d.findChild<QLineEdit*>("OutputDelayEdit");
  edit->setText("2001");
  edit->setFocus();
  // Created after the text is set, so it counts only the alerts that Enter brings up.
  RecordingAlertSink alerts;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  // The key goes to the edit field itself, as when typing. Both the field and the dialog could
  // react to Enter, and two reactions would show two alerts.
  QApplication::sendEvent(edit, &press);
  EXPECT_EQ(alerts.alerts().size(), 1u);
  EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
  EXPECT_EQ(Switches->SynthLatency.load(), 30);
}

}  // namespace
