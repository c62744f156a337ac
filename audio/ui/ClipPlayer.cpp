#include "audio/ui/ClipPlayer.h"

namespace {
ClipPlayerFactory& Factory() {
  static ClipPlayerFactory factory;
  return factory;
}
}  // namespace

ClipPlayerFactory SetClipPlayerFactory(ClipPlayerFactory factory) {
  ClipPlayerFactory old = std::move(Factory());
  Factory() = std::move(factory);
  return old;
}

std::unique_ptr<ClipPlayer> MakeClipPlayer(const std::string& upperExtension) {
  return Factory() ? Factory()(upperExtension) : nullptr;
}
