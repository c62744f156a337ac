/*
 * Checks MemoryZipObj against the unzip and zipinfo command-line tools, and then against damaged,
 * hostile and oversized archives. The first test to ask for a path makes Zips build the fixture
 * archives; Quote and Capture then run a shell command on that path and bring back its output as
 * the expected bytes. An archive must be opened or loaded before its members can be extracted, and
 * the extracted bytes stay in the object until the next extraction or FreeExtracted. The reason
 * for a failure is kept outside the object, in UnzipError and ZipNameNotFound, so a test reads
 * them before its next call.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/archive/MemoryZipObj.h"

using ::testing::ElementsAre;

namespace {

namespace fs = std::filesystem;

// Wraps a string in single quotes so the shell takes it as one literal word. A quote inside closes
// the word, adds an escaped quote and opens the word again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Returns what the command writes to standard output, as raw bytes. The exit status is not looked
// at, and a command that cannot be started gives an empty vector, so callers that need output
// check for it themselves.
std::vector<uint8_t> Capture(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fixtures of tests/data/archive/make_zips.sh, made once per program.
const fs::path& Zips() {
  // A static initialised by a lambda runs once, on the first call, so later tests share the same
  // folder.
  static fs::path dir = [] {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "kf-zips-XXXXXX").string();
    fs::path d = mkdtemp(pattern.data());
    std::string cmd = "bash " + Quote(std::string(KF_TESTDATA) + "/archive/make_zips.sh") + " " + Quote(d.string());
    // ASSERT_EQ cannot be used here, as it returns void and the lambda returns a path.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return d;
  }();
  return dir;
}

std::string Zip(const std::string& name) { return (Zips() / name).string(); }

class MemoryZipTest : public ::testing::Test {
protected:
  // Both variables outlive a single test, so they are cleared here to keep one test's failure out
  // of the next one's checks.
  void SetUp() override {
    UnzipError = 0;
    ZipNameNotFound = 0;
  }
};

// Every member, in memory and read from the file, equals unzip -p; the
// directory equals zipinfo -1.
TEST_F(MemoryZipTest, MembersEqualUnzipForStoredAndDeflated) {
  for (const char* archive : {"deflated.zip", "stored.zip"}) {
    SCOPED_TRACE(archive);
    std::vector<std::string> names = Lines(Capture("zipinfo -1 " + Quote(Zip(archive))));
    // The fixed count stops the test when zipinfo gave nothing; otherwise an empty list would
    // leave the loop below with nothing to compare.
    ASSERT_EQ(names.size(), 14u);
    for (bool fromFile : {false, true}) {
      MemoryZipObj zip;
      int64_t size = fromFile ? zip.OpenFromFile(Zip(archive)) : zip.LoadIntoMemory(Zip(archive));
      ASSERT_EQ(size, static_cast<int64_t>(fs::file_size(Zip(archive))));
      EXPECT_EQ(zip.EntryNames(), names);
      EXPECT_EQ(zip.CountEntries(), 14);
      for (const std::string& name : names) {
        if (name.back() == '/') continue;
        SCOPED_TRACE(name);
        ASSERT_NE(zip.ExtractToMemory(name), 0) << int(UnzipError) << " " << zip.StatusText();
        std::vector<uint8_t> expected = Capture("unzip -p " + Quote(Zip(archive)) + " " + Quote(name));
        EXPECT_EQ(std::vector<uint8_t>(zip.Data(), zip.Data() + zip.Size()), expected);
        EXPECT_EQ(zip.UnpackedSize(name), static_cast<int64_t>(expected.size()));
      }
    }
  }
}

TEST_F(MemoryZipTest, NamesMatchByWildcardWithoutRegardToCase) {
  MemoryZipObj zip;
  ASSERT_GT(zip.LoadIntoMemory(Zip("deflated.zip")), 0);
  // Full name, then the last component; the first match in directory order.
  struct {
    const char* pattern;
    const char* member;
  } lookups[] = {{"pages/song001002.bmp", "Pages/SONG001002.BMP"},
                 {"song001002.BMP", "Pages/SONG001002.BMP"},
                 {"SONG00100?.bmp", "Pages/Song001005.bmp"},
                 {"*.txt", "ReadMe.TXT"}};
  // Several songs can fit a pattern with a question mark. SONG00100?.bmp fits no full name because
  // of the Pages/ prefix, so last components are tried, and the first fit in the directory is
  // Song001005.bmp.
  for (auto l : lookups) {
    SCOPED_TRACE(l.pattern);
    ASSERT_NE(zip.ExtractToMemory(l.pattern), 0);
    EXPECT_EQ(std::vector<uint8_t>(zip.Data(), zip.Data() + zip.Size()),
              Capture("unzip -p " + Quote(Zip("deflated.zip")) + " " + Quote(l.member)));
  }
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.*", "a.b", true},   {"*.bmp", "X.BMP", true}, {"a?c", "abc", true}, {"a?c", "ac", false},
               {"*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false}, {"", "", true},
               {"*", "", true}, {"abc", "abcd", false}};
  // The long run of a's ending in c makes the matcher give up on many ways of placing the stars
  // before it can answer no.
  for (auto c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(MemoryZipTest, ExtractionResults) {
  MemoryZipObj zip;
  ASSERT_GT(zip.LoadIntoMemory(Zip("deflated.zip")), 0);
  EXPECT_EQ(zip.ExtractToMemory("SONG001999.BMP"), 0);
  EXPECT_EQ(ZipNameNotFound, 1);
  EXPECT_EQ(UnzipError, kUnzipNoMarkedEntry);

  EXPECT_EQ(zip.ExtractToMemory("Pages/"), 0);  // the folder entry has no bytes
  EXPECT_EQ(UnzipError, kUnzipEmptyEntry);
  // Still 1 from the lookup before, so this also shows that a name that is found clears the flag.
  EXPECT_EQ(ZipNameNotFound, 0);

  ASSERT_NE(zip.ExtractToMemory("ReadMe.TXT"), 0);
  EXPECT_EQ(zip.Size(), 650u);
  ASSERT_NE(zip.ExtractToMemory("Song001001.bmp"), 0);  // the second frees the first
  // 7151 bytes and not 7801: the 650 bytes of ReadMe.TXT are not counted in.
  EXPECT_EQ(zip.Size(), 3151u + 4000u);
  zip.FreeExtracted();
  EXPECT_EQ(zip.Size(), 0u);

  MemoryZipObj twelve;
  ASSERT_GT(twelve.OpenFromFile(Zip("twelve.zip")), 0);
  EXPECT_EQ(twelve.CountEntries(), 12);
}

TEST_F(MemoryZipTest, BadArchivesGiveErrorCodesNeverExceptions) {
  struct Case {
    const char* file;
    int64_t loaded;  // -1: loads (the error shows on extraction)
    uint8_t error;
  } cases[] = {
      {"empty.zip", 0, 0},                       // nothing to open: no archive
      {"missing.zip", 0, 0},
      {"text.ZIP", 0, kUnzipDirectoryFailed},
      {"truncated.zip", 0, kUnzipDirectoryFailed},
      {"flipped.zip", -1, kUnzipExtractFailed},  // the CRC does not match
  };
  for (const Case& c : cases) {
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (fromFile ? " from file" : " in memory"));
      // SetUp runs once for the whole test, so without this a row that expects 0 could see the
      // code left by the row before.
      UnzipError = 0;
      MemoryZipObj zip;
      int64_t got = 0;
      EXPECT_NO_THROW(got = fromFile ? zip.OpenFromFile(Zip(c.file)) : zip.LoadIntoMemory(Zip(c.file)));
      if (c.loaded == 0) {
        EXPECT_EQ(got, 0);
        EXPECT_FALSE(zip.IsOpen());
        EXPECT_EQ(UnzipError, c.error);
        EXPECT_EQ(zip.ExtractToMemory("*"), 0);
        EXPECT_EQ(zip.CountEntries(), 0);
        // The checks below need an open archive.
        continue;
      }
      ASSERT_GT(got, 0);
      EXPECT_EQ(zip.ExtractToMemory("Pages/Song001001.bmp"), 0);
      EXPECT_EQ(UnzipError, c.error);
      EXPECT_EQ(zip.Size(), 0u);
      EXPECT_FALSE(zip.StatusText().empty());
      EXPECT_NE(zip.ExtractToMemory("Pages/Song001003.bmp"), 0);  // the other members are whole
    }
  }
}

TEST_F(MemoryZipTest, DiskExtractionStaysInTheNamedFolder) {
  // The process id keeps test programs running at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("kf-slip-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "into");
  MemoryZipObj zip;
  ASSERT_GT(zip.OpenFromFile(Zip("slip.zip")), 0);
  // The stored names come back unchanged; the path parts are dropped only when a file is written.
  EXPECT_THAT(zip.EntryNames(), ElementsAre("../x", "sub/../../y"));
  std::string written;
  ASSERT_TRUE(zip.ExtractToDisk("../x", (root / "into").string(), &written));
  EXPECT_EQ(written, (root / "into" / "x").string());
  ASSERT_TRUE(zip.ExtractToDisk("sub/../../y", (root / "into").string()));
  // Joined as they stand to the folder "into", both stored names would climb one level and land
  // here in root.
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(fs::exists(root / "y"));
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(root / "into")) inside.push_back(e.path().filename().string());
  // A directory iterator gives entries in no set order.
  std::sort(inside.begin(), inside.end());
  EXPECT_THAT(inside, ElementsAre("x", "y"));

  // The target folder does not exist, and extraction reports this as a storage failure.
  EXPECT_FALSE(zip.ExtractToDisk("../x", (root / "none").string()));
  EXPECT_EQ(UnzipError, kUnzipStorageFailed);

  MemoryZipObj flipped;  // a damaged member leaves no file behind
  ASSERT_GT(flipped.OpenFromFile(Zip("flipped.zip")), 0);
  EXPECT_FALSE(flipped.ExtractToDisk("Song001001.bmp", (root / "into").string()));
  EXPECT_EQ(UnzipError, kUnzipExtractFailed);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "into"), fs::directory_iterator()), 2);
  fs::remove_all(root);

  struct {
    const char* stored;
    const char* safe;
  } names[] = {{"../x", "x"}, {"a\\..\\b.bmp", "b.bmp"}, {"..", ""}, {"dir/", ""}, {"p/q;rm -rf*.bmp", "q_rm -rf_.bmp"}};
  // Only the part after the last slash or backslash is kept, and characters such as ; and * become
  // underscores: p/q;rm -rf*.bmp gives q_rm -rf_.bmp. A name with nothing usable left, such as ..
  // or dir/, gives an empty string.
  for (auto n : names) EXPECT_EQ(SanitizedEntryName(n.stored), n.safe) << n.stored;
}

TEST_F(MemoryZipTest, DeclaredSizesAreNotBelieved) {
  // The directory's unpacked size of ReadMe.TXT patched: far more than its
  // compressed bytes can hold, past the cap, or one byte more than stored.
  // Nothing of that size is allocated and none reports success.
  struct {
    const char* archive;
    uint32_t claim;
    uint8_t error;
  } cases[] = {{"deflated.zip", 200'000'000u, kUnzipNoMemory},
               {"deflated.zip", 0x7FFFFFFFu, kUnzipNoMemory},
               {"stored.zip", 651u, kUnzipExtractFailed}};
  const std::string name = "ReadMe.TXT";
  for (auto c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.claim));
    // Read afresh for each row, so the patches do not add up.
    std::vector<uint8_t> bytes = Capture("cat " + Quote(Zip(c.archive)));
    size_t cd = 0;
    // Searches backwards for the central directory record of ReadMe.TXT, since the directory
    // follows the member data. A record has 46 fixed bytes and then the name, so the search starts
    // at the last place where both fit. Zero stands for not found.
    for (size_t i = bytes.size() - 46 - name.size(); i > 0 && cd == 0; --i)
      if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2 &&
          std::string(bytes.begin() + i + 46, bytes.begin() + i + 46 + name.size()) == name)
        cd = i;
    ASSERT_GT(cd, 0u);
    // Bytes 42 to 45 of the record hold the offset of the local header, lowest byte first. The top
    // byte is widened before the shift so that it cannot run into the sign bit of an int.
    size_t local = bytes[cd + 42] | bytes[cd + 43] << 8 | bytes[cd + 44] << 16 | size_t{bytes[cd + 45]} << 24;
    for (size_t at : {cd + 24, local + 22})  // the directory and the local header agree
      for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(c.claim >> (8 * k));
    MemoryZipObj zip;
    // Loading still succeeds; the false size is refused only when the member is extracted.
    ASSERT_GT(zip.LoadFromBuffer(bytes.data(), bytes.size()), 0) << zip.StatusText();
    EXPECT_EQ(zip.ExtractToMemory(name), 0);
    EXPECT_EQ(UnzipError, c.error);
    EXPECT_EQ(zip.Size(), 0u);
  }
}

TEST_F(MemoryZipTest, MemberPastAnyPageBitmapIsRefusedWithTheArchivesMessage) {
  std::string bomb = Zip("bomb.zip");
  ASSERT_EQ(std::system(("python3 " + Quote(std::string(KF_TESTDATA) + "/archive/make_bomb.py") + " " + Quote(bomb)).c_str()), 0);
  // The archive is small on disk while the member inside unpacks to 200 MiB, so the size of the
  // file gives no warning.
  ASSERT_LT(fs::file_size(bomb), 300'000u);
  MemoryZipObj zip;
  ASSERT_GT(zip.LoadIntoMemory(bomb), 0);
  EXPECT_EQ(zip.UnpackedSize("Song001002.bmp"), 200 << 20);
  EXPECT_EQ(zip.ExtractToMemory("Song001002.bmp"), 0);
  EXPECT_EQ(UnzipError, kUnzipNoMemory);
  EXPECT_EQ(zip.Size(), 0u);
  EXPECT_THAT(ArchiveStatusText(zip), ::testing::HasSubstr("more than a page bitmap can be"));
  fs::path folder = fs::temp_directory_path() / "kf-bomb-out";
  fs::create_directories(folder);
  EXPECT_FALSE(zip.ExtractToDisk("Song001002.bmp", folder.string()));
  EXPECT_TRUE(fs::is_empty(folder)) << "nothing reaches the disk";
  fs::remove_all(folder);
  EXPECT_NE(zip.ExtractToMemory("Song001001.bmp"), 0) << "the archive's other members still unpack";
}

TEST_F(MemoryZipTest, LookupsThroughTheIndexMatchAWalkInDirectoryOrder) {
  MemoryZipObj zip;
  ASSERT_GT(zip.LoadIntoMemory(Zip("deflated.zip")), 0);
  std::vector<std::string> names = zip.EntryNames();
  for (const std::string& stored : names) {
    if (stored.back() == '/') continue;  // a folder has no bytes to compare
    // For a name without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the
    // substring is the whole name.
    for (std::string asked : {stored, stored.substr(stored.find_last_of('/') + 1)}) {
      // The cast to unsigned char is needed because toupper is undefined for negative values.
      for (char& c : asked) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      SCOPED_TRACE(asked);
      int64_t walked = -1;  // what a walk over the names finds first
      for (size_t i = 0; i < names.size() && walked < 0; ++i)
        if (WildcardMatch(asked, names[i])) walked = static_cast<int64_t>(i);
      // Runs only if no full name matched, as walked is then still -1. PAGES/SONG001002.BMP is
      // found by the first loop, SONG001002.BMP by this one.
      for (size_t i = 0; i < names.size() && walked < 0; ++i)
        if (WildcardMatch(asked, names[i].substr(names[i].find_last_of('/') + 1))) walked = static_cast<int64_t>(i);
      ASSERT_GE(walked, 0);
      ASSERT_NE(zip.ExtractToMemory(asked), 0);
      // A copy, because the next extraction frees the bytes that Data points to.
      std::vector<uint8_t> got(zip.Data(), zip.Data() + zip.Size());
      ASSERT_NE(zip.ExtractToMemory(names[static_cast<size_t>(walked)]), 0);
      EXPECT_EQ(got, std::vector<uint8_t>(zip.Data(), zip.Data() + zip.Size()));
    }
  }
  EXPECT_EQ(zip.ExtractToMemory("NOSUCH.BMP"), 0);
  EXPECT_EQ(ZipNameNotFound, 1);
  zip.Close();
  EXPECT_TRUE(zip.EntryNames().empty());
}

}  // namespace
