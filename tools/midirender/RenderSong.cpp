/*
 * Loads a MIDI file with its messages diverted into a list, then seeks the tracks to 0 and hands
 * lists and maps to the engine before copying the song's figures into the result.
 */
#include "tools/midirender/RenderSong.h"

#include <cstdio>

#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"
#include "song/Transport.h"

std::unique_ptr<RenderSong> LoadSongForRender(const std::string& path, std::string& error) {
  auto song = std::make_unique<RenderSong>();
  std::vector<std::string> messages;
  // The sink refers to the local list of messages, so the previous sink must be back before this
  // function returns. IDOK answers each message without a user.
  MessageSink previous = SetMessageSink([&](WindowHandle, const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  BumpLoadGeneration();
  std::string name = path;
  MidiLoadResult r = LoadMidiFile(name);
  SetMessageSink(std::move(previous));
  if (r == MidiLoadResult::Refused) {
    error = messages.empty() ? "the file was refused" : messages.front();
    return nullptr;
  }
  for (const std::string& m : messages) std::fprintf(stderr, "%s: %s\n", path.c_str(), m.c_str());
  song->warnings = std::move(messages);
  SeekAllTracks(0);
  UpdateSongEnd();
  AssignAllTrackPointers();
  AssignTempo(TempoCursor, TempoFirst, TempoLast);
  AssignMeter(MeterCursor, MeterFirst, MeterLast);
  song->resolution = TempoVars->Resolution;
  song->songEnd = TimeVars->SongEnd;
  // Adds 1 for each track with at least one event; track numbers start at 1.
  for (int t = 1; t <= kTrackCount; ++t) song->tracks += TrackVars->TrackEventCount[t] > 0;
  return song;
}
