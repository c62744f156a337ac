/*
 * Reads and writes binary files in 50-byte blocks and replaces whole files through a temporary
 * one, reporting failures as small I/O codes. A BinaryFile operation leaves its code in gPending,
 * where the first non-zero one stays until TakePendingIoResult collects it; the buffered routines
 * then move it into BufFile.IoError. Reader, writer and error state share the single global
 * BufFile, so one input and one output can be buffered at a time. BufStartReader or BufStartWriter
 * comes before the byte calls, and BufFlush after the last byte written. The atomic write and the
 * copy work on descriptors and record codes in IoError directly.
 */
#include "shared/BufferedFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"

BufferedFileState BufFile;

namespace {
// Result not yet collected; 0 means none. Being separate from BufFile.IoError, it lets
// FillReadBlock drop one step's code without touching the error of the whole operation.
uint8_t gPending = 0;

// IoErrno is stored only when this error becomes the pending one and maps to 254, so the errno
// kept belongs to the code kept.
void SetPendingFromErrno(int err) {
  if (gPending == 0) {
    gPending = IoCodeFromErrno(err);
    if (gPending == kIoOtherSystemError) BufFile.IoErrno = err;
  }
}

// Code 0 changes nothing, so a result can be passed in without testing it first.
void KeepFirst(uint8_t code) {
  if (BufFile.IoError == 0) BufFile.IoError = code;
}
}  // namespace

uint8_t IoCodeFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kIoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kIoPathNotFound;
    case EMFILE:
    case ENFILE: return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kIoAccessDenied;
    case EBADF: return kIoInvalidHandle;
    case ENOMEM: return kIoNotEnoughMemory;
    case ENOSPC:
    case EDQUOT: return kIoDiskFull;
    case EROFS: return kIoWriteProtected;
    case EIO: return kIoHardwareFailure;
    default: return kIoOtherSystemError;
  }
}

// Reads and clears in one step: a code is handed out once, and the next operation can then record
// its own.
uint8_t TakePendingIoResult() {
  uint8_t r = gPending;
  gPending = 0;
  return r;
}

void SetPendingIoResult(uint8_t code) {
  if (gPending == 0) gPending = code;
}

bool BinaryFile::Open(const std::string& path, Mode mode) {
  // If flushing the previous stream fails here, that code stays pending ahead of one from this
  // open.
  Close();
  // "wb" creates or empties the file, while "r+b" keeps the contents and needs the file to exist.
  const char* m = mode == Mode::Read ? "rb" : mode == Mode::Write ? "wb" : "r+b";
  errno = 0;
  f_ = std::fopen(path.c_str(), m);
  if (!f_) {
    // EIO stands in when the library left errno at 0, because 0 would map to success.
    SetPendingFromErrno(errno ? errno : EIO);
    return false;
  }
  struct stat st{};
  // On Linux a folder can be opened for reading and fails only at the first read. Testing here
  // turns that into access denied at once.
  if (fstat(fileno(f_), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f_);
    f_ = nullptr;
    SetPendingFromErrno(EISDIR);
    return false;
  }
  return true;
}

size_t BinaryFile::Read(void* buffer, size_t n) {
  if (!f_) {
    SetPendingIoResult(kIoFileNotOpen);
    return 0;
  }
  errno = 0;
  size_t got = std::fread(buffer, 1, n, f_);
  // fread comes back short both at the end of the file and on an error; ferror tells the two
  // apart.
  if (got < n) {
    if (std::ferror(f_)) {
      SetPendingFromErrno(errno ? errno : EIO);
      // Left set, the error flag would make a later short read at the end of the file look like a
      // hardware or system error.
      std::clearerr(f_);
    } else {
      SetPendingIoResult(kIoUnexpectedEof);
    }
  }
  return got;
}

