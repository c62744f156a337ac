// The settings text file on arbitrary bytes: after reading, every number key
// holds a value inside its range (or its start value), and the written text
// settles: written and read again, it stays the same.
#include <vector>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"

namespace {
// Two devices each way, so the port sections open something.
class FuzzPorts : public SettingsMidiPorts {
public:
  std::vector<std::string> in, out;
  int CountDevices() override { return 2; }
  void ForgetOpenPorts() override {
    in.clear();
    out.clear();
  }
  bool OpenInputByName(const std::string& name) override { return Open(in, name); }
  bool OpenOutputByName(const std::string& name) override { return Open(out, name); }
  void AliasFreeOutputs() override {}
  std::vector<std::string> OpenInputDeviceNames() override { return in; }
  std::vector<std::string> OpenOutputDeviceNames() override { return out; }

private:
  static bool Open(std::vector<std::string>& list, const std::string& name) {
    if ((name != "Synth 1" && name != "Port 2") || list.size() >= 16) return false;
    list.push_back(name);
    return true;
  }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  FuzzQuietMessages();
  if (!AllocateEngineBlocks()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  SetEngineBlockStartValues();
  ResetUserSettings();
  SettingsPaths paths;
  paths.settingsFolder = FuzzScratchFolder().string() + "/";
  paths.programFolder = paths.settingsFolder;
  paths.dataFolder = paths.settingsFolder;
  FuzzWriteFile(paths.TextFileName(), data, size);
  SettingsEngineBlocks engine{Switches, TrackVars};
  FuzzPorts ports;
  ReadSettingsFile(paths, &ports, engine);
  for (const SettingsKey& k : SettingsKeyTable()) {
    if (k.kind != KeyKind::Number || !k.get) continue;
    int32_t v = k.get(engine);
    FUZZ_CHECK((v >= k.min && v <= k.max) || v == k.start || v == k.fallback);
  }
  // What the writer puts out reads back to itself after one pass (one pass:
  // a start value outside its range, as -1000 of the mixer's position, is
  // written as it stands and read back as its fallback).
  std::string text = BuildSettingsText(&ports, engine);
  for (int pass = 0; pass < 2; ++pass) {
    FuzzWriteFile(paths.TextFileName(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ReadSettingsFile(paths, &ports, engine);
    std::string again = BuildSettingsText(&ports, engine);
    FUZZ_CHECK(pass == 0 || again == text);
    text = again;
  }
  return 0;
}
