// The parts' MIDI set-up, fine tuning, GM System On, the silencing at stop
// and the start's failure paths, as they arrive at the recording port.
#include <gtest/gtest.h>

#include "TransportTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;

class TransportSetupTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
  }
  std::vector<Bytes> Sends() {
    EXPECT_TRUE(WaitForBufferToEmpty(100));
    std::vector<Bytes> out;
    for (const RecordedMidi& m : rec_->Log()) out.push_back(m.bytes);
    rec_->Clear();
    return out;
  }
  // Five parts with distinct values: part 3 on "none", part 4 the guitar.
  static void FiveParts() {
    PartCount = 5;
    const uint8_t channel[] = {0, 1, 10, 0, 4, 16};
    for (int p = 1; p <= 5; ++p) {
      TrackSettings.PartChannel[p] = channel[p];
      TrackSettings.PartPatch[p] = uint8_t(10 + p);
      TrackSettings.PartBankMSB[p] = uint8_t(p);
      TrackSettings.PartBankLSB[p] = uint8_t(20 + p);
      TrackSettings.PartPan[p] = uint8_t(30 + p);
      TrackSettings.PartChorus[p] = uint8_t(40 + p);
      TrackSettings.PartReverb[p] = uint8_t(50 + p);
      TrackSettings.PartVolume[p] = uint8_t(60 + p);
    }
  }
};

// The messages of one part on a channel (0-based nibble), program `program`.
std::vector<Bytes> PartMessages(int p, int nibble, int program, bool bank = true) {
  uint8_t cc = uint8_t(0xB0 | nibble);
  std::vector<Bytes> v;
  if (bank) {
    v.push_back({cc, 0, uint8_t(p)});
    v.push_back({cc, 32, uint8_t(20 + p)});
  }
  if (program >= 0) v.push_back({uint8_t(0xC0 | nibble), uint8_t(program)});
  v.push_back({cc, 10, uint8_t(30 + p)});
  v.push_back({cc, 93, uint8_t(40 + p)});
  v.push_back({cc, 91, uint8_t(50 + p)});
  v.push_back({cc, 7, uint8_t(60 + p)});
  return v;
}