size_t BinaryFile::Write(const void* buffer, size_t n) {
  if (!f_) {
    SetPendingIoResult(kIoFileNotOpen);
    return 0;
  }
  errno = 0;
  size_t put = std::fwrite(buffer, 1, n, f_);
  if (put < n) {
    SetPendingFromErrno(errno ? errno : ENOSPC);
    std::clearerr(f_);
  }
  return put;
}

bool BinaryFile::Seek(int64_t offset) {
  if (!f_) {
    SetPendingIoResult(kIoFileNotOpen);
    return false;
  }
  if (fseeko(f_, offset, SEEK_SET) != 0) {
    SetPendingFromErrno(errno);
    return false;
  }
  return true;
}

int64_t BinaryFile::Position() const { return f_ ? ftello(f_) : -1; }

int64_t BinaryFile::Size() const {
  // The size is the system's, so bytes written but still in the stdio buffer are not counted.
  struct stat st{};
  if (!f_ || fstat(fileno(f_), &st) != 0) return -1;
  return st.st_size;
}

bool BinaryFile::Close() {
  if (!f_) return true;
  errno = 0;
  bool ok = std::fflush(f_) == 0;
  if (!ok) SetPendingFromErrno(errno ? errno : EIO);
  // fclose runs even after a failed flush, since the stream must be released and f_ dropped either
  // way. Its own error is recorded only when the flush succeeded.
  if (std::fclose(f_) != 0 && ok) {
    ok = false;
    SetPendingFromErrno(errno ? errno : EIO);
  }
  f_ = nullptr;
  return ok;
}

// ---- the buffered reader and writer ----

namespace {
// Loads the next block, capped to what the limit still allows, so the file is not read beyond the
// chunk. A limit of 120 gives blocks of 50, 50 and 20 bytes. Zeroing the buffer and readValid
// first leaves nothing of the previous block when the read fails or nothing is wanted.
void FillReadBlock(int32_t want) {
  std::memset(BufFile.readBuffer, 0, sizeof BufFile.readBuffer);
  BufFile.readValid = 0;
  if (want <= 0 || !BufFile.reader) return;
  if (want > 50) want = 50;
  BufFile.readValid = int(BufFile.reader->Read(BufFile.readBuffer, size_t(want)));
  // End of file is reported when a byte past the real data is asked for, not now.
  uint8_t r = TakePendingIoResult();
  // Other codes go back to pending, where BufReadByte collects them before it returns.
  if (r != kIoUnexpectedEof) SetPendingIoResult(r);
}
}  // namespace

// Nothing is read yet: bytesRead at 0 makes the first BufReadByte load a block from the file's
// current position. IoError keeps its value, so clear it separately when a new operation begins.
void BufStartReader(BinaryFile* file, int32_t readLimit) {
  BufFile.reader = file;
  BufFile.readLimit = readLimit;
  BufFile.bytesRead = 0;
  BufFile.readPosition = 0;
  BufFile.readValid = 0;
}

// Bytes still waiting in writeBuffer are dropped, so flush before switching files.
void BufStartWriter(BinaryFile* file) {
  BufFile.writer = file;
  BufFile.writeCount = 0;
}

void ResetBufferedFileState() {
  // The borrowed file pointers are only forgotten; the files themselves stay open.
  BufFile = BufferedFileState{};
  gPending = 0;
}

