// The device list and opening ports by device: the built-in synthesizer
// first, no mapper, failed opens that do not count, aliases that survive a
// close and reopen, stable ALSA names; the tempo conversion and the tension
// map the engine hands the program.
#include <gtest/gtest.h>

#include <set>

#include "EngineTestSupport.h"
#include "platform/engine/AlsaSequencer.h"
#include "platform/engine/EngineTempoMap.h"

namespace {
class DevicesTest : public EngineTest {};

TEST_F(DevicesTest, TheBuiltInSynthesizerIsDeviceZeroAndNamesAreUniqueAndShort) {
  RefreshMidiDevices();
  MidiDevices().RecordingDevice();
  ASSERT_GE(MidiOutDeviceCount(), 2);
  EXPECT_EQ(MidiOutDeviceName(0), kBuiltinSynthName);
  EXPECT_EQ(MidiOutDeviceTechnology(0), kTechSoftwareSynth);
  EXPECT_EQ(MidiOutDeviceName(-1), "");  // no mapper
  EXPECT_EQ(MidiOutDeviceName(MidiOutDeviceCount()), "");
  std::set<std::string> names;
  for (int d = 0; d < MidiOutDeviceCount(); ++d) {
    EXPECT_LE(MidiOutDeviceName(d).size(), 31u);
    EXPECT_TRUE(names.insert(MidiOutDeviceName(d)).second) << MidiOutDeviceName(d);
  }
  if (!AlsaSequencer::Instance().Available()) {
    EXPECT_EQ(MidiInDeviceCount(), 0);
  }
}

TEST_F(DevicesTest, AFailedOpenDoesNotCountAsOpen) {
  int bad = MidiDevices().AddOutput({"Broken", kTechPort, [](std::string* e) -> std::shared_ptr<MidiOutputPort> {
                                       *e = "device gone";
                                       return nullptr;
                                     }});
  for (int dev : {bad, -1, 99}) {
    SCOPED_TRACE(dev);
    PortVars->OutputDevice[3] = dev;
    EXPECT_FALSE(OpenMidiOut(3));
    EXPECT_EQ(PortVars->OutputHandle[3].load(), 0);
    EXPECT_FALSE(EngineLastError().empty());
  }
  SendOut(3, 0x90, 60, 100, 3);
  WaitForBufferToEmpty(100);
  EXPECT_EQ(rec_->Size(), 0u);
  CloseMidiOut(3);  // closing what never opened is harmless
}

TEST_F(DevicesTest, AliasedPortsFollowTheirDeviceThroughACloseAndReopen) {
  PortVars->OutputHandle[2] = PortVars->OutputHandle[1].load();  // the driver set-up's alias
  SendOut(2, 0x90, 60, 100, 3);
  WaitForBufferToEmpty(100);
  EXPECT_EQ(rec_->Size(), 1u);
  CloseMidiOut(1);  // e.g. a media clip takes port 1
  SendOut(2, 0x90, 61, 100, 3);
  WaitForBufferToEmpty(100);
  EXPECT_EQ(rec_->Size(), 1u);  // the device is closed: nothing, and nothing stale
  ASSERT_TRUE(OpenMidiOut(1));
  SendOut(2, 0x90, 62, 100, 3);
  WaitForBufferToEmpty(100);
  ASSERT_EQ(rec_->Size(), 2u);
  EXPECT_EQ(rec_->Log()[1].bytes[1], 62);
}

TEST(AlsaNames, StableNamesCarryNoNumbers) {
  EXPECT_EQ(AlsaSequencer::StableName("Midi Through", "Midi Through Port-0"), "Midi Through Port-0");
  EXPECT_EQ(AlsaSequencer::StableName("USB Keystation", "MIDI 1"), "USB Keystation MIDI 1");
  EXPECT_EQ(AlsaSequencer::StableName("A very long client name here", "and its port"),
            std::string("A very long client name here and its port").substr(0, 31));
}

TEST(EngineTempoMap, TicksPerSecondRoundHalvesToEvenAndAreHeldIn16Bits) {
  struct Case {
    int32_t tempo, resolution;
    uint16_t tps;
  };
  for (const Case& c : {Case{120, 480, 960}, Case{90, 480, 720}, Case{3, 10, 0}, Case{9, 10, 2}, Case{15, 10, 2},
                        Case{21, 10, 4}, Case{100, 96, 160}, Case{500, 9600, uint16_t(80000 - 65536)},
                        Case{0, 480, 0}}) {
    SCOPED_TRACE(testing::Message() << c.tempo << " bpm at " << c.resolution);
    EXPECT_EQ(EngineTempoMap::TicksPerSecond(c.tempo, c.resolution), c.tps);
  }
}

TEST(EngineTempoMap, TickAndTimeConvertBothWaysOverTheChain) {
  TTempoNode n3{nullptr, 150, 3840, 0};
  TTempoNode n2{&n3, 90, 1920, 0};
  TTempoNode n1{&n2, 120, 0, 0};
  EngineTempoMap map;
  map.Build(&n1, 480);
  EXPECT_DOUBLE_EQ(map.TickToUs(1920), 2e6);
  EXPECT_DOUBLE_EQ(map.TickToUs(3840), 2e6 + 1920 * 1e6 / 720);
  for (int64_t tick : {0, 1, 959, 1919, 1920, 1921, 3839, 3840, 100000}) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(map.UsToTick(map.TickToUs(tick)), tick);
    EXPECT_EQ(map.UsToTick(map.TickToUs(tick) - 1), tick - 1);
  }
  EngineTempoMap empty;
  empty.Build(nullptr, 480);
  EXPECT_DOUBLE_EQ(empty.TickToUs(960), 1e6);
  // A zero tempo does not stop time.
  TTempoNode z{nullptr, 0, 0, 0};
  empty.Build(&z, 480);
  EXPECT_DOUBLE_EQ(empty.TickToUs(2), 2e6);
}

}  // namespace
