// spellmidi IN.mid OUT.ly [--track N] [--minimize-rests] [--clean-mode]
//
// Reads a Standard MIDI File with the program's reader, spells one track (the
// first with notes unless --track says which) bar by bar through the
// rhythm-notation engine on one staff, and writes the result as LilyPond text
// with a bar check after every bar, so that an outside engraver can check
// the rhythm. The first lines are comments naming the track and its MIDI
// channel. The notes are gathered as the notation window gathers them
// (columns, micro-chords, the choice of each beat's grid) and named as the
// notation spells them in the key in force (the file's key changes). A bar
// that is not a whole 1..4 quarter notes long (9/8, 12/8, 5/4, 3/8 ...) is
// left out: written as a skip of its length, with a message naming it, and
// nothing is carried across it. Rests are kept as played unless
// --minimize-rests is given.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LilyWriter.h"
#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "song/KeyModes.h"
#include "notation/NotationLayout.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {
class SpellWindow : public IEngraverWindow {
public:
  SpellWindow(TStaffGatherer& gatherer, LilyWriter& writer) : gatherer_(gatherer), writer_(writer) {}
  void GatherBar(TEngraver& e) override { gatherer_.GatherBar(e); }
  void GatherBeat(TEngraver& e) override { gatherer_.GatherBeat(e); }
  void DrawGroup(TEngraver& e) override { writer_.Group(e); }
  void DrawColumns(TEngraver& e) override { writer_.Columns(e); }

private:
  TStaffGatherer& gatherer_;
  LilyWriter& writer_;
};

std::string BarRange(int first, int last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "spellmidi: %s\n", text.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: spellmidi IN.mid OUT.ly [--track N] [--minimize-rests] [--clean-mode]\n");
    return 2;
  }
  int track = 0;
  TEngraverSettings settings;
  settings.MinimizeRests = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--track") && i + 1 < argc) track = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--minimize-rests")) settings.MinimizeRests = true;
    else if (!std::strcmp(argv[i], "--clean-mode")) settings.CleanMode = true;
    else return Fail(std::string("unknown option ") + argv[i]);
  }

  if (!AllocateEngineBlocks()) return Fail("out of memory");
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  std::vector<std::string> messages;
  SetMessageSink([&messages](WindowHandle, const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  std::string name = argv[1];
  MidiLoadResult loaded = LoadMidiFile(name);
  SetMessageSink(nullptr);
  for (const std::string& m : messages) std::fprintf(stderr, "spellmidi: %s\n", m.c_str());
  if (loaded == MidiLoadResult::Refused) return Fail("the file was refused");

  const int32_t ppq = std::max<int32_t>(1, TempoVars->Resolution);
  settings.PPQ = ppq;
  TNotationSettings gather;
  gather.PPQ = ppq;
  gather.TwoStaves = false;
  gather.CleanMode = settings.CleanMode;
  gather.FirstTempo = TempoFirst ? TempoFirst->Tempo : 120;
  TTrackView view;
  int channel = -1;
  for (int t = track ? track : 1; t <= (track ? track : kTrackCount) && t <= kTrackCount; ++t) {
    view.LoadSongTrack(t, gather);
    for (const TTrackEvent& e : view.Events())
      if (e.kind == TTrackEvent::kNoteKind) {
        channel = e.channel;
        break;
      }
    if (channel >= 0) {
      track = t;
      break;
    }
  }
  if (channel < 0) return Fail("no track with notes");
  int32_t songEnd = 0;
  long pitchSum = 0, noteCount = 0;
  for (const TTrackEvent& e : view.Events())
    if (e.kind == TTrackEvent::kNoteKind) {
      songEnd = std::max(songEnd, e.tick + e.duration);
      pitchSum += e.data1;
      ++noteCount;
    }

  TBarMap bars;
  bars.LoadSong(ppq);
  TStaffGatherer gatherer;
  gatherer.Settings = gather;
  gatherer.SetTrack(&view);
  LilyWriter writer;
  SpellWindow window(gatherer, writer);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings = settings;
  int shownNumerator = 0, shownDenominator = 0;
  // Runs of left-out bars, for the message.
  int leftFirst = 0, leftLast = 0, leftNumerator = 0, leftDenominator = 0;
  std::vector<std::string> leftOut;
  auto flushLeftOut = [&] {
    if (leftFirst)
      leftOut.push_back(BarRange(leftFirst, leftLast) + " (" + std::to_string(leftNumerator) + "/" +
                        std::to_string(leftDenominator) + ")");
    leftFirst = 0;
  };
  for (TMeterBar b = bars.Bar(1); b.tick < songEnd && b.bar < kMaxBar; b = bars.Bar(b.bar + 1)) {
    if (b.numerator != shownNumerator || b.denominator != shownDenominator) {
      writer.Time(b.numerator, b.denominator);
      shownNumerator = b.numerator;
      shownDenominator = b.denominator;
    }
    writer.Key(KeySignatureAtTick(b.tick), KeyIsMinorAtTick(b.tick));
    const int beats = SpelledBeats(b, ppq, TMeterRule::WholeQuarters);
    if (beats == 0) {
      engine->SkipBar();
      writer.Skip(b.ticks, ppq * 4);
      if (leftFirst && (b.numerator != leftNumerator || b.denominator != leftDenominator)) flushLeftOut();
      if (!leftFirst) {
        leftFirst = b.bar;
        leftNumerator = b.numerator;
        leftDenominator = b.denominator;
      }
      leftLast = b.bar;
      writer.EndBar(b.bar);
      continue;
    }
    flushLeftOut();
    gatherer.SetBar(b.tick, beats);
    engine->FirstStaffOfBar = 1;
    engine->SpellBar(window, true, beats, gather.MaxColumnsPerBeat);
    engine->PrevSlots = engine->Slots;
    writer.EndBar(b.bar);
  }
  flushLeftOut();
  if (!leftOut.empty()) {
    std::string list;
    for (const std::string& l : leftOut) list += (list.empty() ? "" : ", ") + l;
    std::fprintf(stderr, "spellmidi: bars left out (not 1 to 4 quarter notes long): %s\n", list.c_str());
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "% spellmidi track " << track << " channel " << channel + 1 << "\n"
      << "\\version \"2.24.0\"\n"
      << "\\header { tagline = ##f }\n"
      << "\\score {\n  \\new Staff {\n  \\autoBeamOff\n  \\clef \"" << (pitchSum / std::max(1L, noteCount) < 57 ? "bass" : "treble")
      << "\"\n  " << writer.Text() << "\\bar \"|.\"\n  }\n  \\layout { }\n  \\midi { \\tempo 4 = 120 }\n}\n";
  out.close();
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
