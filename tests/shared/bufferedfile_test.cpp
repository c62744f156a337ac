/*
 * Exercises the buffered reader and writer, which work on global state (BufFile, IoError) over a
 * BinaryFile, and the helpers for error boxes, copying and atomic saving. Each test gets an empty
 * folder and a reset state. Read tests go through StartOn, which writes the bytes to disk, opens
 * them and attaches the reader with its limit. A failed read returns 0 and records the reason in
 * IoError, so values and error code are checked together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"

namespace fs = std::filesystem;

namespace {
class BufferedFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetBufferedFileState();
    dir_ = fs::temp_directory_path() / ("kf_buf_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may have taken write permission from the folder and stopped before giving it back;
    // without it the entries could not be deleted.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    ResetBufferedFileState();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Opens `bytes` as the reader file with a read limit.
  void StartOn(const std::vector<uint8_t>& bytes, int32_t limit) {
    ASSERT_TRUE(file_.Open(Write("in.bin", bytes), BinaryFile::Mode::Read));
    BufStartReader(&file_, limit);
  }
  fs::path dir_;
  BinaryFile file_;
};

// Runs `body` in a child that gave up root first; its exit code (-1 on a signal).
int InChildWithoutRoot(const std::function<int()>& body) {
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user is changed, the process has no right left to change its
    // group. Exit code 90 keeps a failure here apart from the codes the body returns.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts from 1, so the first byte differs from the 0 a failed read gives. Values wrap after 255:
// byte 256 of a longer run is 0.
std::vector<uint8_t> Sequence(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(i + 1);
  return v;
}

TEST_F(BufferedFileTest, ReadLimitStopsWithInvalidData) {
  StartOn(Sequence(10), 3);
  EXPECT_EQ(BufReadByte(), 1);
  EXPECT_EQ(BufReadByte(), 2);
  EXPECT_EQ(BufReadByte(), 3);
  // Reading exactly up to the limit is no error; only the fourth read, one past it, sets the code.
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(BufReadByte(), 0);
  EXPECT_EQ(IoError, kIoInvalidData);
}

// Reads past the limit give 0 and leave the reader where the limit is:
// neither a peek nor an inline read afterwards starts outside the block.
TEST_F(BufferedFileTest, ReadsPastTheLimitStayAtTheLimit) {
  // The limits lie around the block size of 50: 50 fills one block exactly, 51 needs a single byte
  // of the second, and 99 ends one byte short of two blocks.
  for (int32_t limit : {0, 1, 48, 49, 50, 51, 99}) {
    SCOPED_TRACE(limit);
    ResetBufferedFileState();
    file_.Close();
    StartOn(Sequence(200), limit);
    for (int32_t i = 0; i < limit; ++i) ASSERT_EQ(BufReadByteInline(), uint8_t(i + 1));
    int position = BufFile.readPosition;
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(BufReadByte(), 0);
      EXPECT_EQ(BufReadByteInline(), 0);
      const uint8_t* run = nullptr;
      EXPECT_EQ(BufPeekRun(run), 0);
      EXPECT_EQ(run, nullptr) << "no pointer is formed past the data";
    }
    EXPECT_EQ(IoError, kIoInvalidData);
    // The count stops one past the limit however many reads follow: with limit 48 it stays at 49
    // after 200 failed reads.
    EXPECT_EQ(BufFile.bytesRead, limit + 1);
    EXPECT_LT(BufFile.readPosition, 50);
    // At limit 0 nothing was read before the position was taken, so only the upper bound is
    // checked there.
    if (limit > 0) EXPECT_EQ(BufFile.readPosition, position);
  }
}

TEST_F(BufferedFileTest, ReadsAcrossBlocksUpToTheLimit) {
  // 120 bytes are two full blocks and 20 bytes of a third, so the last fill must be cut to the
  // limit.
  StartOn(Sequence(200), 120);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(BufReadByte(), uint8_t(i + 1)) << i;
  EXPECT_EQ(IoError, 0);
  // The reader read ahead exactly to the limit, never past it.
  EXPECT_EQ(file_.Position(), 120);
}

TEST_F(BufferedFileTest, TruncatedFileNeverGivesStaleBytes) {
  // 60 bytes on disk, but the chunk claims 120: bytes 51..60 come from the
  // second block, then zeros and "Unexpected End of File", never block 1 again.
  StartOn(Sequence(60), 120);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(BufReadByte(), uint8_t(i + 1)) << i;
  EXPECT_EQ(IoError, 0);
  for (int i = 60; i < 120; ++i) ASSERT_EQ(BufReadByte(), 0) << i;
  EXPECT_EQ(IoError, kIoUnexpectedEof);
}

TEST_F(BufferedFileTest, BigEndian) {
  StartOn({0x01, 0xE0, 0x4D, 0x54, 0x68, 0x64, 0xFF, 0xFF, 0xFF, 0xFF}, 10);
  // The argument is the number of bytes, highest first: 0x01 0xE0 is 256 + 224 = 480. The three
  // reads take 2 + 4 + 4 bytes and so end exactly at the limit.
  EXPECT_EQ(BufReadBigEndian(2), 480u);
  EXPECT_EQ(BufReadBigEndian(4), 0x4D546864u);
  EXPECT_EQ(BufReadBigEndian(4), 0xFFFFFFFFu);  // unsigned: no overflow
  EXPECT_EQ(IoError, 0);
}

TEST_F(BufferedFileTest, VariableLengthQuantitiesOfTheMidiStandard) {
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t value;
  } cases[] = {
      {{0x00}, 0x00},
      {{0x40}, 0x40},
      {{0x7F}, 0x7F},
      {{0x81, 0x00}, 0x80},
      {{0xC0, 0x00}, 0x2000},
      {{0xFF, 0x7F}, 0x3FFF},
      {{0x81, 0x80, 0x00}, 0x4000},
      {{0xFF, 0xFF, 0x7F}, 0x1FFFFF},
      {{0x81, 0x80, 0x80, 0x00}, 0x200000},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF},
  };
  // Each byte gives its low seven bits, and a set high bit says that another follows: 0xC0 0x00 is
  // 0x40 shifted left by 7, or 0x2000. The limit equals the length, so a read of one byte too many
  // would set IoError.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ResetBufferedFileState();
    StartOn(c.bytes, int32_t(c.bytes.size()));
    EXPECT_EQ(BufReadVarLen(), c.value);
    EXPECT_EQ(IoError, 0);
    file_.Close();
  }
}

TEST_F(BufferedFileTest, FiveByteQuantityIsAnError) {
  // Four bytes are the longest quantity. The fourth here still announces another, so the result is
  // 0 with an error, although the limit would allow the fifth byte.
  StartOn({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 5);
  EXPECT_EQ(BufReadVarLen(), 0u);
  EXPECT_EQ(IoError, kIoInvalidData);
}

TEST_F(BufferedFileTest, QuantityCutByTheLimit) {
  StartOn({0x81, 0x80}, 2);
  // The second byte announces a third that the limit forbids. Only the error counts; the value is
  // left unchecked.
  BufReadVarLen();
  EXPECT_EQ(IoError, kIoInvalidData);
}

TEST_F(BufferedFileTest, WriterWritesBlocksOf50ThenFlushes) {
  BinaryFile out;
  std::string p = (dir_ / "out.bin").string();
  ASSERT_TRUE(out.Open(p, BinaryFile::Mode::Write));
  BufStartWriter(&out);
  for (int i = 0; i < 120; ++i) BufWriteByte(uint8_t(i));
  // Of the 120 bytes, two blocks of 50 went out as they filled; the last 20 are still in the
  // buffer.
  out.Close();  // no flush yet: only whole blocks on disk
  EXPECT_EQ(fs::file_size(p), 100u);
  // ReadWrite keeps the 100 bytes on disk, and the seek puts the rest behind them. Starting the
  // writer again drops the 20 bytes left in the buffer; otherwise the file would end up with 140.
  ASSERT_TRUE(out.Open(p, BinaryFile::Mode::ReadWrite));
  out.Seek(100);
  BufStartWriter(&out);
  for (int i = 100; i < 120; ++i) BufWriteByte(uint8_t(i));
  BufFlush();
  BufFlush();  // an empty buffer writes nothing
  out.Close();
  EXPECT_EQ(fs::file_size(p), 120u);
  EXPECT_EQ(IoError, 0);
}

TEST_F(BufferedFileTest, ErrnoMapsToRuntimeCodes) {
  const std::pair<int, uint8_t> cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5},
                                           {EPERM, 5},  {EBADF, 6},   {ENOMEM, 8}, {ENOSPC, 101},
                                           {EROFS, 150}};
  for (auto [err, code] : cases) EXPECT_EQ(IoCodeFromErrno(err), code) << err;
}

TEST_F(BufferedFileTest, ErrorTexts) {
  RecordingMessageSink sink;
  // A code without a text of its own is shown by its number, as 7 is here.
  ShowIOError(112);
  ShowIOError(7);
  ShowIOError(255);
  ASSERT_EQ(sink.boxes().size(), 3u);
  EXPECT_EQ(sink.boxes()[0].text, "Disk Full");
  EXPECT_EQ(sink.boxes()[0].caption, "Error");
  EXPECT_EQ(sink.boxes()[1].text, "Error: 7");
  EXPECT_EQ(sink.boxes()[2].text, "File has invalid data");
}

TEST_F(BufferedFileTest, CheckIOResultShowsTheFirstError) {
  RecordingMessageSink sink;
  BinaryFile f;
  EXPECT_FALSE(f.Open((dir_ / "missing").string(), BinaryFile::Mode::Read));
  // The failed open leaves its error pending. This call takes it, stores it in IoError and shows
  // the box, so a second call finds nothing.
  EXPECT_FALSE(CheckIOResult());
  EXPECT_EQ(IoError, kIoFileNotFound);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, "File Not Found");
  EXPECT_TRUE(CheckIOResult());  // taken: nothing pending any more
}

TEST_F(BufferedFileTest, PathExistsTakesNamesLiterally) {
  Write("a.txt", {1});
  EXPECT_TRUE(PathExists((dir_ / "a.txt").string()));
  EXPECT_TRUE(PathExists(dir_.string()));
  EXPECT_FALSE(PathExists(""));
  // Both patterns would match a.txt if they were expanded as wildcards.
  EXPECT_FALSE(PathExists((dir_ / "*.txt").string()));
  EXPECT_FALSE(PathExists((dir_ / "?.txt").string()));
}

TEST_F(BufferedFileTest, CopyKeepsDateAndFailsOnMissingSource) {
  RecordingMessageSink sink;
  std::string src = Write("src.bin", Sequence(1000));
  // A packed DOS date and time: the year since 1980, month and day in the high half, then hours,
  // minutes and two-second steps in the low half. This is 4 March 2001, 12:30:20.
  SetFileDateOf(src, (uint32_t((2001 - 1980) << 9 | 3 << 5 | 4) << 16) | (12 << 11 | 30 << 5 | 10));
  std::string dst = (dir_ / "dst.bin").string();
  EXPECT_TRUE(CopyFileKeepDate(src, dst, false, true));
  EXPECT_EQ(Read(dst), Read(src));
  EXPECT_EQ(FileDateOf(dst), FileDateOf(src));

  // Overwriting is allowed here, so the missing source must be noticed before the target is
  // emptied.
  EXPECT_FALSE(CopyFileKeepDate((dir_ / "nope").string(), dst, true, true));
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_NE(sink.boxes()[0].text.find("nope"), std::string::npos);
  EXPECT_EQ(Read(dst), Read(src));  // the old target is untouched
}

TEST_F(BufferedFileTest, CopyOntoItselfLosesNothing) {
  std::string src = Write("self.bin", Sequence(300));
  std::string before = Read(src);
  EXPECT_TRUE(CopyFileKeepDate(src, src, true, false));
  EXPECT_EQ(Read(src), before);
  // The link has another name but leads to the source, so comparing paths as text would not be
  // enough: opening the target for writing would empty the source before it is read.
  fs::create_symlink(src, dir_ / "link.bin");
  EXPECT_TRUE(CopyFileKeepDate(src, (dir_ / "link.bin").string(), true, false));
  EXPECT_EQ(Read(src), before);
}

TEST_F(BufferedFileTest, CopyWithoutOverwriteKeepsTarget) {
  std::string src = Write("s.bin", {1, 2, 3});
  std::string dst = Write("d.bin", {9});
  // A target that is kept counts as success: the result is true although nothing was copied.
  EXPECT_TRUE(CopyFileKeepDate(src, dst, false, false));
  EXPECT_EQ(Read(dst), std::string("\x09"));
}

TEST_F(BufferedFileTest, AtomicWriteKeepsTheOldFileOnFailure) {
  std::string p = Write("settings.ini", {'o', 'l', 'd'});
  EXPECT_TRUE(WriteFileAtomically(p, std::string("new")));
  EXPECT_EQ(Read(p), "new");
  // A folder the user may not write to; root ignores folder permissions, so
  // the save runs in a child that gave up root.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(InChildWithoutRoot([&] {
              // IoError is set in the child's own memory, which the parent cannot see, so it is
              // compared here and returned as an exit code: 1 for a save that went through, 2 for
              // a wrong error.
              if (WriteFileAtomically(p, std::string("lost?"))) return 1;
              return IoError == kIoAccessDenied ? 0 : 2;
            }),
            0);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Read(p), "new");
  // A disk that fills up halfway through the save.
  ResetBufferedFileState();
  // Stands in for write(2) and fails at the first call, so the target must still hold its old text
  // afterwards.
  SetFileWriteFunctionForTests([](int, const void*, unsigned long) -> long {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(WriteFileAtomically(p, std::string(10000, 'x')));
  SetFileWriteFunctionForTests(nullptr);
  EXPECT_EQ(IoError, kIoDiskFull);
  EXPECT_EQ(Read(p), "new");
  // No temporary file is left behind.
  int entries = 0;
  // Only settings.ini may remain; a temporary file left by either failed save would make the count
  // 2.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

// A save keeps the file's mode: a file only its owner may read stays so.
TEST_F(BufferedFileTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  // None of these modes is the 0644 of a new file, so a save that simply created its replacement
  // would fail in every round.
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    std::string p = Write("private.ini", {'o'});
    fs::permissions(p, mode);
    ASSERT_TRUE(WriteFileAtomically(p, std::string("new")));
    EXPECT_EQ(fs::status(p).permissions(), mode) << std::oct << int(mode);
    EXPECT_EQ(Read(p), "new");
  }
  const std::string fresh = (dir_ / "fresh.ini").string();
  ASSERT_TRUE(WriteFileAtomically(fresh, std::string("x")));
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644)) << "a new file: readable by all, as before";
}

// write(2) may take less than it was given: the rest follows, once.
TEST_F(BufferedFileTest, AtomicWriteGoesOnAfterAShortWrite) {
  SetFileWriteFunctionForTests([](int fd, const void* data, unsigned long size) -> long {
    // At most 7 bytes go out per call, so 1000 bytes take at least 143 calls, the last for 6
    // bytes. A piece dropped or sent twice changes the text read back.
    return ::write(fd, data, size < 7 ? size : 7);
  });
  std::string text;
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  const std::string p = (dir_ / "short.bin").string();
  EXPECT_TRUE(WriteFileAtomically(p, text));
  SetFileWriteFunctionForTests(nullptr);
  EXPECT_EQ(Read(p), text);
}

TEST_F(BufferedFileTest, FolderPart) {
  // The closing separator stays in the result, for both kinds of slash; a bare name gives an empty
  // string.
  EXPECT_EQ(ExtractFolderPart("/a/b/c.mid"), "/a/b/");
  EXPECT_EQ(ExtractFolderPart("C:\\SONGS\\X.MID"), "C:\\SONGS\\");
  EXPECT_EQ(ExtractFolderPart("plain"), "");
}

TEST_F(BufferedFileTest, IntPower) {
  EXPECT_EQ(IntPower(2, 0), 1);
  EXPECT_EQ(IntPower(2, 10), 1024);
  EXPECT_EQ(IntPower(10, 3), 1000);
}
}  // namespace
