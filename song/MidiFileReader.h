// The Standard MIDI File reader (format 0 or 1; ticks per quarter or SMPTE
// division) into the song model.
//
// LoadMidiFile clears the model's events and maps itself (the caller's own
// per-song reset of the track settings stays as it was), then fills up to 48
// tracks in time order. Each note-on is paired with its note-off into one
// event whose word is the duration (capped at 65,535 ticks); lyric events go
// to the lyric pool; the tempo and meter maps are built in tick order from
// the events of every chunk and the tempo milliseconds are computed from the
// finished map. The file's own sequencer-specific events (id 106) give the
// chord table (BeatChords), the notation defaults and a track's channel.
// Finally a division the program does not support becomes 480 ticks per
// quarter (ChangeResolution). The caller seeks all tracks afterwards.
//
// Every problem is reported in a message box (the established texts, else a
// clear one, each at most once per file) and never leaves the model in a
// mixed state:
// - refused (the name is emptied, the song is empty): the file cannot be
//   opened, has no "MThd", is format 2 or more, has an unreadable header or an
//   invalid division (0 ticks per quarter; SMPTE with 0 ticks per frame or a
//   frame rate other than 24, 25, 29.97 or 30);
// - loaded with what could be read: a read error inside a chunk (the I/O
//   text, code 255 for malformed data), too many tracks, memory exhausted;
// - loaded without the bad item: a tempo of 0, a time signature with no ticks
//   per beat, events past tick 16,777,215 (the rest of that chunk), a port
//   above 16, a key signature outside -7..7, a malformed own
//   sequencer-specific event, a time signature off a bar line (moved to it).
// Chunks other than "MTrk" are skipped and count for nothing. A chunk that
// ends without an end-of-track event ends at its length.
//
// Window thread only, while the engine is stopped.
#pragma once
#include <string>

enum class MidiLoadResult {
  Loaded,            // read completely
  LoadedWithErrors,  // a message was shown; what could be read is loaded
  Refused,           // a message was shown; the song is empty, the name emptied
};

MidiLoadResult LoadMidiFile(std::string& fileName);
