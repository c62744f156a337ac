/*
 * Builds the texts of audio errors and shows them in modal boxes. A result code becomes a fixed
 * text or three string-table texts, with the number appended at the end. The flag that stops boxes
 * from nesting guards WaveErrorBox alone; ShowWaveOutError neither checks nor sets it.
 */
#include "audio/WaveErrorBox.h"

#include "audio/AudioStrings.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {
bool boxShowing = false;

// waveOut-style result codes and their system texts.
std::string SystemWaveOutText(int code) {
  // Code 4 has no case because WaveOutErrorText handles it before calling here.
  switch (code) {
    case 1: return "Unspecified error.";
    case 2: return "The device identifier is out of range.";
    case 3: return "The driver failed to enable.";
    case 5: return "The handle is not valid.";
    case 6: return "No device driver is present.";
    case 7: return "Not enough memory.";
    case 8: return "The function is not supported.";
    case 11: return "A parameter is not valid.";
    case 32: return "The device does not play this wave format.";
    case 33: return "The device is still playing.";
    case 34: return "The wave header is not prepared.";
    default: return "Undefined wave output error.";
  }
}
}  // namespace

void WaveErrorBox(const std::string& text) {
  // The second text is dropped, not queued for later.
  if (boxShowing) return;
  boxShowing = true;
  AppMessageBox(nullptr, text, LoadTitleBuffer(kStrErrorTitle), MB_OK);
  boxShowing = false;
}

std::string WaveOutErrorText(int code) {
  std::string text;
  if (code == 4)
    text = LoadStringById(kStrDeviceAllocated1) + "\r\r" + LoadStringById(kStrDeviceAllocated2) + "\r\r" +
           LoadStringById(kStrDeviceAllocated3);
  else
    text = Utf8Prefix(SystemWaveOutText(code), 128);
  // Added after a system text was cut to 128, which leaves room for the number within the final
  // 399.
  text += "\r\r(" + LoadStringById(kStrErrorCode) + " " + std::to_string(code) + ")";
  return Utf8Prefix(text, 399);
}

void ShowWaveOutError(int code) {
  AppMessageBox(nullptr, WaveOutErrorText(code), LoadTitleBuffer(kStrWaveDeviceOpenTitle), MB_OK | MB_ICONERROR);
}