std::vector<Bytes> Join(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST_F(TransportSetupTest, EachPartGetsBankProgramAndControllersOnItsChannelAndNoneSendsNothing) {
  FiveParts();
  TrackVars->TrackPatch[5] = 99;  // the user changed part 5's patch: it stays
  SendTrackSettings();
  EXPECT_EQ(Sends(), Join({PartMessages(1, 0, 11), PartMessages(2, 9, 12, false), PartMessages(4, 3, 14),
                           PartMessages(5, 15, 99)}));
  const int channel[] = {0, 1, 10, 0, 4, 16};
  const int patch[] = {0, 11, 12, 13, 14, 99};
  for (int p = 1; p <= 5; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(TrackVars->TrackChannel[p], channel[p]);
    EXPECT_EQ(TrackVars->TrackPatch[p], patch[p]);
    EXPECT_EQ(TrackVars->TrackMode[p], 1);  // untouched: no part is muted
  }
  EXPECT_EQ(TrackVars->TrackPatch[6], 255) << "only PartCount parts are set up";
}

TEST_F(TransportSetupTest, GuitarFansOutToSixChannelsWithoutItsOwnChannel) {
  FiveParts();
  PartCount = 4;
  for (int forced : {0, 1}) {
    for (int own : {0, 4}) {
      SCOPED_TRACE("forced " + std::to_string(forced) + " own channel " + std::to_string(own));
      TrackSettings.ForcedGuitarChannel = uint8_t(forced);
      TrackSettings.PartChannel[4] = uint8_t(own);
      bool fans = !(forced && own);
      EXPECT_EQ(GuitarFansOut(), fans);
      SendTrackSettings();
      std::vector<Bytes> sent = Sends();
      std::vector<Bytes> guitar(sent.end() - (fans ? 42 : 7), sent.end());
      std::vector<Bytes> expected;
      for (const Bytes& m : PartMessages(4, 3, 14)) {
        if (!fans) {
          expected.push_back(m);
          continue;
        }
        for (int k = 0; k < 6; ++k) {  // GuitarBaseChannel 11: channels 11..16
          Bytes b = m;
          b[0] = uint8_t((m[0] & 0xF0) | (10 + k));
          expected.push_back(b);
        }
      }
      EXPECT_EQ(guitar, expected);
      EXPECT_EQ(TrackVars->TrackChannel[4], fans ? 0 : own);
    }
  }
  // A single note to the fanned-out guitar: channels 11..16.
  TrackSettings.ForcedGuitarChannel = 0;
  SendTrackEvent(GuitarTrackNumber, 0x93, 52, 90, 3);
  std::vector<Bytes> note;
  for (int ch = 10; ch < 16; ++ch) note.push_back({uint8_t(0x90 | ch), 52, 90});
  EXPECT_EQ(Sends(), note);
  // A base channel too high for six strings stays within channel 16.
  GuitarBaseChannel = 14;
  SendTrackEvent(GuitarTrackNumber, 0x93, 52, 90, 3);
  EXPECT_EQ(Sends(), note);
}

TEST_F(TransportSetupTest, PatchOptionsMuteAndTheBrushKit) {
  FiveParts();
  PartCount = 2;
  // No patch changes: nothing of bank or program, TrackPatch none.
  NoPatchChanges = 1;
  TrackVars->TrackPatch[1] = 7;
  SendTrackSettings();
  std::vector<Bytes> plain = Join({PartMessages(1, 0, -1, false), PartMessages(2, 9, -1, false)});
  EXPECT_EQ(Sends(), plain);
  EXPECT_EQ(TrackVars->TrackPatch[1], 255);
  EXPECT_EQ(TrackVars->TrackPatch[2], 255);

  // The brush kit only when the song asks for it and the synthesizer has it.
  NoPatchChanges = 0;
  for (int asks : {0, 1})
    for (int has : {0, 1}) {
      SCOPED_TRACE(std::to_string(asks) + std::to_string(has));
      SongUsesBrushes = uint8_t(asks);
      UserSettings.SoundCardSupportsBrushes = uint8_t(has);
      SendTrackSettings();
      EXPECT_EQ(Sends(), Join({PartMessages(1, 0, 11), PartMessages(2, 9, asks && has ? 40 : 12, false)}));
      EXPECT_EQ(TrackVars->TrackPatch[2], 12) << "the kit is sent, the part's patch is kept";
    }

  TrackSettings.PartMute[2] = 1;
  TrackVars->TrackMode[1] = TrackVars->TrackMode[2] = 2;
  SendTrackSettings();
  Sends();
  EXPECT_EQ(TrackVars->TrackMode[1], 2);
  EXPECT_EQ(TrackVars->TrackMode[2], 1);
}

TEST_F(TransportSetupTest, PartOnChannelNoneIgnoresSingleMessagesToo) {
  FiveParts();
  SendTrackEvent(3, 0xB0, 7, 100, 3);  // as the options dialog's volume knob would
  SendTrackEvent(1, 0xB0, 7, 100, 3);
  SendTrackEvent(12, 0xB5, 7, 100, 3);  // not a part: sent as it is
  EXPECT_EQ(Sends(), (std::vector<Bytes>{{0xB0, 7, 100}, {0xB5, 7, 100}}));
}

struct TuningCase {
  uint8_t mediaType;
  int16_t cents;
  int32_t fineTuning;
  int32_t value;  // sent value - 8192
  uint8_t msb, lsb;
};

TEST_F(TransportSetupTest, FineTuningFollowsTheAudioPitchAndTheSetting) {
  const TuningCase cases[] = {
      {2, 50, 0, 4096, 96, 0},        // round(50 x 81.91) = 4096: 12288
      {1, 50, 0, 0, 64, 0},           // MIDI alone: the audio pitch does not count
      {1, 0, 100, 100, 64, 100},      // the stored fine tuning always does
      {3, -30, 0, -2457, 44, 103},    // round(-2457.3)
      {2, 100, 1000, 8191, 127, 127}, // clamped, never a data byte of 128
      {0, -100, -50, -8192, 0, 0},
  };
  for (const TuningCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mediaType) + " " + std::to_string(c.cents) + " " + std::to_string(c.fineTuning));
    PlayMediaType = c.mediaType;
    PitchCents = c.cents;
    TrackSettings.FineTuning = c.fineTuning;
    EXPECT_EQ(PlaybackFineTuning(), c.value);
    SendChannelFineTuning(PlaybackFineTuning());
    std::vector<Bytes> expected;
    for (int ch = 0; ch < 16; ++ch) {
      if (ch == 9) continue;  // percussion has no tuning
      uint8_t cc = uint8_t(0xB0 | ch);
      expected.insert(expected.end(), {{cc, 101, 0}, {cc, 100, 1}, {cc, 6, c.msb}, {cc, 38, c.lsb}});
    }
    EXPECT_EQ(Sends(), expected);
  }
  SendChannelFineTuning(20000);  // out of range: clamped
  EXPECT_EQ(Sends()[2], (Bytes{0xB0, 6, 127}));
}

