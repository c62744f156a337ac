// The MIDI the options dialog's controls send, as it arrives at the
// recording port, and what Cancel restores and sends again.
#include <gtest/gtest.h>

#include "content/ContentDefinition.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ProgramOptionsModel.h"
#include "tests/song/TransportTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Seeds each part's settings with a different offset plus the part number, so an expected byte
// names both its field and its part: 32 is part 2's pan (30 + 2), 42 its chorus, 62 its volume.
// The tests then drive a ProgramOptionsModel and compare what reached the recording port.
class ProgramOptionsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    // Part 1 on channel 1, 2 on 2, 3 on drums, 4 the guitar on its own
    // channel 5 (forced), 5 on "none".
    PartCount = 5;
    // Indexed by part number from 1, so the first entry is only filler; the 0 for part 5 means no
    // channel.
    const uint8_t channel[] = {0, 1, 2, 10, 5, 0};
    // Runs past the content's five parts, so the Cancel test can tell that the higher parts,
    // though they hold settings, are left alone.
    for (int p = 1; p <= kPartCount; ++p) {
      TrackSettings.PartChannel[p] = p <= 5 ? channel[p] : uint8_t(p);
      TrackSettings.PartPatch[p] = uint8_t(10 + p);
      TrackSettings.PartBankMSB[p] = uint8_t(p);
      TrackSettings.PartBankLSB[p] = uint8_t(20 + p);
      TrackSettings.PartPan[p] = uint8_t(30 + p);
      TrackSettings.PartChorus[p] = uint8_t(40 + p);
      TrackSettings.PartReverb[p] = uint8_t(50 + p);
      TrackSettings.PartVolume[p] = uint8_t(60 + p);
      TrackSettings.PartTranspose[p] = 0;
      TrackSettings.PartVelocity[p] = 0;
      TrackSettings.PartMute[p] = 0;
    }
    TrackSettings.ForcedGuitarChannel = 1;
    TrackSettings.FineTuning = 0;
    NoPatchChanges = 0;
    SemitoneShift = 0;
    CurrentTrack = 1;
  }
  void TearDown() override {
    CurrentTrack = 1;
    TransportTest::TearDown();
  }
  // Waits for the output to drain before reading the log, then clears it, so each call returns
  // only what was sent since the previous one. A bare call discards messages a test does not care
  // about.
  std::vector<Bytes> Sends() {
    EXPECT_TRUE(WaitForBufferToEmpty(100));
    std::vector<Bytes> out;
    for (const RecordedMidi& m : rec_->Log()) out.push_back(m.bytes);
    rec_->Clear();
    return out;
  }
  // The model's pauses are added up in sleeps_ instead of being waited out. The hook captures the
  // fixture, so the model must not outlive it.
  std::unique_ptr<ProgramOptionsModel> Open(int part) {
    auto m = std::make_unique<ProgramOptionsModel>();
    m->sleepMs = [this](int ms) { sleeps_ += ms; };
    m->SelectPart(part);
    return m;
  }
  int sleeps_ = 0;
};

TEST_F(ProgramOptionsTest, EachControlStoresAndSendsItsMessageOnThePartsChannel) {
  struct Case {
    const char* name;
    int part;
    std::function<void(ProgramOptionsModel&)> act;
    std::vector<Bytes> sent;
  };
  // The status byte's low nibble is the channel minus one: part 2 on channel 2 sends 0xB1, and
  // after moving to channel 7 it sends 0xB6. A bank change is followed by the program, because a
  // synthesizer applies a bank select only at the next program change.
  const std::vector<Case> cases = {
      {"volume", 2, [](auto& m) { m.SetVolume(99); }, {{0xB1, 7, 99}}},
      {"reverb", 2, [](auto& m) { m.SetReverb(5); }, {{0xB1, 91, 5}}},
      {"chorus", 1, [](auto& m) { m.SetChorus(6); }, {{0xB0, 93, 6}}},
      {"pan", 1, [](auto& m) { m.SetPan(0); }, {{0xB0, 10, 0}}},
      {"patch", 2, [](auto& m) { m.SetPatch(40); }, {{0xB1, 0, 2}, {0xB1, 32, 22}, {0xC1, 40}}},
      {"bank msb", 1, [](auto& m) { m.SetBankMSB(8); }, {{0xB0, 0, 8}, {0xB0, 32, 21}, {0xC0, 11}}},
      {"bank lsb", 1, [](auto& m) { m.SetBankLSB(9); }, {{0xB0, 0, 1}, {0xB0, 32, 9}, {0xC0, 11}}},
      {"drum patch: no bank", 3, [](auto& m) { m.SetPatch(25); }, {{0xC9, 25}}},
      {"all volume", 1, [](auto& m) { m.SetAllVolume(70); },
       {{0xB0, 7, 70}, {0xB1, 7, 70}, {0xB9, 7, 70}, {0xB4, 7, 70}}},  // part 5 on "none" sends nothing
      {"channel", 2, [](auto& m) { m.SetChannel(7); },
       {{0xB6, 0, 2}, {0xB6, 32, 22}, {0xC6, 12}, {0xB6, 10, 32}, {0xB6, 93, 42}, {0xB6, 91, 52}, {0xB6, 7, 62}}},
      {"same channel", 3, [](auto& m) { m.SetChannel(10); }, {}},
      {"none part", 5, [](auto& m) { m.SetVolume(1); }, {}},
  };
  const TTrackSettings base = TrackSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases write into the shared settings. Without this, the "channel" row would resend volume 99
    // and patch 40 from earlier rows instead of the seeded 62 and 12.
    TrackSettings = base;
    auto m = Open(c.part);
    c.act(*m);
    EXPECT_EQ(Sends(), c.sent);
  }
}

