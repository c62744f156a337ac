/*
 * Checks how MIDI ports are opened, named, aliased, recommended and restored from settings, mostly
 * against a fake device list, so no hardware is needed. The code under test stores a device index
 * in PortVars, asks the device access object to open the port, and then records the name and the
 * number of open ports. Tests read the result from the PortVars and Switches blocks and the port
 * name tables, which are global and are set up afresh for each test. Questions and errors go to a
 * recording message sink that also supplies the user's answer. The last test uses the engine's
 * real list.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/MidiPort.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "song/MidiDevices.h"

namespace {

// Devices as the engine lists them; opening stores a fresh handle as the
// engine does. Devices named in `failing` refuse to open.
class FakeDevices : public MidiDeviceAccess {
public:
  std::vector<MidiDeviceInfo> ins, outs;
  std::set<std::string> failing;
  // Ports in the order they were closed, which lets a test see that aliases are not closed as if
  // they were ports.
  std::vector<int> closedOutputs;
  int latency = 93;
  // Each successful open takes a new number, so a handle left over from an earlier open can be
  // told from the current one.
  int nextHandle = 100;

  std::vector<MidiDeviceInfo> InputDevices() override { return ins; }
  std::vector<MidiDeviceInfo> OutputDevices() override { return outs; }
  // The device index is taken from PortVars, so the caller must store a valid one there before it
  // opens the port; the index is not checked here.
  bool OpenInput(int port) override { return !failing.count(ins[size_t(PortVars->InputDevice[port])].name); }
  bool OpenOutput(int port) override {
    // A refused open leaves the port's old handle in place.
    if (failing.count(outs[size_t(PortVars->OutputDevice[port])].name)) return false;
    PortVars->OutputHandle[port] = nextHandle++;
    return true;
  }
  void CloseInput(int) override {}
  // The handle is not cleared here, so a test that finds it 0 after closing has seen the work of
  // the code under test.
  void CloseOutput(int port) override { closedOutputs.push_back(port); }
  // -1 stands for a device that cannot report a latency.
  int MeasuredLatencyMs(int device) override { return device == kBuiltInSynthDevice ? latency : -1; }
};

const MidiDeviceInfo kSynth{"Keyfolio Synthesizer", kTechSoftwareSynth};
const MidiDeviceInfo kThru{"Midi Through Port-0", kTechPort};
const MidiDeviceInfo kKeyboard{"USB Keyboard MIDI 1", kTechPort};

class MidiDevicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    ResetMidiDeviceState();
    ResetUserSettings();
    PortVars = AllocGlobalBlock<TPortVars>();
    Switches = AllocGlobalBlock<TSwitches>();
    TrackVars = AllocGlobalBlock<TTrackVars>();
    Switches->MidiThru = 1;
    devices.ins = {kKeyboard};
    // The order fixes the device indexes the tests expect: 0 is the synthesizer and 1 the through
    // port.
    devices.outs = {kSynth, kThru};
  }
  void TearDown() override {
    FreeGlobalBlock(PortVars);
    FreeGlobalBlock(Switches);
    FreeGlobalBlock(TrackVars);
    ResetMidiDeviceState();
  }
  FakeDevices devices;
  // It is not passed to the code under test: while it exists, message boxes arrive here and are
  // answered with Yes unless a test calls SetAnswer.
  RecordingMessageSink boxes{IDYES};
};

// Ports are numbered in the order of opening and devices by their place in the list. The through
// port is opened first, so port 1 holds device 1 and port 2 holds device 0. Blanks around a name
// are ignored.
TEST_F(MidiDevicesTest, OpenByNameStoresThePortAndItsName) {
  EXPECT_EQ(CountMidiDevices(devices), 2);
  EXPECT_EQ(PortVars->InputDeviceCount.load(), 1);
  EXPECT_EQ(PortVars->OutputDeviceCount.load(), 2);

  EXPECT_TRUE(OpenMidiOutByName(devices, "  Midi Through Port-0 "));
  EXPECT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  EXPECT_TRUE(OpenMidiInByName(devices, "USB Keyboard MIDI 1"));
  EXPECT_EQ(PortVars->OpenOutputs.load(), 2);
  EXPECT_EQ(PortVars->OutputDevice[1].load(), 1);
  EXPECT_EQ(PortVars->OutputDevice[2].load(), 0);
  EXPECT_EQ(OutputPortNames[1], "Midi Through Port-0");
  EXPECT_EQ(InputPortNames[1], "USB Keyboard MIDI 1");
  EXPECT_TRUE(boxes.boxes().empty());
}

// The message quotes at most 80 characters of the name, so the 100 letters come back as 80.
TEST_F(MidiDevicesTest, UnknownAndFailingDevices) {
  const std::string longName(100, 'x');
  EXPECT_FALSE(OpenMidiOutByName(devices, longName));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The Output Device '" + std::string(80, 'x') + "' is not installed on your system.");
  EXPECT_FALSE(OpenMidiInByName(devices, "Gone"));
  EXPECT_EQ(boxes.boxes()[1].text, "The Input Device 'Gone' is not installed on your system.");

  // A device that is there but does not open is not counted as open.
  devices.failing = {"Midi Through Port-0"};
  EXPECT_FALSE(OpenMidiOutByName(devices, "Midi Through Port-0"));
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);
  EXPECT_EQ(OutputPortNames[1], "");
}

// With one port open, ports 2 to 16 borrow its handle and show its name in brackets.
TEST_F(MidiDevicesTest, FreeOutputsAliasTheLastOpenPortAndFollowIt) {
  ASSERT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  AliasFreeOutputs();
  for (int k = 2; k <= 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(OutputPortNames[k], "(Keyfolio Synthesizer)");
    EXPECT_EQ(PortVars->OutputHandle[k].load(), PortVars->OutputHandle[1].load());
  }
  // Port 1 closed and opened again gets a new handle: refreshing the aliases
  // takes it, instead of keeping the closed port's.
  ASSERT_TRUE(devices.OpenOutput(1));
  // The fake was called directly, so only the handle of port 1 changed, from 100 to 101. The
  // aliases still hold 100 until this call.
  AliasFreeOutputs();
  EXPECT_EQ(PortVars->OutputHandle[16].load(), PortVars->OutputHandle[1].load());

  CloseAllMidiDevicePorts(devices);
  EXPECT_EQ(devices.closedOutputs, (std::vector<int>{1})) << "aliases are not ports";
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(OutputPortNames[k], "");
    EXPECT_EQ(PortVars->OutputHandle[k].load(), 0);
  }
}

// Technology values (1 port, 2 synthesizer, 3 square wave, 4 FM, 5 mapper,
// 6 wavetable, 7 software synthesizer) against the kinds the recommendation
// tries: a kind matches when the technology has all of its bits.
TEST_F(MidiDevicesTest, TechnologyKinds) {
  // Kinds are single bits. Technology 6 is 4 + 2, so it matches kinds 2 and 4 but not 1; 5 is 4 +
  // 1 and matches 4 and 1; 0 matches none.
  const struct {
    int technology, kind;
    bool matches;
  } cases[] = {
      {2, 2, true},  {3, 2, true},  {6, 2, true},  {7, 2, true},  {4, 2, false}, {1, 2, false}, {5, 2, false},
      {4, 4, true},  {5, 4, true},  {6, 4, true},  {7, 4, true},  {2, 4, false}, {3, 4, false},
      {1, 1, true},  {3, 1, true},  {5, 1, true},  {7, 1, true},  {2, 1, false}, {6, 1, false},
      {0, 1, false}, {0, 2, false}, {0, 4, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TechnologyMatchesKind(c.technology, c.kind), c.matches) << c.technology << " as kind " << c.kind;
}

// The rows pin the order of the tries: kind 2 first, with a "S/W SYNTH" name held back while
// another synthesizer is there, then a VSC name, then kind 4, then kind 1. "OPL3 FM" has
// technology 4, which lacks bit 2, so the VSC port is tried before it.
TEST_F(MidiDevicesTest, RecommendationPicksBySynthesizerThenNameThenPort) {
  const struct {
    const char* what;
    std::vector<MidiDeviceInfo> outs;
    std::set<std::string> failing;
    int expectedDevice;  // -1: nothing recommended
  } cases[] = {
      {"the built-in synthesizer", {kSynth, kThru}, {}, 0},
      {"a hardware synth before a S/W SYNTH", {{"Microsoft GS S/W Synth", 7}, {"SB Live Synth", 2}}, {}, 1},
      {"a S/W SYNTH when it is the only one", {kThru, {"Microsoft GS S/W Synth", 7}}, {}, 1},
      {"a VSC port by name", {kThru, {"Roland VSC", 1}}, {}, 1},
      {"an outside port last", {kThru}, {}, 0},
      {"a synthesizer that fails: the next kind", {kSynth, kThru}, {"Keyfolio Synthesizer"}, 1},
      {"an FM synthesizer does not outrank a VSC port", {{"OPL3 FM", 4}, {"Roland VSC", 1}}, {}, 1},
      {"an FM synthesizer before an outside port", {kThru, {"OPL3 FM", 4}}, {}, 1},
      {"a wavetable before an FM synthesizer", {{"OPL3 FM", 4}, {"AWE Wavetable", 6}}, {}, 1},
      {"nothing fits", {{"Unknown", 0}}, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.Clear();
    // The port opened for the previous row still counts as open; without this the next one would
    // not become port 1.
    PortVars->OpenOutputs = 0;
    devices.outs = c.outs;
    devices.failing = c.failing;
    int r = RecommendMidiOutput(devices);
    if (c.expectedDevice < 0) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(boxes.boxes().empty());
      continue;
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(PortVars->OpenOutputs.load(), 1);
    EXPECT_EQ(PortVars->OutputDevice[1].load(), c.expectedDevice);
    // Just one box is expected, so a device that refuses to open is passed over without a message.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string name = c.outs[size_t(c.expectedDevice)].name;
    EXPECT_EQ(boxes.boxes()[0].text, "For MIDI Output we recommend: " + name +
                                         ".\n\nKeep this setting? (NOTE: To change later choose File | Options | "
                                         "MIDI Options)");
    // The low bits of the type choose the buttons; the mask drops the icon and other flags.
    EXPECT_EQ(boxes.boxes()[0].type & 7u, unsigned(MB_YESNO));
  }
}

// The port is opened before the question is asked, so a No has to close it again.
TEST_F(MidiDevicesTest, DecliningTheRecommendationClosesThePortsAndStops) {
  boxes.SetAnswer(IDNO);
  EXPECT_EQ(RecommendMidiOutput(devices), 0);
  EXPECT_EQ(boxes.boxes().size(), 1u) << "no further kind is offered";
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);
  EXPECT_EQ(devices.closedOutputs, (std::vector<int>{1}));
  devices.outs.clear();
  EXPECT_EQ(RecommendMidiOutput(devices), 0);
}

TEST_F(MidiDevicesTest, SynthLatencyAfterTheDialog) {
  // The built-in synthesizer reports its own latency: taken without a question.
  ASSERT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  CheckSynthLatencyForOutput(devices);
  EXPECT_EQ(Switches->SynthLatency.load(), 93);
  EXPECT_TRUE(boxes.boxes().empty());

  // A "VSC" software synth with no latency is offered 420 ms.
  CloseAllMidiDevicePorts(devices);
  devices.outs = {kSynth, {"Roland VSC", 1}};
  // The offer for a VSC port depends on there being no latency yet, so the 93 from the first part
  // must go.
  Switches->SynthLatency = 0;
  ASSERT_TRUE(OpenMidiOutByName(devices, "Roland VSC"));
  CheckSynthLatencyForOutput(devices);
  EXPECT_EQ(Switches->SynthLatency.load(), 420);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(802) + " " + LoadStringById(803) + " " + LoadStringById(800));

  // A hardware port with a latency is offered 0; "No" keeps it.
  CloseAllMidiDevicePorts(devices);
  boxes.Clear();
  boxes.SetAnswer(IDNO);
  // The synthesizer stays at index 0 so that the through port is device 1, for which the fake
  // reports no latency.
  devices.outs = {kSynth, kThru};
  ASSERT_TRUE(OpenMidiOutByName(devices, "Midi Through Port-0"));
  Switches->SynthLatency = 250;
  CheckSynthLatencyForOutput(devices);
  EXPECT_EQ(Switches->SynthLatency.load(), 250);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(827) + " " + LoadStringById(828) + " " + LoadStringById(800));
  // At start-up only the software-synth question is asked.
  CheckSynthLatencyForOutput(devices, false);
  // The port and the latency of 250 are unchanged, so the same question would come again if the
  // flag did not hold it back.
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

// Accepting the dialog sets the latency, opens the chosen inputs and outputs and refreshes the
// aliases. The return value tells whether the dialog may close.
TEST_F(MidiDevicesTest, DriverSelection) {
  DriverSelection sel{120, {"USB Keyboard MIDI 1"}, {"Keyfolio Synthesizer"}};
  EXPECT_TRUE(ApplyDriverSelection(devices, sel));
  EXPECT_EQ(Switches->SynthLatency.load(), 120);
  EXPECT_EQ(PortVars->OpenInputs.load(), 1);
  EXPECT_EQ(PortVars->OpenOutputs.load(), 1);
  EXPECT_EQ(OutputPortNames[2], "(Keyfolio Synthesizer)");
  EXPECT_TRUE(boxes.boxes().empty());

  // A device that fails to open: every port closed, the dialog stays.
  devices.failing = {"Midi Through Port-0"};
  // The first output opens and the second fails, so the zero counts below show that ports already
  // opened are closed again, the input among them.
  sel.outputs = {"Keyfolio Synthesizer", "Midi Through Port-0"};
  EXPECT_FALSE(ApplyDriverSelection(devices, sel));
  EXPECT_EQ(PortVars->OpenInputs.load(), 0);
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);

  // No input chosen: string 53; "No" keeps the dialog open.
  devices.failing.clear();
  boxes.SetAnswer(IDNO);
  EXPECT_FALSE(ApplyDriverSelection(devices, {0, {}, {"Keyfolio Synthesizer"}}));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(53));
  boxes.Clear();
  boxes.SetAnswer(IDYES);
  // With neither an input nor an output chosen both questions come, 53 and then 54, and Yes to
  // both accepts the empty selection.
  EXPECT_TRUE(ApplyDriverSelection(devices, {0, {}, {}}));
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text, LoadStringById(54));
}

// The settings file reopens the ports by name and writes what is open.
TEST_F(MidiDevicesTest, SettingsFileReopensPortsByName) {
  // The process id keeps test runs going on at the same time out of each other's settings file.
  auto dir = std::filesystem::temp_directory_path() / ("kf-devices-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SettingsPaths paths{dir.string() + "/", dir.string() + "/", "", "KF"};
  SettingsEngineBlocks engine{Switches, TrackVars};
  DeviceSettingsPorts ports(devices);

  ASSERT_TRUE(OpenMidiInByName(devices, "USB Keyboard MIDI 1"));
  // The outputs are opened against the order of the device list, so a restore that followed the
  // list instead of the saved ports would fail the checks on devices 1 and 0 below.
  ASSERT_TRUE(OpenMidiOutByName(devices, "Midi Through Port-0"));
  ASSERT_TRUE(OpenMidiOutByName(devices, "Keyfolio Synthesizer"));
  ASSERT_TRUE(WriteSettingsFile(paths, &ports, engine));

  CloseAllMidiDevicePorts(devices);
  EXPECT_TRUE(ReadSettingsFile(paths, &ports, engine));
  EXPECT_EQ(PortVars->OpenInputs.load(), 1);
  EXPECT_EQ(PortVars->OpenOutputs.load(), 2);
  EXPECT_EQ(PortVars->OutputDevice[1].load(), 1);
  EXPECT_EQ(PortVars->OutputDevice[2].load(), 0);
  // Two outputs are open again, so the aliases begin at port 3 and follow port 2, the last one
  // opened.
  EXPECT_EQ(OutputPortNames[3], "(Keyfolio Synthesizer)");
  EXPECT_EQ(OutputPortNames[16], "(Keyfolio Synthesizer)");

  // The keyboard is unplugged: the message names it, nothing more opens.
  CloseAllMidiDevicePorts(devices);
  devices.ins.clear();
  EXPECT_FALSE(ReadSettingsFile(paths, &ports, engine));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "The Input Device 'USB Keyboard MIDI 1' is not installed on your system.");
  // The outputs are still installed, yet none is opened once an input is missing.
  EXPECT_EQ(PortVars->OpenOutputs.load(), 0);
  std::filesystem::remove_all(dir);
}

// The engine's own list: device 0 is the built-in synthesizer, which the
// recommendation takes, and which reports the audio output's latency.
TEST_F(MidiDevicesTest, EngineListStartsWithTheBuiltInSynthesizer) {
  // This list comes from the machine the test runs on, so only its first entry is known and the
  // count is compared with the list itself.
  EngineMidiDevices& engine = ProgramMidiDevices();
  engine.Refresh();
  const std::vector<MidiDeviceInfo> outs = engine.OutputDevices();
  ASSERT_FALSE(outs.empty());
  EXPECT_EQ(outs[0].name, kBuiltinSynthName);
  EXPECT_TRUE(TechnologyMatchesKind(outs[0].technology, 2)) << "it is recommended as a synthesizer";
  EXPECT_EQ(CountMidiDevices(engine), int(outs.size()));

  AudioOutput::Shared().UseDevice(std::make_unique<NullAudioDevice>());
  // 256 / 44100 of a second is about 5.8 ms, reported as 6.
  EXPECT_EQ(engine.MeasuredLatencyMs(kBuiltInSynthDevice), 6) << "256 frames at 44.1 kHz";
  EXPECT_EQ(engine.MeasuredLatencyMs(1), -1);
  AudioOutput::Shared().Close();
  EXPECT_EQ(engine.MeasuredLatencyMs(kBuiltInSynthDevice), -1) << "no audio device open";
  // The audio output is shared by the whole process, so it is reset for the tests that follow.
  AudioOutput::Shared().ResetForTests();
}

}  // namespace
