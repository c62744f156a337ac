// The error boxes of the song's audio.
//
// Threads: the window thread.
#pragma once
#include <string>

// An OK box with `text`, titled string 28 "Error". While one is showing a
// second call returns at once (the box's own event loop may run the audio
// code that failed again).
void WaveErrorBox(const std::string& text);

// The text of a wave-output error code: for 4 (device allocated) strings
// 1263, 1264 and 1265 joined by two line breaks, else the code's own text;
// then two line breaks and "(" string 1228 " " code ")". At most 399 characters.
std::string WaveOutErrorText(int code);
// Shows WaveOutErrorText in a box titled string 1004.
void ShowWaveOutError(int code);