TEST_F(ProgramOptionsTest, StoredValuesReachTheSettingsAndTheEngine) {
  auto m = Open(2);
  m->SetVolume(99);
  m->SetPatch(40);
  m->SetChannel(7);
  EXPECT_EQ(TrackSettings.PartVolume[2], 99);
  EXPECT_EQ(TrackSettings.PartPatch[2], 40);
  EXPECT_EQ(TrackSettings.PartChannel[2], 7);
  EXPECT_EQ(TrackVars->TrackChannel[2], 7);
  EXPECT_EQ(TrackVars->TrackPatch[2], 40);
  m->SetMute(true);
  EXPECT_EQ(TrackVars->TrackMode[2], 1);
  m->SetMute(false);
  EXPECT_EQ(TrackVars->TrackMode[2], 2);
  SemitoneShift = 3;
  m->SetTranspose(-2);
  // The engine gets the sum of the global shift and the part's own transpose: 3 - 2 = 1.
  EXPECT_EQ(TrackVars->TrackTranspose[2], 1);
  m->SelectPart(3);
  m->SetTranspose(-2);
  EXPECT_EQ(TrackVars->TrackTranspose[3], -2) << "drums are not shifted";
  m->SetForcedGuitarChannel(false);
  EXPECT_EQ(TrackVars->TrackChannel[4], 0);
}

TEST_F(ProgramOptionsTest, NoPatchChangesStoresPatchAndBankButSendsNothing) {
  NoPatchChanges = 1;
  // A marker different from the seeded 12 and the new 40, so the check below shows that the
  // engine's patch was not touched.
  TrackVars->TrackPatch[2] = 255;
  auto m = Open(2);
  m->SetPatch(40);
  m->SetBankMSB(3);
  m->SetBankLSB(4);
  EXPECT_TRUE(Sends().empty());
  EXPECT_EQ(TrackSettings.PartPatch[2], 40);
  EXPECT_EQ(TrackSettings.PartBankMSB[2], 3);
  EXPECT_EQ(TrackSettings.PartBankLSB[2], 4);
  EXPECT_EQ(TrackVars->TrackPatch[2], 255);
  m->SetChannel(6);  // only the controllers
  EXPECT_EQ(Sends(), (std::vector<Bytes>{{0xB5, 10, 32}, {0xB5, 93, 42}, {0xB5, 91, 52}, {0xB5, 7, 62}}));
}

TEST_F(ProgramOptionsTest, GuitarPartMayUseChannelNoneAndFansOutThere) {
  EXPECT_EQ(ProgramOptionsModel::ChannelMinimum(4), 0);
  EXPECT_EQ(ProgramOptionsModel::ChannelMinimum(3), 1);
  auto m = Open(4);
  m->SetChannel(0);
  EXPECT_EQ(TrackVars->TrackChannel[4], 0);
  // Drops whatever the channel change sent, so that only the pan messages are counted.
  Sends();
  m->SetPan(12);
  auto sent = Sends();
  ASSERT_EQ(sent.size(), 6u) << "one per string channel";
  for (int k = 0; k < 6; ++k) EXPECT_EQ(sent[k], (Bytes{uint8_t(0xB0 | (GuitarBaseChannel - 1 + k)), 10, 12}));
}

TEST_F(ProgramOptionsTest, TuningKnobSoundsNote81WhileHeldAndSendsTheTuning) {
  auto m = Open(2);
  m->TunePressed();
  auto pressed = Sends();
  ASSERT_GE(pressed.size(), 2u);
  // A note-on with velocity 0 is a note-off, so a tone still sounding is ended before the new one
  // starts.
  EXPECT_EQ(pressed[pressed.size() - 2], (Bytes{0x90, 81, 0}));
  EXPECT_EQ(pressed.back(), (Bytes{0x90, 81, 100}));
  for (size_t i = 0; i + 2 < pressed.size(); ++i) EXPECT_EQ(pressed[i][0] & 0xF0, 0xB0) << "sustain off first";
  m->SetFineTuning(4096);
  auto tuned = Sends();
  EXPECT_EQ(TrackSettings.FineTuning, 4096);
  EXPECT_EQ(tuned.size(), 15u * 4);
  EXPECT_EQ(tuned[2], (Bytes{0xB0, 6, 96}));  // 4096 + 8192 = 96 x 128
  m->TuneReleased();
  EXPECT_EQ(Sends(), (std::vector<Bytes>{{0x90, 81, 0}}));

  // Part 1 on "none": the tone is on channel 1, never a status made from channel 0.
  TrackSettings.PartChannel[1] = 0;
  m->TunePressed();
  m->TuneReleased();
  // Only note messages are checked; the controllers sent before the tone are skipped.
  for (const Bytes& b : Sends()) {
    if ((b[0] & 0xF0) == 0x90) {
      EXPECT_EQ(b[0], 0x90);
    }
  }
}

