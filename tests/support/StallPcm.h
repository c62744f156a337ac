// The tests' ALSA configuration for the stalling PCM of tests/support/alsa_stall:
// each named PCM appends what it is handed to its own file and, after each
// start, takes nothing for its stall. Set up in a test's SetUp, undone in
// its TearDown.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class StallPcm {
public:
  struct Pcm {
    std::string name;
    int stallMs;
    bool pause;
  };
  explicit StallPcm(const std::vector<Pcm>& pcms) {
    dir_ = std::filesystem::temp_directory_path() / ("kf-stall-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::filesystem::path conf = dir_ / "asound.conf";
    std::ofstream out(conf);
    out << "pcm_type.kfstall { lib \"" << KF_STALL_PCM << "\" }\n";
    for (const Pcm& p : pcms)
      out << "pcm." << p.name << " { type kfstall file \"" << File(p.name).string() << "\" stall_ms " << p.stallMs
          << " pause " << (p.pause ? "true" : "false") << " }\n";
    out.close();
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  ~StallPcm() {
    unsetenv("ALSA_CONFIG_PATH");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path File(const std::string& name) const { return dir_ / (name + ".raw"); }
  // What the PCM was handed, as interleaved 16-bit stereo samples.
  std::vector<int16_t> Samples(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return out;
  }

private:
  std::filesystem::path dir_;
};
