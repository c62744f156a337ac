// midirender IN.mid OUT.wav [--ratio R] [--soundfont FILE.sf2] [--tail SECONDS] [--gain G]
//
// Plays a MIDI file through the engine on the virtual clock (faster than
// real time) into the built-in synthesizer and writes the captured stream
// as a 16-bit 44.1 kHz stereo wave file. --ratio sets PlaybackRatio (2 plays
// twice as fast); --gain sets the synthesizer gain (default: the program's).
// Exit code 0 on success, 1 on a bad argument or file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/SynthPort.h"
#include "tools/midirender/Renderer.h"
#include "tools/midirender/WaveWriter.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: midirender IN.mid OUT.wav [--ratio R] [--soundfont FILE.sf2] [--tail SECONDS] [--gain G]\n");
  return 1;
}

bool Number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == 0 && out >= lo && out <= hi;
}
}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  RenderOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--ratio" || a == "--tail" || a == "--soundfont" || a == "--gain") && i + 1 < argc) {
      const char* v = argv[++i];
      double gain = 0;
      if (a == "--soundfont") options.soundFont = v;
      else if (a == "--gain") {
        if (!Number(v, 0.01, 10.0, gain)) {
          std::fprintf(stderr, "midirender: --gain must be a number from 0.01 to 10\n");
          return 1;
        }
        SetSynthGain(gain);
      }
      else if (a == "--ratio" && !Number(v, 0.25, 4.0, options.ratio)) {
        std::fprintf(stderr, "midirender: --ratio must be a number from 0.25 to 4\n");
        return 1;
      } else if (a == "--tail" && !Number(v, 0.0, 60.0, options.tailSeconds)) {
        std::fprintf(stderr, "midirender: --tail must be 0 to 60 seconds\n");
        return 1;
      }
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (in.empty() || out.empty()) return Usage();

  RenderResult result;
  std::string error;
  if (!RenderMidiFile(in, options, result, error)) {
    std::fprintf(stderr, "midirender: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!WriteWave16(out, result.samples, 2, 44100, error)) {
    std::fprintf(stderr, "midirender: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %.3f s of audio, song end at %.3f s, %llu late events, %llu frames limited\n", out.c_str(),
              double(result.samples.size() / 2) / 44100.0, result.songSeconds, (unsigned long long)result.lateEvents,
              (unsigned long long)AudioOutput::Shared().Mixer().Limiter().LimitedFrames());
  return 0;
}
