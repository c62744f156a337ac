// spellmidi IN.mid OUT.ly [--track N] [--minimize-rests] [--clean-mode]
//
// Reads a Standard MIDI File with the program's reader, spells one track (the
// first with notes unless --track says which) bar by bar through the
// rhythm-notation engine on one staff, and writes the result as LilyPond text
// with a bar check after every bar, so that an outside engraver can check
// the rhythm. The first lines are comments naming the track and its MIDI
// channel. Bars must be a whole number of 1..4 quarter notes long (2/4, 3/4,
// 4/4, 2/2, 6/8 ...); another bar length is refused with a message (status 1).
// Notes struck within 15/120 of a quarter of a chord's first note join that
// chord. Rests are kept as played unless --minimize-rests is given.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LilyWriter.h"
#include "TrackGatherer.h"
#include "notation/Engraver.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {
class SpellWindow : public TrackGatherer {
public:
  SpellWindow(const std::vector<TrackNote>& notes, int32_t ppq, LilyWriter& writer)
      : TrackGatherer(notes, ppq), writer_(writer) {}
  void DrawGroup(TEngraver& e) override { writer_.Group(e); }
  void DrawColumns(TEngraver& e) override { writer_.Columns(e); }

private:
  LilyWriter& writer_;
};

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
  std::vector<TrackNote> notes;
  int channel = -1;
  for (int t = track ? track : 1; t <= (track ? track : kTrackCount) && t <= kTrackCount; ++t) {
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
      if (!IsSoundingNote(n)) continue;
      const TEventNode& e = Node(n);
      notes.push_back({e.Tick(), std::max<int32_t>(1, e.word), e.Data1});
      if (channel < 0) channel = e.status & 0x0F;
    }
    if (!notes.empty()) {
      track = t;
      break;
    }
  }
  if (notes.empty()) return Fail("no track with notes");
  // Notes struck within 15/120 of a quarter of a chord's first note join the
  // chord (a rolled chord is one chord), as the notation window gathers them.
  std::stable_sort(notes.begin(), notes.end(), [](const TrackNote& a, const TrackNote& b) { return a.tick < b.tick; });
  const int32_t chordWindow = int32_t(RoundEven(ppq * 15.0L / 120));
  int32_t chordStart = -1;
  for (TrackNote& n : notes) {
    if (chordStart >= 0 && n.tick - chordStart <= chordWindow) {
      n.duration += n.tick - chordStart;
      n.tick = chordStart;
    } else {
      chordStart = n.tick;
    }
  }
  int32_t songEnd = 0;
  long pitchSum = 0;
  for (const TrackNote& n : notes) {
    songEnd = std::max(songEnd, n.tick + n.duration);
    pitchSum += n.pitch;
  }

  LilyWriter writer(KeySignature < 0);
  SpellWindow window(notes, ppq, writer);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings = settings;
  int bar = 0;
  const TMeterNode* shownMeter = nullptr;
  for (const TMeterNode* m = MeterFirst; m; m = m->next) {
    int32_t beatTicks = TicksPerBeatFor(m->denominator, ppq);
    int32_t barTicks = beatTicks * m->numerator;
    int32_t end = m->next ? m->next->tick : songEnd;
    for (int32_t start = m->tick; start < end && barTicks > 0; start += barTicks) {
      ++bar;
      if (barTicks % ppq != 0 || barTicks / ppq < 1 || barTicks / ppq > kMaxBeats)
        return Fail("bar " + std::to_string(bar) + ": a bar of " + std::to_string(m->numerator) + "/" +
                    std::to_string(m->denominator) + " is not 1 to 4 quarter notes long");
      if (shownMeter != m) {
        writer.Time(m->numerator, m->denominator);
        shownMeter = m;
      }
      int beats = barTicks / ppq;
      window.SetBar(start, beats);
      engine->FirstStaffOfBar = 1;
      engine->SpellBar(window, true, beats, 4);
      engine->PrevSlots = engine->Slots;
      writer.EndBar(bar);
    }
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "% spellmidi track " << track << " channel " << channel + 1 << "\n"
      << "\\version \"2.24.0\"\n"
      << "\\header { tagline = ##f }\n"
      << "\\score {\n  \\new Staff {\n  \\autoBeamOff\n  \\clef \"" << (pitchSum / long(notes.size()) < 57 ? "bass" : "treble")
      << "\"\n  " << writer.Text() << "\\bar \"|.\"\n  }\n  \\layout { }\n  \\midi { \\tempo 4 = 120 }\n}\n";
  out.close();
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