uint8_t BufReadByte() {
  if (BufFile.bytesRead == 0) {
    BufFile.readPosition = 0;
    FillReadBlock(BufFile.readLimit);
  }
  // With a limit of 10, ten bytes are served; the eleventh call sets bytesRead to 11 and returns
  // 0, and further calls leave it at 11.
  if (BufFile.bytesRead >= BufFile.readLimit) {
    // Past the limit the position stays put: bytesRead stops one past the
    // limit, so a later peek or inline read never starts outside the block.
    BufFile.bytesRead = BufFile.readLimit < 0 ? 1 : BufFile.readLimit + 1;
    BufFile.IoError = kIoInvalidData;
    return 0;
  }
  // Both counts advance even for a byte the file does not have, so a cut-off chunk still reaches
  // its limit.
  ++BufFile.readPosition;
  ++BufFile.bytesRead;
  uint8_t b = 0;
  if (BufFile.readPosition <= BufFile.readValid) {
    b = BufFile.readBuffer[BufFile.readPosition - 1];
  } else {
    // The file ended inside the chunk: no stale byte of an earlier block.
    KeepFirst(kIoUnexpectedEof);
  }
  // The next block is loaded as soon as byte 50 is taken, which keeps readPosition within 0..49
  // between calls. The inline reader therefore stops at 49 and leaves the 50th byte to this
  // function.
  if (BufFile.readPosition >= 50) {
    FillReadBlock(BufFile.readLimit - BufFile.bytesRead);
    BufFile.readPosition = 0;
  }
  KeepFirst(TakePendingIoResult());
  return b;
}

// Bytes 01 E0 with n 2 give 0x01E0, which is 480. A byte that could not be read counts as 0, so
// only IoError tells a failure from a real zero.
uint32_t BufReadBigEndian(int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | BufReadByte();
  return value;
}

// Each byte adds seven bits, and a set top bit means another follows: 81 48 gives 1, then 1 * 128
// + 72 = 200. A failed read returns 0, whose clear top bit ends the loop.
uint32_t BufReadVarLen() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = BufReadByte();
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80u) == 0) return value;
  }
  // A fifth byte would follow: the number is malformed.
  BufFile.IoError = kIoInvalidData;
  return 0;
}

void BufWriteByte(uint8_t b) {
  BufFile.writeBuffer[BufFile.writeCount++] = b;
  // Flushing as soon as the block is full keeps writeCount below 50 on entry, so the store above
  // stays inside the buffer.
  if (BufFile.writeCount == 50) BufFlush();
}

void BufFlush() {
  if (BufFile.writeCount == 0) return;
  if (BufFile.writer) {
    BufFile.writer->Write(BufFile.writeBuffer, size_t(BufFile.writeCount));
  } else {
    SetPendingIoResult(kIoFileNotOpen);
  }
  KeepFirst(TakePendingIoResult());
  // Cleared after a failed write too, so later bytes still fit; the failure remains in IoError.
  BufFile.writeCount = 0;
}

// Unlike BufReadBigEndian, this leaves errors in the pending result, and a missing byte counts as
// 0.
uint32_t ReadBigEndian(BinaryFile& file, int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t b = 0;
    file.Read(&b, 1);
    value = (value << 8) | b;
  }
  return value;
}

// An exponent of 0 or less gives 1. For 2 and 31 the product is 2^31, which comes back as
// -2147483648.
int32_t IntPower(int32_t base, int32_t exponent) {
  uint32_t r = 1;  // unsigned: wraps like the 32-bit original instead of overflowing
  for (int32_t i = 0; i < exponent; ++i) r *= uint32_t(base);
  return int32_t(r);
}

// ---- error texts ----

std::string IOErrorText(uint8_t code) {
  // Pairs of I/O code and string id; 101 and 112 share one text. A code not listed, such as 254,
  // gets string 29 followed by its number.
  static const struct {
    uint8_t code;
    uint16_t id;
  } kTexts[] = {{2, 1},    {3, 2},    {4, 3},    {5, 4},    {6, 5},    {8, 6},    {10, 7},
                {11, 8},   {15, 9},   {17, 10},  {18, 11},  {100, 12}, {101, 13}, {102, 14},
                {103, 15}, {104, 16}, {105, 17}, {112, 13}, {150, 18}, {152, 19}, {154, 20},
                {156, 21}, {157, 22}, {158, 23}, {160, 24}, {161, 25}, {162, 26}, {255, 27}};
  for (const auto& t : kTexts)
    if (t.code == code) return LoadStringById(t.id);
  std::string text = LoadStringById(29) + " " + std::to_string(code);
  if (code == kIoOtherSystemError && BufFile.IoErrno != 0)
    text += " (" + std::string(std::strerror(BufFile.IoErrno)) + ")";
  return text;
}

