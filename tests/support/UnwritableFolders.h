// Folders a save must fail in, for the tests of failed saves: one that is
// read-only and one on a full disk. Both are made for real where this process
// may mount (a read-only bind mount, a small tmpfs filled to the last byte);
// elsewhere a folder without write permission (which binds only a non-root
// user) and a full disk faked at the write(2) the atomic writer uses.
#pragma once
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/BufferedFile.h"

namespace unwritable {

inline bool CanCreateIn(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / ".probe";
  const bool ok = static_cast<bool>(std::ofstream(probe) << 'x');
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return ok;
}

inline long FullDiskWrite(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}

}  // namespace unwritable

// Made unwritable after the files that must be there are written: call
// Seal() then; the destructor makes it writable again (and unmounts what it
// mounted).
class UnwritableFolder {
public:
  enum Kind { ReadOnly, FullDisk };
  UnwritableFolder(const std::filesystem::path& folder, Kind kind) : folder_(folder), kind_(kind) {}
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  ~UnwritableFolder() {
    Unseal();
    if (ownsDisk_) ::umount2(folder_.c_str(), MNT_DETACH);
  }

  // Full disk only, before the folder's files are written: a small tmpfs
  // mounted on the (empty) folder; a no-op where mounting is not allowed.
  void MountSmallDisk() {
    if (kind_ == FullDisk && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") == 0)
      smallDisk_ = ownsDisk_ = true;
  }
  // Full disk only: the folder is a small disk mounted by the caller.
  void UseSmallDisk() { smallDisk_ = kind_ == FullDisk; }
  // Makes the folder refuse a save. False when this system cannot (the test
  // should be skipped then).
  bool Seal() {
    if (kind_ == FullDisk) {
      if (smallDisk_) {
        // Fill the disk: a save needs a new temporary file beside the old one.
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
        return true;
      }
      SetFileWriteFunctionForTests(unwritable::FullDiskWrite);
      faked_ = true;
      return true;
    }
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      bound_ = true;
      if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) return false;
      return !unwritable::CanCreateIn(folder_);
    }
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    chmodded_ = true;
    return !unwritable::CanCreateIn(folder_);
  }
  // Writable again; the folder keeps its files (but not the filler).
  void Unseal() {
    if (faked_) SetFileWriteFunctionForTests(nullptr);
    faked_ = false;
    std::error_code ec;
    if (smallDisk_) std::filesystem::remove(folder_ / "filler", ec);
    if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
    bound_ = false;
    if (chmodded_) std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    chmodded_ = false;
  }
  // True when the folder is really full or really read-only (not faked).
  bool Real() const { return smallDisk_ || bound_; }

private:
  std::filesystem::path folder_;
  Kind kind_;
  bool smallDisk_ = false, ownsDisk_ = false, bound_ = false, faked_ = false, chmodded_ = false;
};