TEST_F(ProgramOptionsTest, CancelRestoresEverythingAndResendsPartsUpToTheContentsCount) {
  Switches->MidiThru = 0;
  // Both brush flags are set before the model opens, which is why the drum part's program comes
  // back as 40 below instead of its stored 13.
  SongUsesBrushes = 1;
  UserSettings.SoundCardSupportsBrushes = 1;
  auto m = Open(2);
  m->SetVolume(1);
  m->SetChannel(9);
  m->SetFineTuning(100);
  m->SetMidiThru(true);
  m->SetNoPatchChanges(true);
  m->SelectPart(1);
  m->SetMute(true);
  // Discards the messages of the edits, leaving only what Cancel sends.
  Sends();
  m->Cancel();
  auto sent = Sends();

  EXPECT_EQ(TrackSettings.PartVolume[2], 62);
  EXPECT_EQ(TrackSettings.PartChannel[2], 2);
  EXPECT_EQ(TrackSettings.FineTuning, 0);
  EXPECT_EQ(Switches->MidiThru, 0);
  EXPECT_EQ(NoPatchChanges, 0);
  EXPECT_EQ(TrackVars->TrackChannel[2], 2);
  EXPECT_EQ(TrackVars->TrackMode[1], 2);

  // Must stop the test when it fails, since the iterator 60 places on would otherwise lie beyond
  // the end.
  ASSERT_EQ(sent.size() >= 60u, true);
  std::vector<Bytes> tail(sent.begin() + 60, sent.end());  // after the fine tuning
  std::vector<Bytes> want;
  // Channel minus one for parts 1 to 4, with an unused entry at index 0: the drums' channel 10
  // gives 9.
  const int nibble[] = {0, 0, 1, 9, 4};
  for (int p = 1; p <= 4; ++p) {  // part 5 on "none" sends nothing
    uint8_t cc = uint8_t(0xB0 | nibble[p]);
    if (p != 3) {
      want.push_back({cc, 0, uint8_t(p)});
      want.push_back({cc, 32, uint8_t(20 + p)});
    }
    want.push_back({uint8_t(0xC0 | nibble[p]), uint8_t(p == 3 ? 40 : 10 + p)});  // the brush kit
  }
  // A second loop, because the order counts: the banks and programs of all four parts come before
  // the first pan, chorus, reverb or volume.
  for (int p = 1; p <= 4; ++p) {
    uint8_t cc = uint8_t(0xB0 | nibble[p]);
    want.push_back({cc, 10, uint8_t(30 + p)});
    want.push_back({cc, 93, uint8_t(40 + p)});
    want.push_back({cc, 91, uint8_t(50 + p)});
    want.push_back({cc, 7, uint8_t(60 + p)});
  }
  EXPECT_EQ(tail, want);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(sent[i][0] & 0xF0, 0xB0);
  // Part 5 sends nothing but still takes its pause, so the total is 125 and not 100.
  EXPECT_EQ(sleeps_, 5 * 25) << "the pause after each part's program";
  for (int p = 6; p <= kPartCount; ++p) EXPECT_NE(TrackVars->TrackPatch[p], TrackSettings.PartPatch[p]);
}

TEST_F(ProgramOptionsTest, CurrentTrackZeroShowsPartOne) {
  CurrentTrack = 0;
  ProgramOptionsModel m;
  EXPECT_EQ(m.CurrentPart(), 1);
  EXPECT_EQ(CurrentTrack, 1);
  // A part number beyond the content's count is brought down to the last part.
  m.SelectPart(9);  // above the content's five parts
  EXPECT_EQ(m.CurrentPart(), 5);
}

TEST_F(ProgramOptionsTest, SoloStrengthBoxShowsTheUsersValue) {
  UserSettings.SoloStrength = 5;  // a content may set 0..9
  UserSettings.MuteOtherTracksDuringSolo = 1;
  EXPECT_EQ(SoloStrengthText(), "5");
  // The check depends on whether the text differs from the earlier one: an unchanged "5" needs
  // none, while "5" edited to "50" does.
  EXPECT_FALSE(SoloStrengthNeedsCheck("5", "5"));
  EXPECT_TRUE(SoloStrengthNeedsCheck("5", "50"));
}
}  // namespace
