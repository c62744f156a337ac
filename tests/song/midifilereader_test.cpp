/*
 * Runs LoadMidiFile on small files put together in memory and checks what it leaves in the global
 * song model: events, tempo, meter and key maps, names, lyrics and the messages shown. A test
 * fills TrackBytes with timed items, joins them with Smf and hands the bytes to the fixture's
 * Load, which writes them to a temporary folder. Loads within a test share one model, so a second
 * load also shows that nothing of the song before remains. The result separates a full load, a
 * load that left something out and a refusal that leaves an empty song.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shared/MessageBox.h"
#include "song/KeyModes.h"
#include "song/MidiFileReader.h"
#include "song/SongStrings.h"
#include "SongTestSupport.h"

namespace {
// One event as read from its node. For a note, duration is the length in ticks; for a lyric event
// the same field holds the slot of its text, so {0, kLyricStatus, 0, 0, 1} is the text in slot 1
// at tick 0.
struct NoteRec {
  int32_t tick;
  int status, note, velocity, duration;
  bool operator==(const NoteRec&) const = default;
};
// Lets a failed comparison print readable events. The status is shown in hex, and std::dec must
// follow because the base sticks to the stream.
std::ostream& operator<<(std::ostream& o, const NoteRec& n) {
  return o << "{" << n.tick << " " << std::hex << n.status << std::dec << " " << n.note << " " << n.velocity << " "
           << n.duration << "}";
}

class MidiReaderTest : public SongModelTest {
protected:
  // Clears the recorded messages first, so that Messages() speaks of this load alone. LoadMidiFile
  // changes the name it is given, so the name is kept afterwards for the tests of refused files.
  MidiLoadResult Load(const Bytes& bytes) {
    sink_.Clear();
    std::string name = folder_.Write("song.mid", bytes);
    MidiLoadResult r = LoadMidiFile(name);
    loadedName_ = name;
    return r;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> v;
    for (const auto& b : sink_.boxes()) v.push_back(b.text);
    return v;
  }
  // Returns every event of the track in list order, controllers and lyrics included, not just
  // notes. The count is tested first, so TrackFirst is followed only for a track that has events.
  static std::vector<NoteRec> Notes(int t) {
    std::vector<NoteRec> v;
    if (TrackVars->TrackEventCount[t] == 0) return v;
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      v.push_back({e.Tick(), e.status, e.Data1, e.Data2, e.word});
    }
    return v;
  }
  static std::vector<std::pair<int32_t, int32_t>> TempoMap() {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const TTempoNode* n = TempoFirst; n; n = n->next) v.emplace_back(n->tick, n->Tempo);
    return v;
  }
  // Bars count from 1, and den is the denominator itself, not the exponent stored in the file:
  // TimeSig(0, 4, 2) reads back as {1, 0, 4, 4}.
  struct MeterRec {
    int bar, tick, num, den;
    bool operator==(const MeterRec&) const = default;
  };
  static std::vector<MeterRec> MeterMap() {
    std::vector<MeterRec> v;
    for (const TMeterNode* m = MeterFirst; m; m = m->next) v.push_back({m->bar, m->tick, m->numerator, m->denominator});
    return v;
  }

  TempFolder folder_;
  RecordingMessageSink sink_;
  // The file name as LoadMidiFile left it: empty after a refusal.
  std::string loadedName_;
};

// A file that uses every kind of item the reader keeps.
Bytes RichFile() {
  // Times are deltas from the item before. The second tempo stands at 960 and the 3/4 at 960 + 960
  // = 1920, exactly where bar 2 begins, so it is no misplaced change. The key byte 0xFE is -2, two
  // flats.
  TrackBytes conductor;
  conductor.Text(0, 3, "Title").Tempo(0, 500000).TimeSig(0, 4, 2).Meta(0, 0x59, {0xFE, 0}).Tempo(960, 400000);
  conductor.TimeSig(960, 3, 2).Own(0, 1, {0x40, 0x01, 0x10, 0x03}).End();
  // Seven events are kept: two lyrics, three notes, a controller and a pitch bend; the SysEx is
  // not. The second note ends through running status, a bare {62, 0} 100 ticks after it began. The
  // last note starts at 120 + 100 + 10 = 230.
  TrackBytes melody;
  melody.Text(0, 3, "Melody").Meta(0, 0x21, {1}).Text(0, 5, "Hel").On(0, 0, 60, 90).Off(120, 0, 60);
  melody.Ev(0, {0xF0, 3, 0x7E, 0x7F, 0xF7}).Text(0, 5, "lo").On(0, 0, 62, 91).Ev(100, {62, 0});
  melody.Ev(0, {0xB0, 7, 100}).Ev(10, {0xE0, 0, 64}).On(0, 0, 64, 92).Off(2000, 0, 64).End();
  // Channel nibble 9 reads back as status 0x99 and as track channel 10, since track channels count
  // from 1. The third note starts at 60 + 420 = 480, the latest event tick in the file.
  TrackBytes drums;
  drums.On(0, 9, 36, 100).On(0, 9, 42, 80).Off(60, 9, 36).Off(0, 9, 42).On(420, 9, 38, 100).Off(60, 9, 38).End();
  return Smf(1, 480, {conductor, melody, drums});
}

// Key changes in any track, in tick order: the key in force at each tick.
TEST_F(MidiReaderTest, KeyChangesMakeTheKeyMap) {
  TrackBytes conductor;
  // The first key byte is a signed count of sharps, so 0xFF is one flat and 0xFB five; the second
  // byte is 1 for minor.
  conductor.Meta(0, 0x59, {0xFF, 0}).Meta(1920, 0x59, {1, 1}).End();
  TrackBytes melody;
  // This change stands at 480 + 3000 = 3480 in another chunk, yet joins the same map.
  melody.On(0, 0, 65, 90).Off(480, 0, 65).Meta(3000, 0x59, {0xFB, 0}).On(0, 0, 66, 90).Off(480, 0, 66).End();
  ASSERT_EQ(Load(Smf(1, 480, {conductor, melody})), MidiLoadResult::Loaded);
  ASSERT_EQ(KeyChanges.size(), 3u);
  // The mode byte: E minor from bar 2 on, D flat major at the end.
  EXPECT_FALSE(KeyIsMinorAtTick(0));
  EXPECT_TRUE(KeyIsMinorAtTick(1920));
  EXPECT_FALSE(KeyIsMinorAtTick(480 + 3000));
  EXPECT_EQ(KeySignatureAtTick(0), -1);
  // A change counts from its own tick on: at 1919 the first key still holds, at 1920 the second.
  EXPECT_EQ(KeySignatureAtTick(1919), -1);
  EXPECT_EQ(KeySignatureAtTick(1920), 1);
  EXPECT_EQ(KeySignatureAtTick(480 + 3000), -5);
  // A reload of a file without key events forgets them.
  TrackBytes plain;
  plain.On(0, 0, 60, 90).Off(480, 0, 60).End();
  ASSERT_EQ(Load(Smf(0, 480, {plain})), MidiLoadResult::Loaded);
  EXPECT_TRUE(KeyChanges.empty());
  // With no key events at all, any tick gets signature 0.
  EXPECT_EQ(KeySignatureAtTick(5000), 0);
  EXPECT_TRUE(KeyModeChanges.empty());
  EXPECT_FALSE(KeyIsMinor);
}

TEST_F(MidiReaderTest, NotesArePairedWithTheirNoteOffs) {
  TrackBytes t;
  // The starts add up to 0, 20, 25, 60 and 100. The note-off for 62 comes at tick 30 and closes
  // the earlier of the two open notes, 30 - 20 = 10 ticks. The later one never gets an off and
  // keeps duration 0.
  t.On(0, 0, 60, 100).Off(10, 0, 60);             // 10 ticks
  t.On(10, 0, 62, 101).On(5, 0, 62, 102).Off(5, 0, 62);  // the first takes the off; the second stays open
  t.Off(10, 0, 64);                                // nothing open: dropped
  t.On(10, 0, 65, 0);                              // a note-on of velocity 0 likewise
  t.On(10, 0, 67, 103).Ev(10, {67, 0});            // running status note-off
  // Durations are held in 16 bits, so 70000 is stored as 65535 rather than wrapped to 4464.
  t.On(30, 1, 67, 104).Off(70000, 1, 67);          // longer than 16 bits
  t.End();
  EXPECT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::Loaded);
  EXPECT_EQ(Notes(1), (std::vector<NoteRec>{{0, 0x90, 60, 100, 10},
                                             {20, 0x90, 62, 101, 10},
                                             {25, 0x90, 62, 102, 0},
                                             {60, 0x90, 67, 103, 10},
                                             {100, 0x91, 67, 104, 65535}}));
  EXPECT_EQ(TrackVars->TrackMode[1], 2);
  EXPECT_EQ(TrackVars->TrackChannel[1], 0) << "two channels: mixed";
  EXPECT_EQ(SongChangeCount, 5u);
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, LoadsEverythingTheFileCarries) {
  ASSERT_EQ(Load(RichFile()), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  EXPECT_EQ(SongTitle, "Title");
  EXPECT_EQ(TrackNames[1], "Melody");
  // The conductor chunk brings only maps and a title and takes no track, so the melody is track 1.
  EXPECT_EQ(TrackVars->TracksInUse, 2);
  EXPECT_EQ(TrackVars->HighestTrack, 2);
  // The file's port byte 1 is kept as 2: ports count from 1 in the model.
  EXPECT_EQ(TrackVars->TrackPort[1], 2);
  EXPECT_EQ(TrackVars->TrackChannel[1], 1);
  EXPECT_EQ(TrackVars->TrackChannel[2], 10);
  EXPECT_EQ(KeySignature, -2);
  std::vector<NoteRec> melody = Notes(1);
  ASSERT_EQ(melody.size(), 7u);
  EXPECT_EQ(melody[0], (NoteRec{0, kLyricStatus, 0, 0, 1}));
  EXPECT_EQ(GetLyricText(uint16_t(melody[0].duration)), "Hel");
  EXPECT_EQ(melody[1], (NoteRec{0, 0x90, 60, 90, 120}));
  EXPECT_EQ(GetLyricText(uint16_t(melody[2].duration)), "lo");
  EXPECT_EQ(melody[3], (NoteRec{120, 0x90, 62, 91, 100}));
  EXPECT_EQ(melody[6], (NoteRec{230, 0x90, 64, 92, 2000}));
  EXPECT_EQ(Notes(2)[0], (NoteRec{0, 0x99, 36, 100, 60}));
  // Neither the last note's sounding length, up to 230 + 2000 = 2230, nor the meter change at 1920
  // moves the song's end.
  EXPECT_EQ(TimeVars->SongEnd, 480) << "the last event's tick";
  // The file gives microseconds per quarter and the map beats per minute: 60,000,000 / 500,000 =
  // 120 and 60,000,000 / 400,000 = 150. Tick 960 is two quarters of 500 ms, so the second node
  // lies at 1000 ms.
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 120}, {960, 150}}));
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1000.0);
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}, {2, 1920, 3, 4}}));
  // Chord codes are two bytes each, high byte first, one for each beat; LastChordBeat is the index
  // of the last one.
  EXPECT_EQ(BeatChords[0], 0x4001);
  EXPECT_EQ(BeatChords[1], 0x1003);
  EXPECT_EQ(LastChordBeat, 1);
  EXPECT_EQ(TempoVars->Resolution, 480);
  EXPECT_EQ(TempoVars->Tempo, 120);
  EXPECT_EQ(MeterVars->TicksPerBeat, 480);
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, HeaderInsideAnotherContainer) {
  // The filler stands in front of the header, so the reader has to search for it instead of
  // expecting it at byte 0.
  Bytes wrapped(128, 0x11);
  Bytes smf = RichFile();
  wrapped.insert(wrapped.end(), smf.begin(), smf.end());
  EXPECT_EQ(Load(wrapped), MidiLoadResult::Loaded);
  EXPECT_EQ(TrackVars->TracksInUse, 2);
}

TEST_F(MidiReaderTest, DivisionsOutsideTheTableBecome480) {
  // 240 and 960 are kept as they are. For other divisions ticks are scaled to 480 per quarter and
  // rounded: 5 at 100 gives 24, 1 at 100 gives 4.8 and so 5, and 25 at 1000 gives 12. Start and
  // length use the same delta, so both must come out alike.
  struct Case {
    int division;
    uint32_t delta;
    int resolution;
    int32_t tick;
  } cases[] = {{240, 100, 240, 100}, {960, 7, 960, 7}, {100, 5, 480, 24}, {100, 1, 480, 5},
               {1000, 25, 480, 12},   {1, 1, 480, 480}, {30000, 30000, 480, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    TrackBytes t;
    t.On(c.delta, 0, 60, 100).Off(c.delta, 0, 60).End();
    ASSERT_EQ(Load(Smf(0, c.division, {t})), MidiLoadResult::Loaded);
    EXPECT_EQ(TempoVars->Resolution, c.resolution);
    ASSERT_EQ(Notes(1).size(), 1u);
    EXPECT_EQ(Notes(1)[0].tick, c.tick);
    EXPECT_EQ(Notes(1)[0].duration, c.tick);
    ExpectModelConsistent();
  }
}

TEST_F(MidiReaderTest, SmpteDivisionAtTheFilesTempo) {
  // These globals also serve the running song, so a reader that started from them would convert
  // the first events at the wrong speed.
  TempoVars->Tempo = 240;  // the last song's segment must not matter
  TempoVars->SegmentMs = 5000;
  TrackBytes t;  // 25 frames of 40 ticks: 1000 ticks a second
  // The note starts after 1 s, 120 ticks at 60 bpm. The new tempo begins there too, so its 0.5 s
  // make 0.5 x 240 = 120 ticks, and the second note, 1 s after the change, falls on 120 + 240 =
  // 360.
  t.Tempo(0, 1000000).On(1000, 0, 60, 100).Tempo(0, 500000).Off(500, 0, 60).On(500, 0, 62, 100).Off(0, 0, 62).End();
  Bytes smf = Smf(0, 0, {t});
  // The division is bytes 12 and 13 of the file, after the chunk's name, its length, the format
  // and the track count. A negative high byte gives frames per second, the low byte ticks per
  // frame.
  smf[12] = uint8_t(-25);
  smf[13] = 40;
  ASSERT_EQ(Load(smf), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  EXPECT_EQ(TempoVars->Resolution, 120);
  EXPECT_EQ(SMPTERec->FramesPerSecond, 25);
  // 60 bpm at 120 per quarter: 120 ticks a second; then 120 bpm, 240 a second.
  EXPECT_EQ(Notes(1), (std::vector<NoteRec>{{120, 0x90, 60, 100, 120}, {360, 0x90, 62, 100, 0}}));
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {120, 120}}));
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1000.0);
}

TEST_F(MidiReaderTest, StartsFromClearedMapsNotTheLastSong) {
  ASSERT_EQ(Load(RichFile()), MidiLoadResult::Loaded);
  // Left in force, these values would make 960 ticks one quarter at 240 bpm, 250 ms, instead of
  // the 1200 ms that two quarters at 100 bpm take.
  TempoVars->Tempo = 240;
  TempoVars->Resolution = 960;
  TempoVars->SegmentMs = 12345;
  TrackBytes t;
  t.Tempo(0, 600000).On(0, 0, 60, 1).Tempo(960, 500000).Off(960, 0, 60).End();
  ASSERT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::Loaded);
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {960, 120}}));
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1200.0);  // 960 ticks at 800 a second
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}}));
  EXPECT_EQ(KeySignature, 0);
  EXPECT_EQ(LastChordBeat, -1);
  EXPECT_EQ(LyricsInUse, 0) << "the last song's texts were freed";
  // Without a tempo event the map must fall back to 120, not keep the 100 of the song before.
  TrackBytes plain;
  plain.On(0, 0, 60, 1).Off(10, 0, 60).End();
  ASSERT_EQ(Load(Smf(0, 480, {plain})), MidiLoadResult::Loaded);
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 120}}));
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, MapsStayInTickOrderAcrossChunks) {
  TrackBytes a, b;
  a.TimeSig(0, 4, 2).Tempo(1920, 1000000).TimeSig(1920, 3, 2).End();   // 60 bpm at 1920; 3/4 at 3840
  b.Tempo(960, 250000).TimeSig(960, 2, 2).On(0, 0, 60, 1).Off(10, 0, 60).End();  // 240 bpm at 960; 2/4 at 1920
  ASSERT_EQ(Load(Smf(1, 480, {a, b})), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 120}, {960, 240}, {1920, 60}}));
  // Chunk a alone would put its tempo change at 2000 ms. Once b's change comes in before it, two
  // quarters take 1000 ms and two more at 240 bpm 500 ms, so the later node has to be timed again.
  EXPECT_DOUBLE_EQ(TempoFirst->next->ms, 1000.0);
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1500.0);
  // Bar numbers shift in the same way: after b's 2/4 at 1920, bars are 960 ticks long, so tick
  // 3840 is bar 4 instead of bar 3.
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}, {2, 1920, 2, 4}, {4, 3840, 3, 4}}))
      << "bars counted in tick order, whichever chunk a change came from";
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, MeterEventsOffTheBarLine) {
  TrackBytes early;
  early.TimeSig(0, 4, 2).TimeSig(100, 3, 2).End();
  EXPECT_EQ(Load(Smf(0, 480, {early})), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(kStrMeterEventMisplaced)});
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}})) << "moved onto the last node's tick: dropped";
  // Tick 2000 lies inside bar 2, so the change is moved back to that bar's start, 1920. No node
  // stands there yet, so it is kept, but the message still comes.
  TrackBytes late;
  late.TimeSig(0, 4, 2).TimeSig(2000, 3, 2).End();
  EXPECT_EQ(Load(Smf(0, 480, {late})), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}, {2, 1920, 3, 4}}));
  TrackBytes first;  // the file's first time signature sets the first node wherever it stands
  first.TimeSig(960, 6, 3).End();
  EXPECT_EQ(Load(Smf(0, 480, {first})), MidiLoadResult::Loaded);
  // Exponent 3 means eighths. Tick 960 is inside a 4/4 bar, yet there is no message, as this
  // change replaces the opening meter.
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 6, 8}}));
}

// Bad items are left out with a message; the rest of the file loads.
TEST_F(MidiReaderTest, BadItemsAreSkippedWithAMessage) {
  // Each track starts with one faulty item, and the loop adds a good note after it. If the reader
  // skipped the wrong number of bytes, that note would be lost or misread.
  struct Case {
    const char* what;
    TrackBytes bad;
    uint16_t message;
  } cases[] = {
      {"tempo 0", TrackBytes().Tempo(0, 0), kStrInvalidTempoEvent},
      {"numerator 0", TrackBytes().TimeSig(0, 0, 2), kStrInvalidTimeSignature},
      {"exponent 8", TrackBytes().TimeSig(0, 4, 8), kStrInvalidTimeSignature},
      {"port 255", TrackBytes().Meta(0, 0x21, {255}), kStrInvalidPort},
      {"key of 9 sharps", TrackBytes().Meta(0, 0x59, {9, 0}), kStrInvalidKeySignature},
      {"short notation defaults", TrackBytes().Own(0, 2, {1, 2}), kStrInvalidSequencerEvent},
      {"channel 20", TrackBytes().Own(0, 4, {20}), kStrInvalidSequencerEvent},
      {"odd chord table", TrackBytes().Own(0, 1, {0x40, 0x01, 0x55}), kStrInvalidSequencerEvent},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.bad.On(0, 2, 60, 100).Off(10, 2, 60).End();
    EXPECT_EQ(Load(Smf(0, 480, {c.bad})), MidiLoadResult::LoadedWithErrors);
    EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(c.message)});
    EXPECT_EQ(Notes(1), (std::vector<NoteRec>{{0, 0x92, 60, 100, 10}})) << "the event after the bad one";
    // Port 1, no key and the default maps show that nothing of the faulty item was taken over.
    // Channel 3 comes from the note's own status, 0x92.
    EXPECT_EQ(TrackVars->TrackPort[1], 1);
    EXPECT_EQ(TrackVars->TrackChannel[1], 3);
    EXPECT_EQ(KeySignature, 0);
    EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 120}}));
    EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 4, 4}}));
    ExpectModelConsistent();
    // Put back by hand so that the next case has to set the channel itself.
    TrackVars->TrackChannel[1] = 0;
  }
  // The model still holds the last case here: 0x40 and 0x01 make one code, and the lone 0x55
  // starts no second entry.
  EXPECT_EQ(BeatChords[0], 0x4001) << "the odd table's whole code";
  EXPECT_EQ(LastChordBeat, 0);
}

TEST_F(MidiReaderTest, OwnEventsSetDefaultsAndChannel) {
  TrackBytes t;
  // Item 4 names channel 5 while the note is on channel 1. Item 9 is a kind the reader does not
  // use, and the plain 0x7F event carries a different id; both must pass without a message.
  t.Own(0, 2, {1, 5, 9, 3, 0, 0, 77}).Own(0, 4, {5}).Own(0, 9, {1, 2, 3}).Meta(0, 0x7F, {0, 0, 0, 7, 0, 1, 1, 1});
  // The first byte packs two values: 0x41 is 2 x 32 + 1, so rate code 2 and hour 1. Minutes,
  // seconds and frames follow as 2, 3 and 4.
  t.Meta(0, 0x54, {0x41, 2, 3, 4, 0}).On(0, 0, 60, 100).Off(10, 0, 60).End();
  ASSERT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  EXPECT_EQ(FirstBarIsLeadIn, 1);
  EXPECT_EQ(PrintFromBar, 5);
  EXPECT_EQ(PrintThruBar, 9);
  EXPECT_EQ(LinesPerBeat, 3);
  EXPECT_EQ(TrackVars->TrackChannel[1], 5) << "the event's channel is kept over the events' own";
  EXPECT_EQ(LastChordBeat, -1) << "another maker's id is skipped";
  EXPECT_EQ(SMPTERec->SmpteFormat, 2);
  EXPECT_EQ(SMPTERec->FrameRate, 30);
  EXPECT_EQ(SMPTERec->OffsetHours, 1);
  EXPECT_EQ(SMPTERec->OffsetFrames, SmpteFieldsToFrames(30, 2, 1, 2, 3, 4));
}

TEST_F(MidiReaderTest, RefusedFilesLeaveAnEmptySong) {
  TrackBytes t;
  t.On(0, 0, 60, 100).Off(10, 0, 60).End();
  Bytes good = Smf(0, 480, {t});
  // Copies the good file and changes only its division, so nothing else can be the cause of the
  // refusal.
  auto withDivision = [&good](uint8_t hi, uint8_t lo) {
    Bytes b = good;
    b[12] = hi;
    b[13] = lo;
    return b;
  };
  Bytes shortHeader = Header(0, 1, 480, 4);
  // The header takes 14 bytes; 11 end inside the track count.
  Bytes cutHeader(good.begin(), good.begin() + 11);
  Bytes format2 = good;
  // Byte 9 is the low byte of the format number.
  format2[9] = 2;
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0}, LoadStringById(42)},
      {"format 2", format2, LoadStringById(43)},
      {"SMPTE without ticks per frame", withDivision(uint8_t(-25), 0), LoadStringById(kStrInvalidTimeDivision)},
      {"SMPTE at 26 frames", withDivision(uint8_t(-26), 40), LoadStringById(kStrInvalidTimeDivision)},
      {"division 0", withDivision(0, 0), LoadStringById(kStrInvalidTimeDivision)},
      {"header of 4 bytes", shortHeader, IOErrorText(kIoInvalidData)},
      {"header cut short", cutHeader, IOErrorText(kIoUnexpectedEof)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A full song is loaded first, so the checks below prove that a refusal clears the old song
    // instead of leaving it in place.
    ASSERT_EQ(Load(RichFile()), MidiLoadResult::Loaded);
    EXPECT_EQ(Load(c.bytes), MidiLoadResult::Refused);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(loadedName_, "");
    EXPECT_FALSE(SongHasEvents());
    EXPECT_EQ(LyricsInUse, 0);
    // First and last are the same node: the tempo map is back to a single entry.
    EXPECT_EQ(TempoFirst, TempoLast);
    ExpectModelConsistent();
  }
  std::string missing = "/nonexistent/song.mid";
  // Load would create the file, so LoadMidiFile is called directly and the messages have to be
  // cleared here.
  sink_.Clear();
  EXPECT_EQ(LoadMidiFile(missing), MidiLoadResult::Refused);
  EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(1)});
  EXPECT_EQ(missing, "");
}

TEST_F(MidiReaderTest, LongerHeadersAndUnknownChunksAreSkipped) {
  TrackBytes a, b;
  a.Text(0, 3, "A").On(0, 0, 60, 100).Off(10, 0, 60).End();
  b.Text(0, 3, "B").On(0, 1, 62, 100).Off(10, 1, 62).End();
  // The header says it is 10 bytes long, four more than usual, and counts two tracks although four
  // chunks follow. The reader must go by the stated lengths and must not give the unknown chunks a
  // track.
  Bytes file = Header(1, 2, 480, 10);
  for (const Bytes& c : {Chunk("XFIH", Bytes(7, 1)), Chunk("MTrk", a.b), Chunk("JUNK", Bytes(3, 0x90)), Chunk("MTrk", b.b)})
    file.insert(file.end(), c.begin(), c.end());
  ASSERT_EQ(Load(file), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  EXPECT_EQ(TrackNames[1], "A");
  EXPECT_EQ(TrackNames[2], "B");
  EXPECT_EQ(TrackVars->TracksInUse, 2);
}

// A karaoke file's header tags ("@KMIDI KARAOKE FILE", "@I ...") are no
// name: the first chunk's sequence name after them is the song's title.
TEST_F(MidiReaderTest, KaraokeTagsAreNoTitle) {
  TrackBytes header, notes;
  header.Text(0, 1, "@KMIDI KARAOKE FILE").Text(0, 3, "Twinkle").Text(0, 1, "@ITraditional").End();
  // The "@LENGL" tag comes before the sequence name, and must not become the name of track 1.
  notes.Text(0, 1, "@LENGL").Text(0, 3, "Melody").On(0, 0, 60, 100).Off(10, 0, 60).End();
  ASSERT_EQ(Load(Smf(1, 480, {header, notes})), MidiLoadResult::Loaded);
  EXPECT_EQ(SongTitle, "Twinkle");
  EXPECT_EQ(TrackNames[1], "Melody");
}

TEST_F(MidiReaderTest, FirstChunkNameIsTheTitleAndLaterNamesKeepTheirTrack) {
  TrackBytes conductor, named, notes;
  conductor.Text(0, 3, "The Song").Tempo(0, 600000).End();
  // This chunk has a name but no events, and still takes track 1; otherwise "Bass" would move up.
  // A text event serves as the name as no sequence name is given.
  named.Text(0, 1, "An empty part").End();
  notes.Text(0, 3, "Bass").On(0, 1, 40, 100).Off(10, 1, 40).End();
  ASSERT_EQ(Load(Smf(1, 480, {conductor, named, notes})), MidiLoadResult::Loaded);
  EXPECT_EQ(SongTitle, "The Song");
  EXPECT_EQ(TrackNames[1], "An empty part");
  EXPECT_EQ(TrackVars->TrackEventCount[1], 0);
  EXPECT_EQ(TrackNames[2], "Bass");
  EXPECT_EQ(TrackVars->TrackEventCount[2], 1);
  EXPECT_EQ(TrackVars->HighestTrack, 2);
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, TicksPastTwentyFourBitsEndTheirChunk) {
  TrackBytes a, b;
  // Note 61 starts on kMaxTick, the last tick allowed, and is kept, though its end can't come any
  // more and its duration stays 0. Note 62 would start one tick later, so the chunk is given up
  // there. Note 60 does get its off, with the length held at 65535.
  a.On(0, 0, 60, 100).Off(kMaxTick, 0, 60).On(0, 0, 61, 100).On(1, 0, 62, 100).Off(5, 0, 62).End();
  b.On(0, 1, 64, 100).Off(10, 1, 64).End();
  EXPECT_EQ(Load(Smf(1, 480, {a, b})), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(kStrTicksPastEnd)});
  EXPECT_EQ(Notes(1), (std::vector<NoteRec>{{0, 0x90, 60, 100, 65535}, {kMaxTick, 0x90, 61, 100, 0}}));
  EXPECT_EQ(Notes(2).size(), 1u) << "the next chunk is read";
  EXPECT_EQ(TimeVars->SongEnd, kMaxTick);
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, RunningStatusSurvivesMetaSysExAndStrayBytes) {
  TrackBytes t;
  // The bare pairs {60, 0}, {62, 90} and {62, 0} all rely on status 0x93 from the start of the
  // track. 0xF1 has one data byte, 0xF8 none and 0xF2 two; skipping the wrong number would shift
  // everything after them.
  t.On(0, 3, 60, 100).Text(0, 1, "x").Ev(10, {60, 0}).Ev(0, {0xF0, 1, 0xF7}).Ev(0, {62, 90});
  t.Ev(0, {0xF1, 0x7F}).Ev(0, {0xF8}).Ev(0, {0xF2, 1, 2}).Ev(10, {62, 0}).End();
  ASSERT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::Loaded);
  EXPECT_EQ(Notes(1), (std::vector<NoteRec>{{0, 0x93, 60, 100, 10}, {10, 0x93, 62, 90, 10}}));
}

// Program changes and channel pressure carry one data byte: the event after
// each is read from its own first byte, wherever the reader's blocks cut
// the track (a text of each length before them moves the cut through).
TEST_F(MidiReaderTest, OneByteMessagesLeaveTheNextEventWhole) {
  for (int pad = 0; pad <= 50; ++pad) {
    SCOPED_TRACE(pad);
    TrackBytes t;
    t.Text(0, 1, std::string(size_t(pad), 'x'));
    // Had the reader taken two data bytes for 0xC0, it would swallow the next item's delta time
    // and read the rest out of step.
    t.Ev(0, {0xC0, 5}).Ev(0, {0xD0, 40}).On(0, 0, 60, 100).Off(120, 0, 60);
    t.Ev(0, {0xD0, 30}).On(0, 0, 62, 101).Off(120, 0, 62).Ev(0, {0xC0, 6}).On(0, 0, 64, 102).Off(120, 0, 64).End();
    ASSERT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::Loaded);
    std::vector<NoteRec> notes;
    // Notes() lists every event, so other kinds are filtered out before the comparison.
    for (const NoteRec& n : Notes(1))
      if ((n.status & 0xF0) == 0x90) notes.push_back(n);
    EXPECT_EQ(notes, (std::vector<NoteRec>{{0, 0x90, 60, 100, 120}, {120, 0x90, 62, 101, 120}, {240, 0x90, 64, 102, 120}}));
  }
}

TEST_F(MidiReaderTest, MalformedDataStopsWithTheTracksReadSoFar) {
  TrackBytes a, b, c;
  a.On(0, 0, 60, 100).Off(10, 0, 60).End();
  // The faulty item was to end note 62, so the note stays in track 2 with duration 0. Reading
  // stops for the whole file here, and chunk c is not loaded.
  b.On(0, 0, 62, 100).Ev(10, {0x80, 0x90, 0}).End();  // a data byte with bit 7 set
  c.On(0, 0, 64, 100).Off(10, 0, 64).End();
  EXPECT_EQ(Load(Smf(1, 480, {a, b, c})), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(Messages(), std::vector<std::string>{IOErrorText(kIoInvalidData)});
  EXPECT_EQ(TrackVars->TracksInUse, 2) << "the broken chunk keeps what came before the fault";
  EXPECT_EQ(Notes(2), (std::vector<NoteRec>{{0, 0x90, 62, 100, 0}}));
  ExpectModelConsistent();
  // Two data bytes with no status before them to run on. The header was good, so this counts as a
  // load with errors and not as a refusal, even though no event remains.
  TrackBytes noStatus;
  noStatus.Ev(0, {60, 100}).End();
  EXPECT_EQ(Load(Smf(0, 480, {noStatus})), MidiLoadResult::LoadedWithErrors);
  EXPECT_FALSE(SongHasEvents());
}

TEST_F(MidiReaderTest, ChunkWithoutEndOfTrackEndsAtItsLength) {
  TrackBytes a, b;
  // No End() here: the length in the chunk's header closes the track, without a message, and b is
  // read from the right place.
  a.On(0, 0, 60, 100).Off(10, 0, 60);
  b.On(0, 1, 62, 100).Off(10, 1, 62).End();
  EXPECT_EQ(Load(Smf(1, 480, {a, b})), MidiLoadResult::Loaded);
  EXPECT_EQ(TrackVars->TracksInUse, 2);
}

TEST_F(MidiReaderTest, MoreThan48TracksKeepTheFirst48) {
  std::vector<TrackBytes> tracks(50);
  Bytes file = Header(1, 50, 480);
  for (int i = 0; i < 50; ++i) {
    tracks[size_t(i)].On(0, 0, 40 + i, 100).Off(10, 0, 40 + i).End();
    Bytes c = Chunk("MTrk", tracks[size_t(i)].b);
    file.insert(file.end(), c.begin(), c.end());
  }
  EXPECT_EQ(Load(file), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(44)});
  EXPECT_EQ(TrackVars->TracksInUse, 48);
  // Chunk i holds note 40 + i, so note 87 in track 48 proves that the first 48 were kept in order.
  EXPECT_EQ(Notes(48)[0].note, 40 + 47);
  ExpectModelConsistent();
}

TEST_F(MidiReaderTest, ReloadingFreesTheLastSong) {
  ASSERT_EQ(Load(RichFile()), MidiLoadResult::Loaded);
  // Equal counts of live nodes and of lyrics after the second load show that the first song's were
  // given back. The change count is not reset by a load; it goes on growing.
  uint32_t nodes = Events().LiveCount();
  uint32_t changes = SongChangeCount;
  ASSERT_EQ(Load(RichFile()), MidiLoadResult::Loaded);
  EXPECT_EQ(Events().LiveCount(), nodes);
  EXPECT_EQ(LyricsInUse, 2);
  EXPECT_GT(SongChangeCount, changes);
}

// Every prefix of a file: a message (or the whole song) and a sound model.
TEST_F(MidiReaderTest, TruncatedAtEveryByte) {
  Bytes full = RichFile();
  // Runs from the empty file to one byte short of the whole. Even that last missing byte must be
  // reported, so no prefix may return Loaded.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    MidiLoadResult r = Load(Bytes(full.begin(), full.begin() + long(n)));
    EXPECT_NE(r, MidiLoadResult::Loaded);
    EXPECT_FALSE(Messages().empty());
    ExpectModelConsistent();
    // Stops at the first length that fails; the lengths after it would mostly repeat the same
    // failure.
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

// Random bytes changed in a valid file never break the model.
TEST_F(MidiReaderTest, CorruptedBytesNeverBreakTheModel) {
  Bytes full = RichFile();
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(4);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    Bytes b = full;
    // Changes one to four bytes, by the round number.
    for (int k = 0; k < 1 + round % 4; ++k) b[random() % b.size()] = uint8_t(random());
    MidiLoadResult r = Load(b);
    // A changed byte may still leave a valid file, such as another velocity, so a full load is
    // accepted here; only a lesser result needs a message.
    if (r != MidiLoadResult::Loaded) {
      EXPECT_FALSE(Messages().empty());
    }
    ExpectModelConsistent();
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}
}  // namespace

// Bar numbers are 16 bits: with 60-tick bars (1/32 at 480 per quarter) bar
// 65,535 comes long before the last tick. A change that would start past it
// is left out (with every later one, and one message); the rest loads.
TEST_F(MidiReaderTest, TimeSignaturesPastBar65535AreLeftOut) {
  constexpr uint32_t kBar = 60;
  TrackBytes t;
  t.TimeSig(0, 1, 5).TimeSig(99 * kBar, 2, 5);          // bar 100: 2/32, 120-tick bars
  // Bar 100 starts at 99 x 60 = 5940. From there 65,435 bars of 120 ticks lead to bar 65,535 at
  // tick 7,858,140, still below kMaxTick, so it is the bar number that sets the limit.
  t.TimeSig((65535 - 100) * 2 * kBar, 1, 5);             // 1/32 again exactly at bar 65,535
  t.TimeSig(kBar, 3, 5).TimeSig(5000 * kBar, 4, 5);      // bars 65,536 and 70,536: past the last
  t.On(0, 0, 60, 100).Off(10, 0, 60).End();
  ASSERT_EQ(Load(Smf(0, 480, {t})), MidiLoadResult::LoadedWithErrors);
  EXPECT_EQ(Messages(), std::vector<std::string>{LoadStringById(kStrMeterPastLastBar)});
  int32_t lastTick = int32_t(99 * kBar + (65535 - 100) * 2 * kBar);
  EXPECT_EQ(MeterMap(), (std::vector<MeterRec>{{1, 0, 1, 32}, {100, 99 * 60, 2, 32}, {65535, lastTick, 1, 32}}));
  EXPECT_EQ(Notes(1).size(), 1u) << "the events after the left-out changes still load";
  ExpectModelConsistent();
}

// SMPTE timing converts each event's time through the tempo map as read so
// far; a change from a later chunk that lands before an earlier chunk's
// change moves every later change's time, and events read afterwards see it.
TEST_F(MidiReaderTest, SmpteTimesFollowChangesInsertedBeforeEarlierOnes) {
  TrackBytes a, b, c;  // 25 frames of 40 ticks: 1000 ticks a second
  // Each chunk's times start again from 0, so b's change at 1 s comes before a's at 2 s although
  // it is read later.
  a.Tempo(0, 1000000).Tempo(2000, 500000).End();  // 60 bpm; 120 bpm at 2 s (tick 240 at 60 bpm)
  b.Tempo(1000, 250000).End();                    // 240 bpm at 1 s: tick 120, before a's change
  c.On(1100, 0, 60, 100).Off(400, 0, 60).End();   // 1.1 s and 1.5 s
  Bytes smf = Smf(1, 0, {a, b, c});
  smf[12] = uint8_t(-25);
  smf[13] = 40;
  ASSERT_EQ(Load(smf), MidiLoadResult::Loaded) << testing::PrintToString(Messages());
  // The change read first keeps its tick, 240, when b's is put in before it; only its time in ms
  // moves, from 2000 to 1250.
  EXPECT_EQ(TempoMap(), (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {120, 240}, {240, 120}}));
  // Tick 240 is now 1 s + 120 ticks at 480 a second = 1.25 s.
  EXPECT_DOUBLE_EQ(TempoLast->ms, 1250.0);
  // Gathers the notes of all tracks, so the check does not depend on which track the third chunk
  // was given.
  std::vector<NoteRec> notes;
  for (int tr = 1; tr <= kTrackCount; ++tr)
    for (const NoteRec& n : Notes(tr)) notes.push_back(n);
  // 1.1 s: 120 + 0.1 x 480 = 168; 1.5 s: 240 + 0.25 x 240 = 300.
  EXPECT_EQ(notes, (std::vector<NoteRec>{{168, 0x90, 60, 100, 132}}));
}

// Karaoke files write syllables as text events (FF 01): in a track with no
// lyric events of its own they become its lyrics, in place before their
// notes; the track's name and the header texts stay what they were. Texts in
// a track that has lyrics, or that fall nowhere near its notes, stay texts.
TEST_F(MidiReaderTest, KaraokeTextEventsBecomeLyrics) {
  // Picks the lyric events out of a track and copies their texts from the pool, each with its
  // tick.
  const auto lyrics = [](int t) {
    std::vector<std::pair<int32_t, std::string>> v;
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next)
      if (Node(n).status == kLyricStatus) v.emplace_back(Node(n).Tick(), std::string(GetLyricText(Node(n).word)));
    return v;
  };
  TrackBytes header;
  header.Text(0, 1, "@KMIDI KARAOKE FILE").Text(0, 3, "Song").Tempo(0, 500000).End();
  TrackBytes sung;
  // The first text, at tick 0, becomes the track's name. The syllables stand at 1, 1 + 479 + 1 =
  // 481 and 961, each on the tick of its note. The "@I" remark shares tick 961 but is a tag and
  // must not become a lyric.
  sung.Text(0, 1, "notes/lyric track").Text(1, 1, "/Twin").On(0, 0, 60, 90).Off(479, 0, 60);
  sung.Text(1, 1, "kle").On(0, 0, 60, 90).Off(479, 0, 60);
  sung.Text(1, 1, "@I remark").Text(0, 1, " twin").On(0, 0, 67, 90).Off(479, 0, 67).End();
  ASSERT_EQ(Load(Smf(1, 480, {header, sung})), MidiLoadResult::Loaded);
  EXPECT_EQ(lyrics(1), (std::vector<std::pair<int32_t, std::string>>{{1, "/Twin"}, {481, "kle"}, {961, " twin"}}));
  EXPECT_EQ(TrackNames[1], "notes/lyric track");
  EXPECT_EQ(SongTitle, "Song");  // the karaoke tag before it is no name
  const std::vector<NoteRec> events = Notes(1);
  ASSERT_EQ(events.size(), 6u);
  // Events alternate between lyric and note on the same tick: a converted text has to be put in
  // before the note that is already there.
  for (size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(events[i].status, kLyricStatus) << i;
    EXPECT_EQ(events[i + 1].status, 0x90) << i;
    EXPECT_EQ(events[i].tick, events[i + 1].tick) << i;
  }
  EXPECT_EQ(TrackVars->TrackEventCount[1], 6);
  ExpectModelConsistent();

  // Lyric events of its own: the texts are not added to them.
  TrackBytes own;
  // "you" at tick 960 has no lyric event to match, yet is left out too: one lyric event is enough
  // to keep all of a track's texts from being turned into lyrics.
  own.Text(0, 3, "Voice").Text(0, 5, "Hel").Text(0, 1, "Hel").On(0, 0, 60, 90).Off(480, 0, 60);
  own.Text(0, 5, "lo").Text(0, 1, "lo").On(0, 0, 62, 90).Off(480, 0, 62).Text(0, 1, "you").On(0, 0, 64, 90);
  own.Off(480, 0, 64).End();
  // Remarks far from the notes, and a track of texts without notes.
  TrackBytes remarks;
  // The first note ends at 1920 and the next starts at 3360, while the texts stand at 2160, 2640
  // and 3120, at least 240 ticks from either.
  remarks.Text(0, 3, "Piano").On(0, 0, 48, 90).Off(1920, 0, 48).Text(240, 1, "Verse").Text(480, 1, "Chorus");
  remarks.Text(480, 1, "Coda").On(240, 0, 50, 90).Off(480, 0, 50).End();
  TrackBytes words;
  words.Text(0, 3, "Words").Text(0, 1, "one").Text(480, 1, "two").Text(480, 1, "three").Meta(480, 0x7F, {0}).End();
  ASSERT_EQ(Load(Smf(1, 480, {own, remarks})), MidiLoadResult::Loaded);
  EXPECT_EQ(lyrics(1), (std::vector<std::pair<int32_t, std::string>>{{0, "Hel"}, {480, "lo"}}));
  EXPECT_TRUE(lyrics(2).empty());
  EXPECT_EQ(TrackNames[2], "Piano");
  // Without notes there is nothing for the texts to belong to, so the track stays empty.
  ASSERT_EQ(Load(Smf(1, 480, {words})), MidiLoadResult::Loaded);
  EXPECT_EQ(TrackVars->TrackEventCount[1], 0);
  ExpectModelConsistent();
}