void ShowIOError(uint8_t code) {
  // Cleared before the box opens, so a later check does not report an old failure again.
  TakePendingIoResult();
  AppMessageBox(nullptr, IOErrorText(code), LoadTitleBuffer(28), MB_OK | MB_ICONERROR);
}

bool CheckIOResult() {
  // Assigns rather than keeping the first error: an earlier IoError is replaced, even by 0.
  BufFile.IoError = TakePendingIoResult();
  if (BufFile.IoError != 0) {
    ShowIOError(BufFile.IoError);
    return false;
  }
  return true;
}

// ---- file utilities ----

bool PathExists(const std::string& name) {
  // Discards the pending result as a side effect, so collect it before calling. Links are
  // followed, and one whose target is gone counts as absent.
  TakePendingIoResult();
  if (name.empty()) return false;
  struct stat st{};
  return ::stat(name.c_str(), &st) == 0;
}

namespace fs = std::filesystem;

namespace {
// A temporary file beside `target`; the descriptor is returned open.
int MakeTempBeside(const std::string& target, std::string& tempPath) {
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // "data/a.cfg" the template is "data/.a.cfg.XXXXXX"; mkstemp fills in the X's in place, hence
  // the writable copy.
  fs::path p(target);
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string tmpl = (dir / ("." + p.filename().string() + ".XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0) tempPath = buf.data();
  return fd;
}

long RealWrite(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }
FileWriteFunction gWrite = RealWrite;

// write may take only part of the data, so the loop resumes after the bytes accepted. On false,
// errno still holds the cause for the caller.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = gWrite(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Moves a finished temporary file over the target, keeping the target's mode.
bool CommitTemp(int fd, const std::string& tempPath, const std::string& target) {
  // mkstemp creates the file for its owner alone, so the mode is set explicitly: the old target's,
  // or 0644 for a new file.
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  else ::fchmod(fd, 0644);
  // Syncing comes before the rename, so the name is not switched to contents that have yet to
  // reach the disk.
  if (::fsync(fd) != 0) return false;
  if (::close(fd) != 0) return false;
  return ::rename(tempPath.c_str(), target.c_str()) == 0;
}
}  // namespace

void SetFileWriteFunctionForTests(FileWriteFunction fn) { gWrite = fn ? fn : RealWrite; }

namespace {
// True when the file holds exactly these bytes. Most saves at exit write what
// was read at start: they then cost no temporary file and no sync.
bool FileHolds(const std::string& path, const void* data, size_t size) {
  struct stat st {};
  // Comparing sizes first avoids reading a file that must differ. A failure in this function only
  // answers false, and the caller goes on to a normal write.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buf(size);
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, buf.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  return got == size && (size == 0 || std::memcmp(buf.data(), data, size) == 0);
}
}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  // An identical file is left alone, so its modification date does not change.
  if (FileHolds(path, data, size)) return true;
  std::string temp;
  int fd = MakeTempBeside(path, temp);
  if (fd < 0) {
    KeepFirst(IoCodeFromErrno(errno));
    return false;
  }
  if (!WriteAll(fd, data, size)) {
    // Saved at once, because close and unlink can overwrite errno.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    KeepFirst(IoCodeFromErrno(err ? err : ENOSPC));
    return false;
  }
  if (!CommitTemp(fd, temp, path)) {
    int err = errno;
    ::unlink(temp.c_str());
    KeepFirst(IoCodeFromErrno(err ? err : EIO));
    return false;
  }
  return true;
}

namespace {
std::vector<std::string>& UnusableFolders() {
  static std::vector<std::string> folders;
  return folders;
}
}  // namespace

void MarkFolderUnusable(const std::string& folder) {
  // The trailing slash makes the prefix test respect whole folder names: "/a/b/" covers "/a/b/c"
  // but not "/a/bc".
  std::string f = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  if (f.empty()) return;
  auto& all = UnusableFolders();
  if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
}

bool InUnusableFolder(const std::string& path) {
  // A plain text comparison: the path must spell the folder the same way as when it was marked.
  for (const std::string& f : UnusableFolders())
    if (path.compare(0, f.size(), f) == 0) return true;
  return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& data) {
  return WriteFileAtomically(path, data.data(), data.size());
}

bool CopyFileKeepDate(const std::string& source, const std::string& target, bool overwrite, bool report) {
  auto fail = [&] {
    if (report) ShowErrorText(LoadStringById(1266) + source + LoadStringById(1267) + target);
    return false;
  };
  std::error_code ec;
  // A missing source is a failure (file not found), not a copy reported as
  // made: a caller trying several sources in turn tests for each one first.
  if (!fs::is_regular_file(source, ec)) {
    KeepFirst(kIoFileNotFound);
    return fail();
  }
  if (fs::exists(target, ec)) {
    // True here means the old target was kept, not that it matches the source.
    if (!overwrite) return true;
    if (fs::equivalent(source, target, ec)) return true;  // the same file: nothing to copy
  }
  uint32_t date = FileDateOf(source);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    KeepFirst(IoCodeFromErrno(errno));
    return fail();
  }
  std::string temp;
  int out = MakeTempBeside(target, temp);
  if (out < 0) {
    KeepFirst(IoCodeFromErrno(errno));
    ::close(in);
    return fail();
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      KeepFirst(IoCodeFromErrno(errno));
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, size_t(n))) {
      KeepFirst(IoCodeFromErrno(errno ? errno : ENOSPC));
      ok = false;
      break;
    }
  }
  ::close(in);
  // The target is touched only once every byte has been written to the temporary file.
  if (ok && !CommitTemp(out, temp, target)) {
    KeepFirst(IoCodeFromErrno(errno ? errno : EIO));
    ok = false;
  } else if (!ok) {
    ::close(out);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return fail();
  }
  // Set last, on the renamed file. A failure to set the date does not fail the copy.
  if (date != 0) SetFileDateOf(target, date);
  return true;
}

