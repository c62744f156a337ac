// A ZIP archive (PKZIP format) of page bitmaps, read over libzip: the whole
// file copied into memory (the song's screen pages) or read from its file
// (printing), one entry extracted at a time.
//
// Nothing here throws or shows a message: every operation returns a result
// and leaves UnzipError / ZipNameNotFound for the caller's message. Outside
// bytes are never trusted: the archive's size is capped, an entry's declared
// size is capped (and, for a compressed entry, checked against what its
// compressed size can hold) before anything is allocated, an extraction
// succeeds only with exactly the declared byte count and a matching CRC, and
// an entry goes to disk only into a folder the caller names, under a name made
// from the entry's last path component with unsafe characters replaced.
//
// Entry names are matched by DOS-style wildcards ("*", "?"), without regard to
// case, against the full stored name and then against its last path component.
//
// Not thread-safe: one owner (the window thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct zip;
typedef struct zip zip_t;

// Results of the last extraction or count.
enum : uint8_t {
  kUnzipOk = 0,
  kUnzipDirectoryFailed = 1,  // the archive could not be opened or its directory read
  kUnzipNoMarkedEntry = 2,    // the name matched no entry, or the archive is empty
  kUnzipEmptyEntry = 3,       // the entry's size is 0
  kUnzipNoMemory = 4,         // no memory for the entry (or its declared size is past the cap)
  kUnzipStorageFailed = 5,    // the target could not be made (folder, file)
  kUnzipExtractFailed = 6,    // inflating failed, the CRC did not match, or bytes were missing
  kUnzipNoResult = 7,         // extraction gave no bytes
};
extern uint8_t UnzipError;
extern uint8_t ZipNameNotFound;  // 1 when the name matched no entry

// The largest archive read into memory, and the largest entry extracted: no
// page bitmap comes near 64 MiB (an uncompressed 32-bit page of 4096 x 4096
// pixels), and a member past it is refused before anything is unpacked.
inline constexpr int64_t kMaxArchiveBytes = int64_t{1} << 30;
inline constexpr int64_t kMaxEntryBytes = int64_t{64} << 20;

// True when `name` matches the DOS wildcard `pattern` ("*" any run, "?" one
// character) without regard to ASCII case.
bool WildcardMatch(const std::string& pattern, const std::string& name);
// An entry name as a plain file name: the last path component ("/" or "\"),
// characters other than letters, digits, ".", "-", "_" and blank replaced by
// "_"; "", "." and ".." become "" (refused).
std::string SanitizedEntryName(const std::string& storedName);

class MemoryZipObj {
public:
  MemoryZipObj() = default;
  ~MemoryZipObj();
  MemoryZipObj(const MemoryZipObj&) = delete;
  MemoryZipObj& operator=(const MemoryZipObj&) = delete;

  // Closes what is open, copies the whole file into memory and opens the
  // archive over the copy. The byte count; 0 when the file is missing, empty,
  // larger than kMaxArchiveBytes, short to read or not an archive (UnzipError 1).
  int64_t LoadIntoMemory(const std::string& path);
  // The same over bytes the caller has (copied).
  int64_t LoadFromBuffer(const uint8_t* data, size_t size);
  // Closes what is open and opens the archive directly over its file. The
  // file size; 0 when missing, empty or not an archive (UnzipError 1).
  int64_t OpenFromFile(const std::string& path);
  bool IsOpen() const { return archive_ != nullptr; }

  // Extracts the first entry matching `name` into memory. Non-zero on
  // success (Data/Size hold it until the next extraction or Close); 0 with
  // UnzipError set otherwise. The previous extraction is freed first.
  int ExtractToMemory(const std::string& name);
  const uint8_t* Data() const { return extracted_.data(); }
  size_t Size() const { return extracted_.size(); }
  // Extracts the first entry matching `name` to folder + SanitizedEntryName
  // (the folder must exist; the file is replaced). True on success, with the
  // written path in *writtenPath; else false with UnzipError 1, 2, 3, 4, 5 or 6
  // and no file left behind.
  bool ExtractToDisk(const std::string& name, const std::string& folder, std::string* writtenPath = nullptr);

  // Entries in the directory; 0 with UnzipError 1 or 2.
  int CountEntries();
  // The stored names in directory order (empty when nothing is open).
  std::vector<std::string> EntryNames() const;
  // The declared unpacked size of the first matching entry; -1 when none.
  int64_t UnpackedSize(const std::string& name);

  void FreeExtracted();
  void Close();

  // The library's text for the last failure, for messages ("" when none).
  const std::string& StatusText() const { return status_; }
  int64_t ByteCount() const { return byteCount_; }

private:
  int64_t OpenOver(bool fromMemory, const std::string& path);
  // The index of the first entry matching `name`, -1 when none (sets the codes).
  int64_t MarkFirst(const std::string& name);
  // The directory listed once at opening: names in order, and the first entry
  // of each case-folded name and last component, so that a lookup of a plain
  // name does not walk the directory.
  void BuildIndex();
  int64_t FindEntry(const std::string& name) const;
  bool ReadEntry(int64_t index, std::vector<uint8_t>& out);

  zip_t* archive_ = nullptr;
  std::vector<uint8_t> copy_;       // the archive copy (LoadIntoMemory)
  std::vector<uint8_t> extracted_;  // the last extraction
  int64_t byteCount_ = 0;
  std::string status_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, int64_t> byName_;
  std::unordered_map<std::string, int64_t> byLastComponent_;
};

// The archive's status text, for messages.
std::string ArchiveStatusText(const MemoryZipObj& archive);
