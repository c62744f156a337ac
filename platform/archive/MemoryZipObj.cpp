/*
 * Finds, checks and unpacks single entries of a ZIP archive through libzip. Loading closes what is
 * open, then OpenOver opens the archive over copy_ or the file, and BuildIndex lists its names.
 * Extraction goes from MarkFirst, which turns a name into an index, to ReadEntry, which fills a
 * fresh buffer that is then kept in extracted_ or written to disk. UnzipError and ZipNameNotFound
 * are shared by all objects, so a caller reads them before the next count or extraction on any
 * archive.
 */
#include "platform/archive/MemoryZipObj.h"

#include <zip.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

uint8_t UnzipError = kUnzipOk;
uint8_t ZipNameNotFound = 0;

namespace {

// tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Iterative matcher with one backtrack point: linear in practice, never
// exponential on patterns like "*a*a*a*b".
bool Match(const std::string& p, const std::string& s) {
  size_t pi = 0, si = 0, star = std::string::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || Fold(p[pi]) == Fold(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string::npos) {
      // Lets the last star take one more character and retries behind it. "*.bmp" on "a.b.bmp"
      // first matches ".b" at 1, fails at 3, and comes back here until mark is 3, where ".bmp"
      // fits to the end.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Pattern left over means the name ended too early: "a?" on "a" stops with pi at 1 of 2.
  return pi == p.size();
}

std::string LastComponent(const std::string& name) {
  // A name ending in a separator, such as "pages/", gives an empty component.
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The table holds the result of eight bit steps for each byte value, so the data loop needs one
// lookup per byte. It is built at the first call. Empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string ErrorText(zip_error_t* error) {
  // The text belongs to the error object, so it is copied before OpenOver finalizes that object.
  const char* text = zip_error_strerror(error);
  return text ? text : "";
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) { return Match(pattern, name); }

std::string SanitizedEntryName(const std::string& storedName) {
  // The path is cut off before characters are replaced, since replacing would turn the separators
  // into "_". "..\pages\01:a.bmp" becomes "01_a.bmp".
  std::string name = LastComponent(storedName);
  for (char& c : name) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == ' ')) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

MemoryZipObj::~MemoryZipObj() { Close(); }

void MemoryZipObj::FreeExtracted() {
  extracted_.clear();
  // clear() alone keeps the capacity; a page can be megabytes. Pointers from Data() are dead after
  // this.
  extracted_.shrink_to_fit();
}

void MemoryZipObj::Close() {
  // The archive goes before copy_, because an archive opened from memory reads straight from those
  // bytes. status_ is kept, so the reason for a failure outlives the closing.
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  copy_.clear();
  copy_.shrink_to_fit();
  FreeExtracted();
  names_.clear();
  byName_.clear();
  byLastComponent_.clear();
  byteCount_ = 0;
}

int64_t MemoryZipObj::OpenOver(bool fromMemory, const std::string& path) {
  zip_error_t error;
  zip_error_init(&error);
  if (fromMemory) {
    // The 0 leaves ownership with copy_: libzip borrows the bytes, so copy_ must not change while
    // the archive is open.
    zip_source_t* source = zip_source_buffer_create(copy_.data(), copy_.size(), 0, &error);
    if (source) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
      // A successful open takes over the source; after a failed one it is still ours to free.
      if (!archive_) zip_source_free(source);
    }
  } else {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // zip_open reports a bare code, turned into an error object here so that both ways of opening
    // share the failure path below.
    if (!archive_) zip_error_init_with_code(&error, code);
  }
  if (!archive_) {
    status_ = ErrorText(&error);
    zip_error_fini(&error);
    UnzipError = kUnzipDirectoryFailed;
    copy_.clear();
    copy_.shrink_to_fit();
    return 0;
  }
  zip_error_fini(&error);
  BuildIndex();
  return 1;
}

