// songdump FILE: loads a Standard MIDI File with the program's reader and
// prints the loaded model, one item a line:
//   resolution PPQ
//   track N CHANNEL EVENTS NAME     (tracks holding events; CHANNEL 1..16, 0 mixed)
//   note TRACK TICK CHANNEL NOTE VELOCITY DURATION
//   tempo TICK BPM MS
//   meter BAR TICK NUM DEN
// A file the reader refuses prints "error TEXT" and exits with status 1.
// Other messages of the reader go to stderr.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

namespace {
// Control bytes would break the one-item-a-line format.
std::string Printable(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// The channel the track's channel events use (1..16), 0 when mixed or none.
int TrackEventsChannel(int t) {
  int channel = -1;
  for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
    const TEventNode& e = Node(n);
    if (e.status < 0x80 || e.status > 0xEF) continue;
    int c = e.status & 0x0F;
    if (channel == -1) channel = c;
    else if (channel != c) return 0;
  }
  return channel < 0 ? 0 : channel + 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: songdump FILE\n");
    return 2;
  }
  if (!AllocateEngineBlocks()) {
    std::fprintf(stderr, "songdump: out of memory\n");
    return 2;
  }
  TempoVars->Resolution = 480;
  EnsureSongMaps();

  std::vector<std::string> messages;
  SetMessageSink([&messages](WindowHandle, const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  std::string name = argv[1];
  MidiLoadResult result = LoadMidiFile(name);
  SetMessageSink(nullptr);
  if (result == MidiLoadResult::Refused) {
    std::printf("error %s\n", messages.empty() ? "refused" : Printable(messages.front()).c_str());
    return 1;
  }
  for (const std::string& m : messages) std::fprintf(stderr, "songdump: %s\n", m.c_str());

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::printf("resolution %d\n", TempoVars->Resolution.load());
  for (int t = 1; t <= kTrackCount; ++t) {
    int32_t count = TrackVars->TrackEventCount[t];
    if (count <= 0) continue;
    std::string trackName = Printable(TrackNames[t]);
    std::printf("track %d %d %d%s%s\n", t, TrackEventsChannel(t), count, trackName.empty() ? "" : " ",
                trackName.c_str());
  }
  for (int t = 1; t <= kTrackCount; ++t) {
    if (TrackVars->TrackEventCount[t] <= 0) continue;
    for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      if ((e.status & 0xF0) != 0x90 || e.Data2 == 0) continue;
      std::printf("note %d %d %d %d %d %d\n", t, e.Tick(), (e.status & 0x0F) + 1, e.Data1, e.Data2, e.word);
    }
  }
  for (const TTempoNode* n = TempoFirst; n; n = n->next) std::printf("tempo %d %d %.3f\n", n->tick, n->Tempo, n->ms);
  for (const TMeterNode* m = MeterFirst; m; m = m->next)
    std::printf("meter %d %d %d %d\n", m->bar, m->tick, m->numerator, m->denominator);
  std::fflush(stdout);
  return 0;
}