TEST_F(TransportSetupTest, StopSilencesEveryChannelAndCentresThePitchWheel) {
  LoadFixture("loop_song.mid");
  FixtureParts();
  bool mediaStopped = false;
  TransportHooks hooks = GetTransportHooks();
  hooks.stopMedia = [&] { mediaStopped = true; };
  SetTransportHooks(hooks);
  Switches->SendMidiStop = 1;
  ASSERT_TRUE(StartPlayback());
  RunUntil(kStartUs + 100'000);  // notes 60, 36 (channel 2) and 36 (channel 10) sound
  rec_->Clear();
  posted_.clear();
  StopPlayback(false);
  EXPECT_FALSE(mediaStopped) << "pause stops the engine only";
  std::vector<Bytes> sent = Sends();
  std::vector<Bytes> expected = {{0x80, 60, 0}, {0x81, 36, 0}, {0x89, 36, 0}};
  for (uint8_t c : {1, 64})
    for (int ch = 0; ch < 16; ++ch) expected.push_back({uint8_t(0xB0 | ch), c, 0});
  for (int ch = 0; ch < 16; ++ch) expected.push_back({uint8_t(0xE0 | ch), 0x00, 0x40});
  expected.push_back({0xFC});
  EXPECT_EQ(sent, expected);
  for (const Bytes& m : sent)
    for (size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i], 0x80);
  EXPECT_EQ(posted_, (std::vector<PostedMessage>{{kMsgPositionChanged, 0, 0}}));
  EXPECT_EQ(Switches->Playing, 0);

  ASSERT_TRUE(StartPlayback());
  StopPlayback();
  EXPECT_TRUE(mediaStopped);
}

TEST_F(TransportSetupTest, SystemOnGoesToEveryOpenPortAndItsWaitEnds) {
  int device = MidiDevices().AddOutput({"Second Port", kTechPort, [](std::string*) {
                                          static auto port = std::make_shared<RecordingPort>();
                                          return std::shared_ptr<MidiOutputPort>(port);
                                        }});
  PortVars->OutputDevice[2] = device;
  ASSERT_TRUE(OpenMidiOut(2));
  PortVars->OpenOutputs = 2;
  auto second = std::static_pointer_cast<RecordingPort>(MidiEngine::Instance().OutputPortObject(2));
  ASSERT_TRUE(second);
  second->Clear();
  const Bytes on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_TRUE(SendGMSystemOn());
  EXPECT_EQ(Sends(), std::vector<Bytes>{on});
  ASSERT_EQ(second->Size(), 1u);
  EXPECT_EQ(second->Log()[0].bytes, on);

  // An engine that never gets to the buffer: the wait gives up (2 s on the
  // program clock), and the engine frees the buffer when it finally sends it.
  TransportHooks hooks = GetTransportHooks();
  hooks.pump = [this] { clock_->AdvanceMs(1); };
  SetTransportHooks(hooks);
  int64_t before = NowMs();
  EXPECT_FALSE(SendGMSystemOn());
  EXPECT_GE(NowMs() - before, 2000);
  EXPECT_LT(NowMs() - before, 4100);
  EXPECT_EQ(Sends(), std::vector<Bytes>{on});  // sent late, once
}

TEST_F(TransportSetupTest, FailedStartShowsTheTimerMessageAndStops) {
  AssignPortVars(nullptr);  // the engine cannot start without its blocks
  EXPECT_FALSE(StartPlayback());
  AssignPortVars(PortVars);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(210));
  EXPECT_EQ(Switches->Playing, 0);
  EXPECT_EQ(posted_, (std::vector<PostedMessage>{{kMsgPositionChanged, 0, 0}}));
}

TEST_F(TransportSetupTest, CountInIsWaitedOutAndAStuckOneTimesOut) {
  LoadFixture("loop_song.mid");
  FixtureParts();
  int mediaStarts = 0;
  TransportHooks hooks = GetTransportHooks();
  hooks.startMedia = [&] { ++mediaStarts; };
  SetTransportHooks(hooks);
  PlayMediaType = 2;
  Switches->CountIn = 1;
  ASSERT_TRUE(StartPlayback());
  // One bar of 4/4 at 120 bpm, pumped a millisecond at a time.
  EXPECT_NEAR(double(Now() - kStartUs), 2'000'000, 1000);
  EXPECT_FALSE(InCountDown());
  EXPECT_EQ(mediaStarts, 1);
  StopPlayback();
  EXPECT_EQ(Switches->CountIn, 0) << "the stop clears the count-in";

  // Nobody runs the engine: the wait ends after a bar and its margin.
  Switches->CountIn = 1;
  hooks.pump = [this] { clock_->AdvanceMs(1); };
  SetTransportHooks(hooks);
  int64_t before = NowMs();
  EXPECT_FALSE(StartPlayback());
  EXPECT_GE(NowMs() - before, 4000);
  EXPECT_EQ(mediaStarts, 1);
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_EQ(boxes_.boxes().back().text, LoadStringById(kStrCountInStuck));
  EXPECT_EQ(Switches->Playing, 0);
}
}  // namespace
