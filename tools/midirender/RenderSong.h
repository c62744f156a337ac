// Puts a MIDI file into the engine's song lists for the developer tools.
//
// LoadSongForRender is the one place that reads the file: today through the
// tool's own MiniSmfReader; when the project's reader (song/) lands, this
// function calls it instead and the rest of midirender stays as it is.
//
// The song goes into the node pool (Events()), one engine track per MIDI
// track that holds channel events (at most 48), note-ons carry their
// duration (note-offs paired away, at most 65,535 ticks), and the tempo and
// meter chains live in the returned RenderSong, which must outlive playback.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/EventNode.h"

struct RenderSong {
  std::vector<TTempoNode> tempo;
  std::vector<TMeterNode> meter;
  int32_t resolution = 480;
  int32_t songEnd = 0;
  int tracks = 0;
  std::vector<std::string> warnings;
};

// Reads `path`, fills the pool and hands the lists and maps to the engine
// (AssignTrackPointer, AssignTempo, AssignMeter); sets Resolution, SongEnd
// and the tracks' modes in the registered blocks. nullptr with `error` set
// when the file cannot be read.
std::unique_ptr<RenderSong> LoadSongForRender(const std::string& path, std::string& error);
