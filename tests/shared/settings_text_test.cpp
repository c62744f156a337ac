/*
 * Checks that settings text is parsed, range-checked, written and read back as its keys require.
 * The first test calls the line parser directly; the rest use a fixture that puts an INI file in a
 * scratch folder, reads it, and looks at the global UserSettings, the engine blocks, the fake
 * ports and the recorded message boxes. Other tests go the opposite way and compare the written
 * text, up to a byte comparison with a golden file. A read does not reset UserSettings, so the
 * fixture does so around each test, and tests do it again where leftovers would hide a failure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>

#include "platform/engine/EngineBlocks.h"
#include "settings_test_support.h"
#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"

using namespace settings_test;

namespace {

// One call of ReadKeyValue and its result: current comes back when the line does not belong to
// key, fallback when the number lies outside min..max.
struct ReadKeyCase {
  const char* line;
  const char* key;
  int32_t current, min, max, fallback;
  int32_t expected;
};

TEST(SettingsReadKeyValue, TableOfLines) {
  // The SNAPTO rows pass a current value of 7, which is outside their range 0..1, so a result of 7
  // can only mean that the line was ignored. Text without digits counts as 0 and is range-checked
  // like a number: ClefSplit=abc gives 0, which 0..127 allows, while an empty
  // QuarterNotesPerScreen gives the fallback 4, because 0 is below its minimum of 1.
  const ReadKeyCase cases[] = {
      {"soloSTRENGTH=50", "SOLOSTRENGTH=", 100, 10, 100, 100, 50},  // keys ignore case
      {"SoloStrength=5", "SOLOSTRENGTH=", 70, 10, 100, 100, 100},   // below the range: fallback
      {"QuarterNotesPerScreen=65", "QUARTERNOTESPERSCREEN=", 8, 1, 64, 4, 4},
      {"QuarterNotesPerScreen=", "QUARTERNOTESPERSCREEN=", 8, 1, 64, 4, 4},  // nothing reads as 0
      {"", "SNAPTO=", 7, 0, 1, 0, 7},
      {"[Miscellaneous Settings]", "[MISC", 7, 0, 1, 0, 7},
      {"SnapToGrid=1", "SNAPTO=", 7, 0, 1, 0, 7},  // another key
      {"Snap=1", "SNAPTO=", 7, 0, 1, 0, 7},        // shorter than the key
      {"ClefSplit=12abc", "CLEFSPLIT=", 60, 0, 127, 60, 12},  // leading digits
      {"ClefSplit=abc", "CLEFSPLIT=", 60, 0, 127, 60, 0},
      {"ClefSplit= 61", "CLEFSPLIT=", 60, 0, 127, 60, 61},
      {"LyricPosition=-64", "LYRICPOSITION=", 0, -64, 64, -64, -64},
      {"LyricPosition=-65", "LYRICPOSITION=", 0, -64, 64, -64, -64},
      {"OffsetInMS=+2000", "OFFSETINMS=", 0, -2000, 2000, 0, 2000},
      {"Velocity=2.5", "VELOCITY=", 0, 0, 127, 127, 2},  // rounded, halves to even
      {"Velocity=3.5", "VELOCITY=", 0, 0, 127, 127, 4},
      {"Velocity=126.9", "VELOCITY=", 0, 0, 127, 127, 127},
      {"Velocity=127.2", "VELOCITY=", 0, 0, 127, 127, 127},  // above the range before rounding
      {"OffsetInMS=99999999999999999999", "OFFSETINMS=", 5, -2000, 2000, 0, 0},  // no overflow
  };
  for (const ReadKeyCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReadKeyValue(c.line, c.key, c.current, c.min, c.max, c.fallback), c.expected);
  }
}

// Gives each test its own folders, engine blocks and fake ports around the global UserSettings.
// engine holds plain pointers to the objects owned by switches and tracks, so replacing either of
// those means setting engine again.
class SettingsTextFile : public ::testing::Test {
protected:
  void SetUp() override {
    ResetUserSettings();
    ResetStringTableState();
    switches = std::make_unique<TSwitches>();
    tracks = std::make_unique<TTrackVars>();
    switches->MidiThru = 1;
    engine = {switches.get(), tracks.get()};
    // The prefix becomes the start of the file name, KF_ZBP.INI. The settings folder is searched
    // before the program folder.
    paths.settingsFolder = folder.Folder();
    paths.programFolder = program.Folder();
    paths.prefix = "KF";
    // At least one output must exist, because a read without any shows a warning box and returns
    // false.
    ports.outputDevices = {"Keyfolio Synthesizer"};
    // The hook is global, and one test sets it to a lambda that captures a local variable, so it
    // must not be carried into the next test.
    CdRomSettingCheck = nullptr;
  }
  void TearDown() override { ResetUserSettings(); }

  // Replaces the whole file, then reads it. Settings that the text does not mention keep what they
  // held before the call, so a test that needs start values resets first. A false result does not
  // mean that nothing was read: one port that fails to open gives false while the other settings
  // are still taken.
  bool Read(const std::string& text) {
    WriteAll(folder.File("KF_ZBP.INI"), text);
    return ReadSettingsFile(paths, &ports, engine);
  }

  TempFolder folder, program;
  SettingsPaths paths;
  FakePorts ports;
  std::unique_ptr<TSwitches> switches;
  std::unique_ptr<TTrackVars> tracks;
  SettingsEngineBlocks engine;
  RecordingMessageSink boxes;
};

TEST_F(SettingsTextFile, KeyTableIsConsistentData) {
  // Keys are stored in upper case because the reader ignores case, so two spellings of one key in
  // a section could not be told apart. The section is part of the pair, since the same key may
  // occur in another section.
  std::set<std::pair<int, std::string>> seen;
  for (const SettingsKey& k : SettingsKeyTable()) {
    SCOPED_TRACE(k.key);
    std::string key = k.key;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key.back(), '=');
    std::string upper;
    // The cast is needed because toupper is undefined for negative char values other than EOF.
    for (char c : key) upper += char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert({int(k.section), upper}).second) << "key twice in one section";
    if (k.kind == KeyKind::Number) {
      ASSERT_NE(k.get, nullptr);
      EXPECT_LE(k.min, k.max);
      // A key that keeps its value on bad input, or that is only written, does not use its
      // fallback. For the others the fallback must lie in the range, or a bad value would be
      // replaced by another bad one.
      if (!k.keepOnBadValue && k.use != KeyUse::WrittenOnly) {
        EXPECT_GE(k.fallback, k.min);
        EXPECT_LE(k.fallback, k.max);
      }
    }
  }
}

// The number keys as the settings file's documentation lists them, typed
// here (not taken from the program's key table): a slip in the table shows
// as a start value, a range end or a fallback that reads differently.
TEST_F(SettingsTextFile, EveryNumberKeyHasItsDocumentedStartRangeAndFallback) {
  enum Sect { N, M };
  enum Use { WR, R, W };
  // Markers that lie outside every range in the rows: kNone for the written-only key, which has no
  // fallback to test, and kKeep for a key whose bad value leaves the setting as it was.
  constexpr int32_t kNone = INT32_MIN, kKeep = INT32_MIN + 1;
  struct Row {
    const char* key;
    Sect section;
    int32_t start, min, max, fallback;
    Use use;
  };
  const Row rows[] = {
      {"QuarterNotesPerScreen=", N, 8, 1, 64, 4, WR},
      {"OptionsBarsPerLine=", N, 2, 0, 16, 2, WR},
      {"LINESPERBEAT=", N, 4, 1, 8, 4, R},
      {"TICKOFFSET=", N, 0, -120, 120, 4, R},
      {"TRANSPOSE=", N, 0, -24, 24, 0, R},
      {"ShowBarLines=", N, 1, 0, 1, 1, WR},
      {"ShowDurLines=", N, 1, 0, 1, 0, WR},
      {"ShowVelLines=", N, 0, 0, 1, 0, WR},
      {"EngraverSpacing=", N, 0, 0, 1, 0, WR},
      {"EngraverDuringPlayback=", N, 1, 0, 1, 0, WR},  // start 1: the environment sets it before any file
      {"SnapTo=", N, 1, 0, 1, 0, WR},
      {"MinimizeRests=", N, 1, 0, 1, 0, WR},
      {"ClefSplit=", N, 60, 0, 127, 60, WR},
      {"DurPercentage=", N, 80, 1, 100, 80, WR},
      {"Channel=", N, 1, 1, 16, 1, WR},
      {"Velocity=", N, 127, 0, 127, 127, WR},
      {"DurLineColor=", N, 0, 0, 1, 0, WR},
      {"PlayInsertedNotes=", N, 1, 0, 1, 1, WR},
      {"HighlightPlayedNotes=", N, 1, 0, 1, 1, WR},
      {"ChordVerticalPosition=", N, 5, 1, 10, 5, WR},
      {"ShowTablature=", N, 0, 0, 1, 0, WR},
      {"ShowKeySig=", N, 1, 0, 1, 1, WR},
      {"LyricPosition=", N, 0, -64, 64, -64, WR},
      {"HandSplitting=", N, 0, 0, 0, kNone, W},
      {"ScrollAheadEnabled=", N, 1, 0, 1, 0, WR},
      {"ScrollAheadTriggerAt=", N, 70, 1, 99, 70, WR},
      {"ScrollAheadAmount=", N, 50, 1, 99, 50, WR},
      {"AutoDetectMicroChords=", N, 1, 0, 1, 0, WR},
      {"CleanMode=", N, 0, 0, 1, 0, WR},
      {"ChordNoteSeparationMS=", N, 63, 0, 255, 63, WR},
      {"ChordTotalSeparationMS=", N, 200, 0, 255, 63, WR},  // start 200: what start-up sets
      {"GlitchVelocity=", N, 20, 0, 127, 20, WR},
      {"GlitchDurationMS=", N, 30, 0, 100, 30, WR},
      // The notation window's placement (the documentation names no keys for it).
      {"StaffWindowLeft=", N, 0, -32000, 32000, 0, WR},
      {"StaffWindowTop=", N, 0, -32000, 32000, 0, WR},
      {"StaffWindowWidth=", N, 0, 0, 32000, 0, WR},
      {"StaffWindowHeight=", N, 0, 0, 32000, 0, WR},
      {"StaffWindowState=", N, 0, 0, 2, 0, WR},
      {"StaffWindowTrack=", N, 0, 0, 48, 0, WR},
      {"OffsetInMS=", M, 0, -2000, 2000, 0, WR},
      {"ScrollAheadNotation=", M, 1, 0, 1, 0, WR},
      {"CDSearchingEnabled=", M, 1, 0, 1, 1, WR},
      {"PianoHandSplitting=", M, 1, 0, 1, 0, WR},
      {"HalfSpeedSwitchesToMIDI=", M, 1, 0, 1, 0, WR},
      {"IgnoreTaskBar=", M, 1, 0, 1, kKeep, WR},
      {"PianoMode=", M, 0, 0, 1, 0, WR},
      {"PreferredBitmapSet=", M, 1, 1, 3, 1, WR},
      {"SoloStrength=", M, 100, 10, 100, 100, WR},  // the fallback was left open: the start value
      {"LoopType=", M, 1, 0, 35, 1, WR},            // 35: the loop types the program has
      {"ToolBarHidden=", M, 0, 0, 1, 0, WR},
      {"MuteOtherTracksDuringSolo=", M, 0, 0, 1, 0, WR},
      {"CurrentVideoMode=", M, 0, 0, 3, 0, WR},
      {"SynthOutputLatency=", M, 0, 0, 2000, 0, WR},
      {"AudioOutputDelay=", M, 0, 0, 2000, 0, WR},
      {"LastAudioControlXPos=", M, -1000, 0, 32000, 0, WR},
      {"LastAudioControlYPos=", M, -1000, 0, 32000, 100, WR},
      {"HTMLFontSize=", M, 0, 2, 100, 12, WR},
      {"UserSelectedBigPiano=", M, 1, 0, 1, 1, WR},
      {"SoundCardSupportsBrushes=", M, 0, 0, 1, 1, WR},
      {"GuitarBlackFretboard=", M, 0, 0, 1, 0, WR},
      {"GuitarMidiThru=", M, 0, 0, 1, 0, WR},
      {"GuitarUseInlays=", M, 1, 0, 1, 1, WR},
  };
  auto find = [](const std::string& key) -> const SettingsKey* {
    for (const SettingsKey& k : SettingsKeyTable())
      if (key == k.key) return &k;
    return nullptr;
  };
  // The count and the lookup of each row work together: a row without a key fails the lookup, and
  // an extra key in the program's table makes the count differ. A new number key therefore needs a
  // row here as well.
  int numberKeys = 0;
  for (const SettingsKey& k : SettingsKeyTable()) numberKeys += k.kind == KeyKind::Number;
  EXPECT_EQ(numberKeys, int(std::size(rows))) << "a key the documentation does not list, or one missing";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const SettingsKey* k = find(r.key);
    ASSERT_NE(k, nullptr) << "not in the key table with this spelling";
    const std::string header = r.section == N ? "[Notation Window Settings]\n" : "[Miscellaneous Settings]\n";
    ResetUserSettings();
    EXPECT_EQ(k->get(engine), r.start) << "start value";
    std::string written = BuildSettingsText(&ports, engine);
    // The newline in front keeps "Velocity=" from matching inside "GlitchVelocity=", and the
    // carriage return behind keeps "Channel=1" from matching "Channel=10".
    bool isWritten = written.find("\n" + std::string(r.key) + std::to_string(r.start) + "\r") != std::string::npos;
    EXPECT_EQ(isWritten, r.use != R) << "written with its start value";
    if (r.use == W) {
      Read(header + r.key + "5\n");
      EXPECT_EQ(k->get(engine), r.start) << "a key that is only written is never read";
      continue;
    }
    for (int32_t v : {r.min, r.max}) {
      ResetUserSettings();
      Read(header + r.key + std::to_string(v) + "\n");
      EXPECT_EQ(k->get(engine), v) << "range end " << v;
    }
    // The nearest values outside the range: QuarterNotesPerScreen at 0 and 65 must give 4, while
    // IgnoreTaskBar at -1 and 2 must stay at its start value 1. HTMLFontSize is tried at 1 and 101
    // and not at 0, because 0 is its start value and is accepted although the range begins at 2.
    for (int32_t v : {r.min - 1, r.max + 1}) {
      ResetUserSettings();
      Read(header + r.key + std::to_string(v) + "\n");
      EXPECT_EQ(k->get(engine), r.fallback == kKeep ? r.start : r.fallback) << "outside the range: " << v;
    }
  }
}

// Every number key that is written and read gives back the ends and the
// middle of its range.
TEST_F(SettingsTextFile, EveryWrittenKeyRoundTripsItsRange) {
  for (const SettingsKey& k : SettingsKeyTable()) {
    if (k.kind != KeyKind::Number || k.use != KeyUse::WrittenAndRead) continue;
    // The middle is rounded toward the minimum: 1..64 gives 1 + 63 / 2 = 32, and for a 0..1 key it
    // is 0 again.
    for (int32_t v : {k.min, k.max, k.min + (k.max - k.min) / 2}) {
      SCOPED_TRACE(std::string(k.key) + std::to_string(v));
      ResetUserSettings();
      k.set(engine, v);
      std::string text = BuildSettingsText(&ports, engine);
      ResetUserSettings();
      // Puts a different value in place before the read, the maximum when v is the minimum and the
      // minimum otherwise. A reader that skipped the key would then fail the comparison instead of
      // passing on a leftover.
      k.set(engine, k.min == v ? k.max : k.min);
      ASSERT_TRUE(Read(text));
      EXPECT_EQ(k.get(engine), v);
    }
  }
}

// The reader only moves forward through the known sections. Once Miscellaneous has been read, an
// earlier section, a repeated one or an unknown one is skipped up to the next header that is still
// acceptable, without an error result.
TEST_F(SettingsTextFile, SectionsAreReadOnlyInTheirOrder) {
  EXPECT_TRUE(Read(
      "[Notation Window Settings]\r\n"
      "ClefSplit=48\r\n"
      "[Miscellaneous Settings]\r\n"
      "soloSTRENGTH=50\r\n"
      "[Staff Roll Settings]\r\n"  // comes after Misc: skipped with its lines
      "ChordVerticalPosition=9\r\n"
      "[Input Ports]\r\n"          // out of order too
      "Nothing\r\n"
      "[Unknown]\r\n"
      "PianoMode=1\r\n"));         // belongs to [Unknown]: skipped
  EXPECT_EQ(UserSettings.ClefSplit, 48);
  EXPECT_EQ(UserSettings.SoloStrength, 50);
  EXPECT_EQ(UserSettings.ChordVerticalPosition, 5);
  EXPECT_EQ(UserSettings.PianoMode, 0);
  // The line "Nothing" under the late [Input Ports] header was never tried as a device name.
  EXPECT_TRUE(ports.attempts.empty());

  ResetUserSettings();
  EXPECT_TRUE(Read("[Miscellaneous Settings]\nSoloStrength=40\n[Notation Window Settings]\nClefSplit=48\n"));
  EXPECT_EQ(UserSettings.SoloStrength, 40);
  EXPECT_EQ(UserSettings.ClefSplit, 60) << "the notation section after Misc is lost";

  // A header met a second time is out of order too: skipped with its lines.
  ResetUserSettings();
  EXPECT_TRUE(Read("[Miscellaneous Settings]\nSoloStrength=40\n[Miscellaneous Settings]\nSoloStrength=30\n"));
  EXPECT_EQ(UserSettings.SoloStrength, 40);

  ResetUserSettings();
  EXPECT_TRUE(Read("[Staff Roll Settings]\nClefSplit=50\nTRANSPOSE=-3\nLINESPERBEAT=2\nTICKOFFSET=121\n"));
  EXPECT_EQ(UserSettings.ClefSplit, 50) << "the older header is accepted";
  EXPECT_EQ(UserSettings.NotationTranspose, -3);
  EXPECT_EQ(UserSettings.NotationResolution, 2);
  EXPECT_EQ(UserSettings.NotationTickOffset, 4) << "out of range: the key's fallback";
  // The boxes add up over the whole test, so this covers all the reads above: skipped sections and
  // out-of-range values are handled silently.
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SettingsTextFile, MiscellaneousSpecialKeys) {
  // Set to 0, unlike the start value 1, to show that a bad value keeps the current setting and
  // does not bring back the start value.
  UserSettings.IgnoreTaskBar = 0;
  Read("[Miscellaneous Settings]\n"
       "IgnoreTaskBar=7\n"
       "LastAudioControlXPos=-1000\n"
       "LastAudioControlYPos=-1000\n"
       "CDROM=e\n"
       "HTMLFontName=Liberation Sans With A Name Longer Than Forty Chars\n"
       "SynthOutputLatency=420\n"
       "LoopType=35\n"
       "HandSplitting=1\n");
  EXPECT_EQ(UserSettings.IgnoreTaskBar, 0) << "a bad value leaves it as it was";
  EXPECT_EQ(UserSettings.LastAudioControlXPos, -1000) << "never placed stays never placed";
  EXPECT_EQ(UserSettings.LastAudioControlYPos, -1000);
  EXPECT_EQ(UserSettings.CDROM, ' ') << "lower-case letters are ignored";
  EXPECT_EQ(UserSettings.CDROMChosen, 0);
  // The name is cut at 40 characters, and the space that happens to be the fortieth is kept.
  EXPECT_EQ(UserSettings.HTMLFontName, "Liberation Sans With A Name Longer Than ");
  EXPECT_EQ(UserSettings.HTMLFontName.size(), 40u);
  // This key is stored in the engine's switches and not in UserSettings.
  EXPECT_EQ(switches->SynthLatency.load(), 420);
  EXPECT_EQ(UserSettings.LoopType, 35) << "the last loop-type entry, 32 Bars";
  EXPECT_EQ(UserSettings.HandSplitting, 0) << "written only, never read";

  // Starts at 0 so that the later comparison with 'E' also proves that the hook was called.
  char checked = 0;
  CdRomSettingCheck = [&](char c) { checked = c; };
  Read("[Miscellaneous Settings]\nCDROM=E\n");
  EXPECT_EQ(UserSettings.CDROM, 'E');
  EXPECT_EQ(UserSettings.CDROMChosen, 1);
  EXPECT_EQ(checked, 'E');
  EXPECT_NE(BuildSettingsText(&ports, engine).find("CDROM=E\r\n"), std::string::npos);
  EXPECT_EQ(BuildSettingsText(&ports, engine).find("CDROMPath="), std::string::npos) << "no volume chosen yet";

  // The drive dialog's mount path comes back beside the letter; a relative one is dropped.
  Read("[Miscellaneous Settings]\nCDROM=E\ncdrompath=/media/user/KEYFOLIO 1\n");
  EXPECT_EQ(UserSettings.CDROMPath, "/media/user/KEYFOLIO 1");
  EXPECT_NE(BuildSettingsText(&ports, engine).find("CDROM=E\r\nCDROMPath=/media/user/KEYFOLIO 1\r\n"),
            std::string::npos);
  // The path from the previous read would survive, so it is cleared first; an empty path
  // afterwards shows that the relative one was not stored.
  UserSettings.CDROMPath.clear();
  Read("[Miscellaneous Settings]\nCDROMPath=media/x\n");
  EXPECT_EQ(UserSettings.CDROMPath, "");
}

TEST_F(SettingsTextFile, MidiThruAndGuitarSections) {
  // The 200 and 130 are stale values that the read must replace. STRING1 goes to element 0,
  // STRING3 with nothing after the '=' gives 55 in element 2, and STRING7 has no element and
  // changes none of the six.
  UserSettings.GuitarTuning = {200, 59, 130, 50, 45, 40};
  Read("[MIDI Thru]\n"
       "channel=16\n"
       "VELOCITY=-128\n"
       "TRANSPOSE=-127\n"
       "ThruEnabled=5\n"
       "[Guitar Settings]\n"
       "STRING1=64\n"
       "STRING3=\n"
       "STRING7=1\n");
  EXPECT_EQ(tracks->TrackChannel[0].load(), 16);
  EXPECT_EQ(tracks->TrackVelocity[0].load(), 0) << "outside -127..127 gives 0";
  EXPECT_EQ(tracks->TrackTranspose[0].load(), -127);
  EXPECT_EQ(switches->MidiThru.load(), 1) << "any value but 0 and 1 turns thru on";
  EXPECT_EQ(UserSettings.GuitarTuning, (std::array<uint8_t, 6>{64, 59, 55, 50, 45, 40}));

  Read("[MIDI Thru]\nCHANNEL=17\nThruEnabled=0\n");
  // 17 is above the last channel and gives 0; the 16 from the first read is not kept.
  EXPECT_EQ(tracks->TrackChannel[0].load(), 0);
  EXPECT_EQ(switches->MidiThru.load(), 0);
  // With thru off, ThruEnabled=0 is followed directly by two blank lines, with no channel,
  // velocity or transpose line between them.
  EXPECT_NE(BuildSettingsText(&ports, engine).find("[MIDI Thru]\r\nThruEnabled=0\r\n\r\n\r\n"), std::string::npos);
}

TEST_F(SettingsTextFile, PortsOpenByTrimmedFullNameAndStopAtTheFirstFailure) {
  const std::string longName = "Midi Through Port-0 of a rather long ALSA client name";
  ports.inputDevices = {"USB Keyboard MIDI 1"};
  ports.outputDevices = {"Keyfolio Synthesizer", longName, "Gone Later"};
  // Covers the line handling together: spaces around a name are trimmed, a blank line is not taken
  // for a device, and a long name is passed on in full. The outputs open in the order of the file,
  // not in that of the device list.
  EXPECT_TRUE(Read("[Input Ports]\n  USB Keyboard MIDI 1  \r\n\n[Output Ports]\n" + longName + "\nKeyfolio Synthesizer\n"));
  EXPECT_EQ(ports.openedInputs, (std::vector<std::string>{"USB Keyboard MIDI 1"}));
  EXPECT_EQ(ports.openedOutputs, (std::vector<std::string>{longName, "Keyfolio Synthesizer"}));
  // Called once for the read, not once for each output opened.
  EXPECT_EQ(ports.aliasCalls, 1);

  // Removes the names from the first read, since the fake does not clear them itself.
  ports.attempts.clear();
  EXPECT_FALSE(Read("[Input Ports]\n[Output Ports]\nUnplugged Synth\nKeyfolio Synthesizer\n"
                    "[Notation Window Settings]\nClefSplit=40\n"));
  EXPECT_EQ(ports.attempts, (std::vector<std::string>{"Unplugged Synth"})) << "no further ports are opened";
  EXPECT_EQ(UserSettings.ClefSplit, 40) << "the other settings are still read";

  // The writer trims the names it is given.
  ports.openedOutputs = {"  Spaced Name \t"};
  EXPECT_NE(BuildSettingsText(&ports, engine).find("[Output Ports]\r\nSpaced Name\r\n\r\n"), std::string::npos);
}

TEST_F(SettingsTextFile, NoOutputDeviceWarnsAndAMissingFileIsQuiet) {
  // There is no settings file here either, yet exactly one box appears: the missing output causes
  // it and the missing file adds none.
  ports.outputDevices.clear();
  EXPECT_FALSE(ReadSettingsFile(paths, &ports, engine));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(796));

  boxes.Clear();
  ports.outputDevices = {"Keyfolio Synthesizer"};
  // A value other than the start value 60, to show that a missing file leaves the settings alone
  // and does not reset them.
  UserSettings.ClefSplit = 33;
  EXPECT_FALSE(ReadSettingsFile(paths, &ports, engine));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(UserSettings.ClefSplit, 33);
}

// Both files are spelled differently from KF_ZBP.INI, so an exact lookup would miss them on a
// case-sensitive file system. The program folder is used only as long as the settings folder has
// no match.
TEST_F(SettingsTextFile, FileIsFoundIgnoringCaseAndFallsBackToTheProgramFolder) {
  WriteAll(program.File("kf_zbp.ini"), "[Notation Window Settings]\nClefSplit=41\n");
  EXPECT_TRUE(ReadSettingsFile(paths, &ports, engine));
  EXPECT_EQ(UserSettings.ClefSplit, 41);

  WriteAll(folder.File("Kf_Zbp.Ini"), "[Notation Window Settings]\nClefSplit=42\n");
  EXPECT_TRUE(ReadSettingsFile(paths, &ports, engine));
  EXPECT_EQ(UserSettings.ClefSplit, 42) << "the settings folder comes first";

  // The writer replaces that file rather than adding a second spelling.
  EXPECT_TRUE(WriteSettingsFile(paths, &ports, engine));
  // The exact list also shows that the writer leaves no helper file behind in the folder.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Kf_Zbp.Ini"}));
}

// The state the golden file holds: start values changed in every section.
void SetGoldenState(TSwitches& sw, FakePorts& ports) {
  ResetUserSettings();
  TUserSettings& u = UserSettings;
  u.QuarterNotesPerScreen = 12;
  u.OptionsBarsPerLine = 4;
  u.ShowVelLines = 1;
  u.ClefSplit = 55;
  u.DurPercentage = 95;
  u.Channel = 10;
  u.LyricPosition = -12;
  u.ChordTotalSeparationMS = 63;
  u.StaffWindowLeft = -40;
  u.StaffWindowWidth = 900;
  u.StaffWindowState = 2;
  u.StaffWindowTrack = 3;
  u.OffsetInMS = -150;
  u.CDROM = 'F';
  u.CDROMChosen = 1;
  u.PreferredBitmapSet = 3;
  u.SoloStrength = 60;
  u.LoopType = 35;
  u.LastAudioControlXPos = 320;
  u.LastAudioControlYPos = 240;
  u.HTMLFontName = "Liberation Serif";
  u.HTMLFontSize = 14;
  u.SoundCardSupportsBrushes = 1;
  sw.MidiThru = 0;
  sw.SynthLatency = 420;
  // Filled directly, without opening anything, because the writer takes its port lines from the
  // lists of open names.
  ports.openedInputs = {"USB Keyboard MIDI 1"};
  ports.openedOutputs = {"Keyfolio Synthesizer", "Midi Through Port-0 of a rather long ALSA client name"};
}

TEST_F(SettingsTextFile, GoldenFileIsWrittenAndReadBackIdentically) {
  const std::string golden = ReadAll(std::string(KF_TESTDATA) + "/settings/golden_ZBP.INI");
  // ReadAll returns an empty string for a file it cannot open, so a missing golden file stops the
  // test here with a clear cause.
  ASSERT_FALSE(golden.empty());
  SetGoldenState(*switches, ports);
  ASSERT_TRUE(WriteSettingsFile(paths, &ports, engine));
  EXPECT_EQ(ReadAll(folder.File("KF_ZBP.INI")), golden);

  // Back to start values, then read the golden file: the same text comes out.
  ResetUserSettings();
  switches->MidiThru = 1;
  switches->SynthLatency = 0;
  // The devices must exist now, because reading the golden file really opens the ports it names.
  // The open lists still hold the same names, so a read that did not forget them first would list
  // each port twice in the text.
  ports.inputDevices = {"USB Keyboard MIDI 1"};
  ports.outputDevices = {"Keyfolio Synthesizer", "Midi Through Port-0 of a rather long ALSA client name"};
  // The read then starts from the golden bytes even if the comparison of the written file above
  // has failed.
  WriteAll(folder.File("KF_ZBP.INI"), golden);
  ASSERT_TRUE(ReadSettingsFile(paths, &ports, engine));
  EXPECT_EQ(BuildSettingsText(&ports, engine), golden);
  EXPECT_EQ(UserSettings.HTMLFontName, "Liberation Serif");
  EXPECT_EQ(UserSettings.CDROM, 'F');
  EXPECT_TRUE(boxes.boxes().empty());
}

// A first run writes the start values, some of which mean "not set" and lie
// outside their key's range (HTMLFontSize=0, a window never placed at
// -1000); the second start reads every one of them back as it was, while
// other values out of range still take the fallback.
TEST_F(SettingsTextFile, EveryStartValueSurvivesARestart) {
  ResetUserSettings();
  const std::string first = BuildSettingsText(&ports, engine);
  WriteAll(folder.File("KF_ZBP.INI"), first);
  // Something else in every key first, so that a key the read skips shows.
  for (const SettingsKey& k : SettingsKeyTable())
    if (k.kind == KeyKind::Number && k.set && k.use != KeyUse::WrittenOnly) k.set(engine, k.start == k.max ? k.min : k.max);
  // By now each readable number key holds something other than its start value: ClefSplit has its
  // maximum 127, and SoloStrength, which starts at its maximum 100, has 10. Keys that are read but
  // not written, such as TRANSPOSE, are not in the text and stay changed, so the check below
  // leaves them out.
  ASSERT_TRUE(ReadSettingsFile(paths, &ports, engine));
  for (const SettingsKey& k : SettingsKeyTable())
    if (k.kind == KeyKind::Number && k.get && k.use == KeyUse::WrittenAndRead) EXPECT_EQ(k.get(engine), k.start) << k.key;
  // Comparing the whole text also covers what the number loop does not look at, such as font name,
  // drive and ports.
  EXPECT_EQ(BuildSettingsText(&ports, engine), first);

  // One step away from the accepted start values 0 and -1000, to show that only those exact
  // numbers are let through.
  Read("[Miscellaneous Settings]\nHTMLFontSize=1\nLastAudioControlXPos=-999\n");
  EXPECT_EQ(UserSettings.HTMLFontSize, 12) << "out of range and not the start value: the fallback";
  EXPECT_EQ(UserSettings.LastAudioControlXPos, 0);
}

// The fixture's reset alone supplies the first two values; no file has been read at that point.
TEST_F(SettingsTextFile, StartValuesAreWhatAUserWithoutAFileGets) {
  // The environment sets these before any file is read; the key table agrees.
  EXPECT_EQ(UserSettings.ChordTotalSeparationMS, 200);
  EXPECT_EQ(UserSettings.EngraverDuringPlayback, 1);
  // ...and a bad stored value still takes the key's fallback.
  Read("[Notation Window Settings]\nChordTotalSeparationMS=300\nEngraverDuringPlayback=2\n");
  // 300 is above the limit of 255 and gives 63, not the start value 200: the start value and the
  // fallback are separate numbers for this key.
  EXPECT_EQ(UserSettings.ChordTotalSeparationMS, 63);
  EXPECT_EQ(UserSettings.EngraverDuringPlayback, 0);
}

}  // namespace