// Packs local time into bit fields, with seconds halved to fit five bits. 5 March 2024, 14:30:10
// gives date 44<<9 | 3<<5 | 5 = 0x5865 and time 14<<11 | 30<<5 | 5 = 0x73C5. An odd second is
// rounded down.
uint32_t FileDateOf(const std::string& name) {
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return 0;
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  if (tm.tm_year < 80) return 0;  // before 1980: not representable
  uint32_t date = uint32_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

void SetFileDateOf(const std::string& name, uint32_t packed) {
  std::tm tm{};
  uint32_t date = packed >> 16, time = packed & 0xFFFF;
  tm.tm_year = int((date >> 9) & 0x7F) + 80;
  tm.tm_mon = int((date >> 5) & 0x0F) - 1;
  tm.tm_mday = int(date & 0x1F);
  tm.tm_hour = int((time >> 11) & 0x1F);
  tm.tm_min = int((time >> 5) & 0x3F);
  tm.tm_sec = int(time & 0x1F) * 2;
  // -1 lets mktime work out daylight saving for that date, matching the local time FileDateOf
  // packed.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == time_t(-1)) return;
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, name.c_str(), ts, 0);
}

// Accepts both separators: "a/b.txt" gives "a/", and a bare "b.txt" gives an empty string.
std::string ExtractFolderPart(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

void PrepareOutputFile(const std::string& name, bool remove) {
  if (remove && PathExists(name)) ::unlink(name.c_str());
  // Runs whether or not a file was removed, so the next file operation starts with no pending
  // code.
  TakePendingIoResult();
}
