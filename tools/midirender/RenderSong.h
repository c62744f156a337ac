// Puts a MIDI file into the engine's song lists for the developer tools.
//
// The file is read by the program's own reader into the song model; the
// model's track lists and maps are then handed to the engine. Messages the
// reader would show become warnings (or the error when it refuses the file).
#pragma once
#include <memory>
#include <string>
#include <vector>

struct RenderSong {
  int32_t resolution = 480;
  int32_t songEnd = 0;
  int tracks = 0;
  std::vector<std::string> warnings;
};

// Reads `path` into the song model and hands the lists and maps to the engine
// (AssignTrackPointer, AssignTempo, AssignMeter); the blocks must be
// allocated and registered. nullptr with `error` set when the file is refused.
std::unique_ptr<RenderSong> LoadSongForRender(const std::string& path, std::string& error);
