/*
 * Holds one program-wide factory that MakeClipPlayer asks for each clip's player; the MIDI maker
 * stands apart, for a factory to call.
 */
#include "audio/ui/ClipPlayer.h"

#include "audio/ui/MidiClipPlayer.h"
#include "platform/audio/AudioOutput.h"

namespace {
ClipPlayerFactory& Factory() {
  static ClipPlayerFactory factory;
  return factory;
}
}  // namespace

ClipPlayerFactory SetClipPlayerFactory(ClipPlayerFactory factory) {
  // Taken out before the assignment overwrites it, so the caller can reinstall it later.
  ClipPlayerFactory old = std::move(Factory());
  Factory() = std::move(factory);
  return old;
}

std::unique_ptr<ClipPlayer> MakeClipPlayer(const std::string& upperExtension) {
  return Factory() ? Factory()(upperExtension) : nullptr;
}

std::unique_ptr<ClipPlayer> MakeMidiClipPlayer(const std::string& upperExtension) {
  // Compared exactly, dot included: ".mid" or "MID" gives nullptr.
  if (upperExtension != ".MID" && upperExtension != ".MIDI") return nullptr;
  return std::make_unique<MidiClipPlayer>(AudioOutput::Shared());
}