int64_t MemoryZipObj::LoadIntoMemory(const std::string& path) {
  Close();
  status_.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  std::streamoff size = in.tellg();
  // A failed tellg gives -1 and is refused here along with an empty file.
  if (size < 1 || size > kMaxArchiveBytes) return 0;
  try {
    copy_.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  in.seekg(0);
  in.read(reinterpret_cast<char*>(copy_.data()), size);
  if (in.gcount() != size) {  // a short read is a failure, never a smaller archive
    copy_.clear();
    return 0;
  }
  if (!OpenOver(true, path)) return 0;
  byteCount_ = size;
  return size;
}

int64_t MemoryZipObj::LoadFromBuffer(const uint8_t* data, size_t size) {
  // Frees copy_ and extracted_ before the copy below, so data must not point into this object's
  // own buffers.
  Close();
  status_.clear();
  if (size < 1 || static_cast<int64_t>(size) > kMaxArchiveBytes) return 0;
  try {
    copy_.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!OpenOver(true, "")) return 0;
  byteCount_ = static_cast<int64_t>(size);
  return byteCount_;
}

int64_t MemoryZipObj::OpenFromFile(const std::string& path) {
  Close();  // an archive left open would leak
  status_.clear();
  struct stat st {};
  // Folders, pipes and devices are refused before libzip sees the path.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1) return 0;
  if (!OpenOver(false, path)) return 0;
  byteCount_ = st.st_size;
  return st.st_size;
}

std::vector<std::string> MemoryZipObj::EntryNames() const { return names_; }

namespace {
std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = Fold(c);
  return folded;
}
bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }
}  // namespace

void MemoryZipObj::BuildIndex() {
  names_.clear();
  byName_.clear();
  byLastComponent_.clear();
  zip_int64_t n = archive_ ? zip_get_num_entries(archive_, 0) : 0;
  if (n <= 0) return;
  names_.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // A missing name still takes a slot, because positions in names_ must equal libzip's entry
    // indexes.
    names_.emplace_back(name ? name : "");
    // The first entry of a name wins, as a walk in directory order finds it.
    byName_.emplace(FoldedName(names_.back()), i);
    byLastComponent_.emplace(FoldedName(LastComponent(names_.back())), i);
  }
}

int64_t MemoryZipObj::FindEntry(const std::string& name) const {
  // A full name wins over a last component even when it comes later: with "old/p1.bmp" at 0 and
  // "p1.bmp" at 1, "P1.BMP" gives 1.
  if (!HasWildcard(name)) {
    std::string folded = FoldedName(name);
    if (auto it = byName_.find(folded); it != byName_.end()) return it->second;
    if (auto it = byLastComponent_.find(folded); it != byLastComponent_.end()) return it->second;
    return -1;
  }
  // Two whole passes keep that same preference for patterns. A star also runs across separators,
  // so "*.bmp" matches "old/p1.bmp" in the first pass.
  for (size_t i = 0; i < names_.size(); ++i)
    if (Match(name, names_[i])) return static_cast<int64_t>(i);
  for (size_t i = 0; i < names_.size(); ++i)
    if (Match(name, LastComponent(names_[i]))) return static_cast<int64_t>(i);
  return -1;
}

int MemoryZipObj::CountEntries() {
  UnzipError = kUnzipOk;
  ZipNameNotFound = 0;
  if (!archive_) {
    UnzipError = kUnzipDirectoryFailed;
    return 0;
  }
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  if (n < 0) {
    UnzipError = kUnzipDirectoryFailed;
    return 0;
  }
  if (n == 0) {
    ZipNameNotFound = 1;
    UnzipError = kUnzipNoMarkedEntry;
    return 0;
  }
  return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// Sets the codes on a miss but does not reset them on a hit; the extracting methods do that before
// calling.
int64_t MemoryZipObj::MarkFirst(const std::string& name) {
  int64_t index = FindEntry(name);
  if (index >= 0) return index;
  ZipNameNotFound = 1;
  UnzipError = kUnzipNoMarkedEntry;
  return -1;
}

// Looks up through FindEntry rather than MarkFirst, so asking for a size leaves the codes of the
// last operation alone.
int64_t MemoryZipObj::UnpackedSize(const std::string& name) {
  if (!archive_) return -1;
  int64_t index = FindEntry(name);
  if (index < 0) return -1;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
  return static_cast<int64_t>(st.size);
}

// The caller has checked that archive_ is open and index came from a lookup. The order is cheap
// directory checks, then allocation, then reading.
bool MemoryZipObj::ReadEntry(int64_t index, std::vector<uint8_t>& out) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      !(st.valid & ZIP_STAT_COMP_SIZE)) {
    status_ = zip_strerror(archive_);
    UnzipError = kUnzipDirectoryFailed;
    return false;
  }
  if (st.size == 0) {
    UnzipError = kUnzipEmptyEntry;
    return false;
  }
  // The declared size is the archive's word: cap it, and never believe more
  // than deflate can make of the compressed bytes (at most 1032:1).
  bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
  // Dividing avoids a product that could overflow, and the + 1 allows for rounding: 10 compressed
  // bytes may declare up to 12383, while 12384 / 1032 = 12 exceeds 11 and is refused.
  if (st.size > static_cast<zip_uint64_t>(kMaxEntryBytes) ||
      (!stored && st.size / 1032 > st.comp_size + 1)) {
    status_ = "The member " + std::string(st.name ? st.name : "") + " unpacks to " + std::to_string(st.size) +
              " bytes, more than a page bitmap can be (" + std::to_string(kMaxEntryBytes) + ").";
    UnzipError = kUnzipNoMemory;
    return false;
  }
  // Stored entries skip the ratio test; their two sizes must simply agree.
  if (stored && st.size != st.comp_size) {
    UnzipError = kUnzipExtractFailed;
    return false;
  }
  try {
    out.assign(static_cast<size_t>(st.size), 0);
  } catch (const std::bad_alloc&) {
    UnzipError = kUnzipNoMemory;
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    status_ = zip_strerror(archive_);
    UnzipError = kUnzipExtractFailed;
    out.clear();
    return false;
  }
  size_t got = 0;
  bool failed = false;
  while (got < out.size()) {
    zip_int64_t r = zip_fread(file, out.data() + got, out.size() - got);
    if (r < 0) {
      failed = true;
      break;
    }
    // An early end is not marked as failed here; the comparison of got with the size below catches
    // it.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  // Read past the end once: the library checks its CRC at the end, and an
  // entry that gives more than it declared is damaged too.
  uint8_t extra = 0;
  if (!failed && got == out.size() && zip_fread(file, &extra, 1) != 0) failed = true;
  // The error belongs to the open file, so its text is taken before zip_fclose.
  if (failed) status_ = zip_error_strerror(zip_file_get_error(file));
  zip_fclose(file);
  if (failed || got != out.size() || ((st.valid & ZIP_STAT_CRC) && Crc32(out.data(), out.size()) != st.crc)) {
    if (!failed && status_.empty()) status_ = "CRC error";
    UnzipError = kUnzipExtractFailed;
    out.clear();
    return false;
  }
  return true;
}

