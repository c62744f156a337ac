// Helpers shared by the settings tests: a scratch folder, file access and a
// fake MIDI device layer.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/SettingsText.h"

namespace settings_test {

// Owns one folder on disk for as long as the object lives: the constructor creates it and the
// destructor deletes it with its contents. Paths from File must not be used after that.
class TempFolder {
public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kf-settings-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs a writable, NUL-terminated copy; path_
    // then keeps its own copy of the finished name before buf goes away.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // If a test took rights away from the folder, remove_all could not empty it, so the owner's
    // rights are added back first. The error_code overloads keep a failed cleanup from throwing
    // out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // With a trailing '/', as the settings folders are held.
  std::string Folder() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

private:
  std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Devices by name; opening an unknown name fails (the real layer shows the
// "is not installed" box then).
class FakePorts : public SettingsMidiPorts {
public:
  std::vector<std::string> inputDevices, outputDevices;
  std::vector<std::string> openedInputs, openedOutputs;
  // Names passed to either open call, in call order, including those that failed. ForgetOpenPorts
  // leaves this list alone, so a test clears it between reads.
  std::vector<std::string> attempts;
  int aliasCalls = 0;

  // Counts outputs only, so emptying outputDevices gives a machine without an output.
  int CountDevices() override { return int(outputDevices.size()); }
  void ForgetOpenPorts() override {
    openedInputs.clear();
    openedOutputs.clear();
  }
  bool OpenInputByName(const std::string& name) override { return Open(name, inputDevices, openedInputs); }
  bool OpenOutputByName(const std::string& name) override { return Open(name, outputDevices, openedOutputs); }
  void AliasFreeOutputs() override { ++aliasCalls; }
  std::vector<std::string> OpenInputDeviceNames() override { return openedInputs; }
  std::vector<std::string> OpenOutputDeviceNames() override { return openedOutputs; }

private:
  bool Open(const std::string& name, const std::vector<std::string>& devices, std::vector<std::string>& opened) {
    attempts.push_back(name);
    for (const std::string& d : devices)
      if (d == name) {
        opened.push_back(name);
        return true;
      }
    return false;
  }
};

}  // namespace settings_test
