// Wave fixtures made by sox at test time, in a private temporary folder, and
// small helpers to read what sox and soxi say about them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SoxFolder {
public:
  SoxFolder() {
    char tmpl[] = "/tmp/kf-sox-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir) dir_ = dir;
  }
  ~SoxFolder() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `sox ARGS`; names in ARGS are relative to the folder.
  bool Sox(const std::string& args) const { return Run("sox -V1 " + args); }
  // The output of a shell command run in the folder (stdout and stderr).
  std::string Output(const std::string& command) const {
    std::string full = "cd '" + dir_.string() + "' && " + command + " 2>&1";
    std::string out;
    if (FILE* p = popen(full.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  bool Run(const std::string& command) const {
    std::string full = "cd '" + dir_.string() + "' && " + command;
    return std::system(full.c_str()) == 0;
  }
  long SoxiNumber(const std::string& flag, const std::string& name) const {
    return std::strtol(Output("soxi " + flag + " '" + name + "'").c_str(), nullptr, 10);
  }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

private:
  std::filesystem::path dir_;
};
