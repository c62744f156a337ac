// A click track recorded end to end: a song's wave plays on the virtual
// audio device while a scripted keyboard taps eight clicks through the
// engine's input path and the window's pump; the take is kept on track 11
// and converted into the bar array, each bar within one tick of its tap.
#include <cstdlib>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "mainwindow/BarTools.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MidiDeviceList.h"
#include "tests/mainwindow/MainWindowTestSupport.h"

namespace {

class ClickTrackRecordTest : public WaveSongTest {
protected:
  void SetUp() override {
    WaveSongTest::SetUp();
    ResetBarToolsState();
  }
  void TearDown() override {
    ResetBarArrayState();
    WaveSongTest::TearDown();
  }
  // One millisecond of the program: the engine, the stream, the returned
  // buffers, and every 10 ms the window's pump.
  void Millisecond() {
    Step(1000);
    virt_->Pump(Now());
    AnswerReturnedBuffers();
    if (++ms_ % 10 == 0) pump_.Pump();
  }

  int64_t ms_ = 0;
};

TEST_F(ClickTrackRecordTest, TappedClicksBecomeBarsWithinOneTick) {
  OpenRecordingPort();
  ASSERT_TRUE(sox_.Sox("-n -r 44100 -c 2 -b 16 KD001.WAV synth 5 sine 440"));
  waves_.wave[1] = sox_.Path("KD001.WAV");
  SongTypeFlags f;
  f.audioTracks = 1;
  waves_.types[1] = f;
  int dev = -1;
  auto keys = MidiDevices().AddVirtualInput("Scripted Keyboard", &dev);
  PortVars->InputDevice[1] = dev;
  ASSERT_TRUE(OpenMidiIn(nullptr, 1, 0));
  PortVars->OpenInputs = 1;

  // The song loaded and stopped, as the developer has it before recording.
  PlaySongQueue({1}, false, 0);
  ASSERT_EQ(SongPlaying, 1);
  StopCurrentSong();
  ASSERT_EQ(SongPlaying, 0);
  ResizeBarArray(9);

  ClickRecordHost host;
  host.play = [] { PlayCurrentSong(false, true); };
  ASSERT_TRUE(RecordClickTrack(host));
  ASSERT_EQ(SongPlaying, 1);
  ASSERT_EQ(PlayMediaType, 0);
  ASSERT_EQ(TempoFirst->Tempo, 120);

  // Eight taps at uneven times; each expected at the wave frame heard then.
  std::vector<int64_t> heard;
  const int tapsMs[] = {310, 777, 1204, 1650, 2113, 2590, 3001, 3498};
  for (int at : tapsMs) {
    while (ms_ < at) Millisecond();
    heard.push_back(WaveOutPositionBytes() / 4);
    keys->Push(0x90, 60, 90, Now());
    for (int i = 0; i < 60; ++i) Millisecond();
    keys->Push(0x80, 60, 0, Now());
  }
  for (int i = 0; i < 100; ++i) Millisecond();
  boxes_.SetAnswer(IDYES);  // keep the take
  StopCurrentSong();
  ASSERT_EQ(SongPlaying, 0);
  // The take starts with a click at the record start, then the taps.
  ASSERT_EQ(CountClickTrackNotes(), 9);

  boxes_.Clear();
  boxes_.SetAnswer(IDOK);
  ASSERT_TRUE(ConvertClickTrackToBarArray(false));
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes().front().text;
  ASSERT_EQ(BarArray.size(), 9u);
  EXPECT_EQ(BarArray[0].SamplePosition, 0);
  int64_t largest = 0;
  for (size_t k = 0; k < heard.size(); ++k) {
    EXPECT_NEAR(BarArray[k + 1].SamplePosition, heard[k], 46) << "tap " << k + 1;
    largest = std::max<int64_t>(largest, std::llabs(BarArray[k + 1].SamplePosition - heard[k]));
  }
  RecordProperty("largest_deviation_frames", std::to_string(largest));
  std::printf("taps against bars: largest deviation %lld frames\n", static_cast<long long>(largest));
  EXPECT_EQ(BarCount, 9);
}

}  // namespace