int MemoryZipObj::ExtractToMemory(const std::string& name) {
  UnzipError = kUnzipOk;
  ZipNameNotFound = 0;
  if (!archive_) return 0;
  int64_t index = MarkFirst(name);
  if (index < 0) return 0;
  // Freed before reading, so two pages are not held at once. A name without a match has already
  // returned and leaves the earlier extraction in place; a failed read leaves none.
  FreeExtracted();
  std::vector<uint8_t> data;
  if (!ReadEntry(index, data)) return 0;
  extracted_ = std::move(data);
  return 1;
}

bool MemoryZipObj::ExtractToDisk(const std::string& name, const std::string& folder, std::string* writtenPath) {
  UnzipError = kUnzipOk;
  ZipNameNotFound = 0;
  if (!archive_) {
    UnzipError = kUnzipDirectoryFailed;
    return false;
  }
  int64_t index = MarkFirst(name);
  if (index < 0) return false;
  // The file is named after the entry found, not after the argument, which may be a pattern.
  const char* stored = zip_get_name(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  std::string fileName = SanitizedEntryName(stored ? stored : "");
  struct stat st {};
  if (fileName.empty() || folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    UnzipError = kUnzipStorageFailed;
    return false;
  }
  std::vector<uint8_t> data;
  if (!ReadEntry(index, data)) return false;

  std::string dir = folder.back() == '/' ? folder : folder + "/";
  std::string target = dir + fileName;
  // The temporary file lies in the target's own folder, so the rename stays within one directory
  // and an existing target is untouched until the new bytes are complete.
  std::string temp = dir + ".extract-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    UnzipError = kUnzipStorageFailed;
    return false;
  }
  size_t written = 0;
  while (written < data.size()) {
    ssize_t w = ::write(fd, data.data() + written, data.size() - written);
    // A write may take fewer bytes than asked, hence the loop; an error shows up as written
    // falling short.
    if (w <= 0) break;
    written += static_cast<size_t>(w);
  }
  // mkstemp makes the file readable by its owner alone; this opens it to other readers.
  bool ok = written == data.size() && ::fchmod(fd, 0644) == 0;
  // close stands first so that the descriptor is released even when ok is already false, and its
  // own failure counts as a failed write.
  ok = (::close(fd) == 0) && ok;
  // rename replaces a link at the target itself, never what it points to.
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    UnzipError = kUnzipExtractFailed;
    return false;
  }
  if (writtenPath) *writtenPath = target;
  return true;
}

std::string ArchiveStatusText(const MemoryZipObj& archive) { return archive.StatusText(); }
