// While a song plays against its audio or video, the MIDI engine follows
// the media's position (the pump calls it at every position update).
#pragma once

// Moves the MIDI engine to where the audio or video is.
void SyncMidiToMedia();
