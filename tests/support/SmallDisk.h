// A real small disk for the tests of prints on a full disk: a tmpfs mounted
// on a folder (only where this process may mount, as root in CI), filled to
// leave a given room.
#pragma once
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SmallDisk {
public:
  // Mounts a tmpfs of `kilobytes` on `folder` (made when missing).
  SmallDisk(const std::filesystem::path& folder, int kilobytes) : folder_(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Fills the disk with a filler file, then frees `room` bytes of it (in
  // whole pages of the file system).
  void Fill(size_t room) {
    const std::filesystem::path filler = folder_ / "filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::vector<char> block(4096, 'f');
      while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
      }
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(filler, ec);
    if (!ec && room > 0) std::filesystem::resize_file(filler, size > room ? size - room : 0, ec);
  }

private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};
