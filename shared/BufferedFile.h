// Buffered binary file access with I/O result codes, and the file utilities.
//
// File routines report through IoError (the first error of the current
// operation, never an exception): clear it, do the steps, keep the first
// non-zero result, show it with ShowIOError, return false.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// I/O result codes of the runtime (the texts of ShowIOError).
enum : uint8_t {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoInvalidHandle = 6,
  kIoNotEnoughMemory = 8,
  kIoUnexpectedEof = 100,
  kIoDiskFull = 101,
  kIoFileNotOpen = 103,
  kIoWriteProtected = 150,
  kIoHardwareFailure = 162,
  kIoOtherSystemError = 254,  // an errno with no runtime code; IoErrno holds it
  kIoInvalidData = 255,       // read past the read limit, or malformed data
};

// Maps an errno value to the runtime's I/O result code.
uint8_t IoCodeFromErrno(int err);

// An untyped file (record size 1). Every operation leaves its result in the
// pending I/O result, which CheckIOResult / the buffered reader take.
class BinaryFile {
public:
  enum class Mode { Read, Write, ReadWrite };
  BinaryFile() = default;
  ~BinaryFile() { Close(); }
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return f_ != nullptr; }
  // Reads up to n bytes; a short read sets the pending result to 100.
  size_t Read(void* buffer, size_t n);
  // Writes n bytes; a short write sets the pending result (101 on a full disk).
  size_t Write(const void* buffer, size_t n);
  bool Seek(int64_t offset);
  int64_t Position() const;
  int64_t Size() const;
  // Flushes and closes; a failed flush sets the pending result.
  bool Close();

private:
  std::FILE* f_ = nullptr;
};

// The pending I/O result of the last file operation (cleared when taken).
uint8_t TakePendingIoResult();
void SetPendingIoResult(uint8_t code);

struct BufferedFileState {
  uint8_t IoError = 0;       // first error of the current operation
  int IoErrno = 0;           // the errno behind kIoOtherSystemError
  uint8_t readBuffer[50] = {};
  int readPosition = 0;      // bytes of the block already consumed
  int readValid = 0;         // bytes of the block actually read from the file
  uint8_t writeBuffer[50] = {};
  int writeCount = 0;
  int32_t readLimit = 0;     // bytes that may be read (a chunk's length)
  int32_t bytesRead = 0;     // consumed since the reader was (re)started; 0 = no block yet
  BinaryFile* reader = nullptr;  // borrowed
  BinaryFile* writer = nullptr;  // borrowed
};

extern BufferedFileState BufFile;
inline uint8_t& IoError = BufFile.IoError;

// (Re)starts the buffered reader on `file` with a read limit.
void BufStartReader(BinaryFile* file, int32_t readLimit);
void BufStartWriter(BinaryFile* file);
void ResetBufferedFileState();

// The next byte; past the read limit 0 and IoError 255; past the end of the
// file 0 and IoError 100 (never a stale byte of an earlier block).
uint8_t BufReadByte();
// BufReadByte with its common case inline (a byte left in the current block,
// within the read limit): the same bytes, state and errors in every case.
inline uint8_t BufReadByteInline() {
  BufferedFileState& s = BufFile;
  if (s.bytesRead != 0 && s.readPosition < 49 && s.readPosition < s.readValid && s.bytesRead < s.readLimit) {
    ++s.bytesRead;
    return s.readBuffer[s.readPosition++];
  }
  return BufReadByte();
}
// How many bytes BufReadByteInline would hand out next without touching the
// file (at most 49); `run` points at them. BufConsume(k) for k up to that
// count equals k calls of BufReadByte. 0 when the next byte needs BufReadByte.
inline int BufPeekRun(const uint8_t*& run) {
  const BufferedFileState& s = BufFile;
  if (s.bytesRead == 0) return 0;
  int n = 49 - s.readPosition;
  if (s.readValid - s.readPosition < n) n = s.readValid - s.readPosition;
  if (s.readLimit - s.bytesRead < n) n = s.readLimit - s.bytesRead;
  if (n <= 0) return 0;
  run = s.readBuffer + s.readPosition;
  return n;
}
inline void BufConsume(int k) {
  BufFile.readPosition += k;
  BufFile.bytesRead += k;
}
// n (1..4) bytes, most significant first.
uint32_t BufReadBigEndian(int n);
// A variable-length quantity of at most 4 bytes (0..0x0FFFFFFF); a longer one
// sets IoError 255 and gives 0.
uint32_t BufReadVarLen();
void BufWriteByte(uint8_t b);
void BufFlush();

// n bytes read one at a time from an open file, most significant first.
uint32_t ReadBigEndian(BinaryFile& file, int n);
int32_t IntPower(int32_t base, int32_t exponent);

// Shows the text of an I/O code in a box titled "Error"; clears the pending result.
void ShowIOError(uint8_t code);
// The text ShowIOError shows for a code.
std::string IOErrorText(uint8_t code);
// IoError := the pending result; when non-zero ShowIOError(IoError) and false.
bool CheckIOResult();

// True when a file or folder of exactly that name exists ("*" and "?" are
// ordinary characters); false for an empty name.
bool PathExists(const std::string& name);
// Copies a file and gives the copy the source's date. A missing source
// fails; copying a file onto itself (or a link to it) copies nothing and
// succeeds; the copy goes to a temporary file renamed over the target, so a
// failure leaves the old target whole.
bool CopyFileKeepDate(const std::string& source, const std::string& target, bool overwrite, bool report);
// The file's date in the packed DOS form (date << 16 | time); 0 when unreadable.
uint32_t FileDateOf(const std::string& name);
void SetFileDateOf(const std::string& name, uint32_t packedDate);
// The folder part of a path, with its trailing separator.
std::string ExtractFolderPart(const std::string& path);
// Before a file is written: with `remove` set, an existing file is deleted quietly.
void PrepareOutputFile(const std::string& name, bool remove);

// Replaces a file's contents atomically: a temporary file in the same folder,
// flushed and synced, then renamed over the old one. On failure the old file
// is untouched and IoError holds the code.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);
// A folder that could not be made, the user told so once: writing there
// later fails for the same cause, and the writers say nothing more of it
// (what they would have kept stays in memory for the run).
void MarkFolderUnusable(const std::string& folder);
bool InUnusableFolder(const std::string& path);
bool WriteFileAtomically(const std::string& path, const std::string& data);

// The write(2) used by the atomic writer and the copy; tests replace it to
// simulate a full disk. nullptr restores the real one.
using FileWriteFunction = long (*)(int fd, const void* data, unsigned long size);
void SetFileWriteFunctionForTests(FileWriteFunction fn);
