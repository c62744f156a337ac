/*
 * Checks the reading of wave headers and what the song takes from them. Sox makes real files and
 * soxi says what they contain; broken and streamed variants are made by patching bytes of a plain
 * file. ReadWaveFileInfo hands back an error string, while ReadWaveHeader shows a message box and
 * also sets the global WaveFormatIsPcm. LoadSongWaveHeader builds on the header to set the stream
 * size, the channel count and the song's end, and reads again only while WaveHeaderStale is set.
 * The remaining test maps format codes to the global WaveFormat and back.
 */
#include "audio/WaveFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/AudioStrings.h"
#include "audio/SongWave.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/audio/AudioModelFixture.h"
#include "tests/support/SoxFixtures.h"

namespace {
struct SoxCase {
  int bits;
  int channels;
  int rate;
};

class WaveHeaderFromSox : public ::testing::TestWithParam<SoxCase> {};

TEST_P(WaveHeaderFromSox, ReadsWhatSoxiReports) {
  const SoxCase c = GetParam();
  SoxFolder dir;
  ASSERT_TRUE(dir.Sox("-n -b " + std::to_string(c.bits) + " -c " + std::to_string(c.channels) + " -r " +
                      std::to_string(c.rate) + " f.wav synth 0.25 sine 440 gain -3"));
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir.Path("f.wav"), &info, &error)) << error;
  EXPECT_EQ(info.channels, dir.SoxiNumber("-c", "f.wav"));
  EXPECT_EQ(info.rate, dir.SoxiNumber("-r", "f.wav"));
  EXPECT_EQ(info.bits, dir.SoxiNumber("-b", "f.wav"));
  // soxi -s counts samples per channel, so channels and bytes per sample are multiplied in: a
  // quarter second of 16-bit stereo at 44100 is 11025 x 2 x 2 = 44100 bytes.
  EXPECT_EQ(info.dataSize, dir.SoxiNumber("-s", "f.wav") * c.channels * (c.bits / 8));
  const std::vector<uint8_t> bytes = dir.Bytes("f.wav");
  EXPECT_EQ(info.fileSize, int64_t(bytes.size()));
  // The data chunk's header sits right before the first sample byte.
  ASSERT_GE(info.dataOffset, 8);
  EXPECT_EQ(std::memcmp(bytes.data() + info.dataOffset - 8, "data", 4), 0);
  // In these files nothing follows the samples, so the data chunk must end exactly where the file
  // does.
  EXPECT_EQ(info.dataOffset + info.dataSize, int64_t(bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveHeaderFromSox,
                         ::testing::Values(SoxCase{8, 1, 11025}, SoxCase{8, 2, 22050}, SoxCase{16, 1, 44100},
                                           SoxCase{16, 2, 44100}, SoxCase{16, 2, 48000}, SoxCase{24, 2, 96000},
                                           SoxCase{24, 1, 22050}, SoxCase{16, 4, 44100}, SoxCase{32, 2, 44100},
                                           SoxCase{24, 4, 48000}),
                         [](const auto& info) {
                           const SoxCase& c = info.param;
                           return std::to_string(c.bits) + "bit" + std::to_string(c.channels) + "ch" + std::to_string(c.rate);
                         });

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Writes the value low byte first, as RIFF stores its sizes. The caller must make sure that four
  // bytes exist at the offset.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
size_t Find(const std::vector<uint8_t>& b, const char* id) {
  // The search starts after the 12 bytes of "RIFF", size and "WAVE". It steps byte by byte without
  // following chunk sizes, so it finds the first match anywhere, and it returns npos when there is
  // none.
  for (size_t i = 12; i + 4 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, id, 4) == 0) return i;
  return std::string::npos;
}

// A plain 16-bit stereo file made by sox, with a plain 16-byte fmt chunk.
std::vector<uint8_t> PlainWave(const SoxFolder& dir) {
  EXPECT_TRUE(dir.Sox("-n -b 16 -c 2 -r 44100 p.wav synth 0.1 sine 440"));
  return dir.Bytes("p.wav");
}

// Each broken file differs from a good one in one respect, so the message shows which check
// refused it. The test covers the box's text, its title and the untouched output record.
TEST(WaveHeader, BrokenFilesAreRefusedWithTheirMessage) {
  SoxFolder dir;
  const std::vector<uint8_t> plain = PlainWave(dir);
  ASSERT_GT(plain.size(), 100u);
  ASSERT_TRUE(dir.Sox("-n -e floating-point -b 32 -c 2 float.wav synth 0.1 sine 440"));
  ASSERT_TRUE(dir.Sox("-n -e ms-adpcm -c 1 adpcm.wav synth 0.1 sine 440"));

  const size_t fmtAt = Find(plain, "fmt "), dataAt = Find(plain, "data");
  ASSERT_LT(fmtAt, dataAt);
  ASSERT_LT(dataAt, plain.size());
  std::vector<uint8_t> noData = plain;
  // Only the id changes. The chunk keeps its size, so a reader can still step over it and reach
  // the end without meeting any data.
  std::memcpy(noData.data() + dataAt, "junk", 4);
  std::vector<uint8_t> noFmt = plain;
  std::memcpy(noFmt.data() + fmtAt, "junk", 4);
  // A fmt chunk of 14 bytes (the bits field cut off) followed by data.
  std::vector<uint8_t> shortFmt(plain.begin(), plain.begin() + 12);
  // Copies the 8-byte chunk header and the first 14 of the 16 body bytes; the two left out are the
  // bits per sample.
  shortFmt.insert(shortFmt.end(), plain.begin() + fmtAt, plain.begin() + fmtAt + 8 + 14);
  // Offset 16 is the size field of the fmt chunk: 12 bytes of RIFF header plus the 4-byte id. It
  // has to say 14, or the reader would take the start of the data chunk for format bytes.
  PutLe32(shortFmt, 16, 14);
  shortFmt.insert(shortFmt.end(), plain.begin() + dataAt, plain.end());
  // The RIFF size leaves out its own id and size field, hence the 8.
  PutLe32(shortFmt, 4, uint32_t(shortFmt.size() - 8));
  // The data chunk still declares its full 17640 bytes (4410 frames of 4 bytes), but the last 1000
  // are gone.
  std::vector<uint8_t> pastEnd(plain.begin(), plain.end() - 1000);
  std::vector<uint8_t> zeroChannels = plain;
  // The chunk body starts 8 bytes after the id, with the channel count at offset 2 and the rate at
  // offset 4. Clearing the low byte is enough to turn 2 channels into 0.
  zeroChannels[fmtAt + 8 + 2] = 0;
  std::vector<uint8_t> zeroRate = plain;
  PutLe32(zeroRate, fmtAt + 8 + 4, 0);
  std::vector<uint8_t> notWave = plain;
  // Offset 8 holds the form type; the file stays a RIFF file but no longer a wave.
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  dir.Write("nodata.wav", noData);
  dir.Write("nofmt.wav", noFmt);
  dir.Write("shortfmt.wav", shortFmt);
  dir.Write("pastend.wav", pastEnd);
  dir.Write("zerochannels.wav", zeroChannels);
  dir.Write("zerorate.wav", zeroRate);
  dir.Write("notwave.wav", notWave);
  // An empty file gets the same message as one that doesn't exist.
  dir.Write("empty.wav", {});

  const struct {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"nodata.wav", kStrNoDataChunk},         {"nofmt.wav", kStrFormatInfoNotFound},
      {"shortfmt.wav", kStrFailedToReadFormat}, {"float.wav", kStrWaveNotPcm},
      {"adpcm.wav", kStrWaveNotPcm},            {"pastend.wav", kStrWaveDataPastEnd},
      {"zerochannels.wav", kStrWaveBadFormat},  {"zerorate.wav", kStrWaveBadFormat},
      {"notwave.wav", kStrNotAWaveFile},        {"empty.wav", kStrCouldNotOpenFile},
      {"missing.wav", kStrCouldNotOpenFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(HasStringId(c.id));
    TWaveFileInfo info;
    info.rate = 12345;  // a refused read leaves the record as it was
    RecordingMessageSink sink;
    EXPECT_FALSE(ReadWaveHeader(dir.Path(c.name), info));
    EXPECT_EQ(info.rate, 12345);
    ASSERT_EQ(sink.boxes().size(), 1u);
    // rfind with position 0 tests for a prefix: the box must begin with the message, and more text
    // may follow it.
    EXPECT_EQ(sink.boxes()[0].text.rfind(LoadStringById(c.id), 0), 0u) << sink.boxes()[0].text;
    EXPECT_EQ(sink.boxes()[0].caption, LoadStringById(kStrErrorTitle));
  }
}

TEST(WaveHeader, SkipsOddChunksWithTheirPadByteAndClampsTheRiffSize) {
  SoxFolder dir;
  const std::vector<uint8_t> plain = PlainWave(dir);
  const size_t dataAt = Find(plain, "data");
  ASSERT_LT(dataAt, plain.size());
  // An odd-sized chunk before the data, padded to even as RIFF requires.
  std::vector<uint8_t> odd(plain.begin(), plain.begin() + dataAt);
  // The chunk declares 3 bytes but takes up 4 with its pad byte, 12 in all with the header. A
  // reader that ignored the pad would look for the next id one byte too early.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  odd.insert(odd.end(), list, list + sizeof list);
  odd.insert(odd.end(), plain.begin() + dataAt, plain.end());
  PutLe32(odd, 4, 0xFFFFFFFFu);  // a streaming tool's "unknown" RIFF size
  dir.Write("odd.wav", odd);
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir.Path("odd.wav"), &info, &error)) << error;
  // The samples start after the inserted 12 bytes and the data chunk's own 8-byte header.
  EXPECT_EQ(info.dataOffset, int64_t(dataAt + sizeof list + 8));
  EXPECT_EQ(info.dataSize, int64_t(plain.size() - dataAt - 8));
  EXPECT_EQ(info.channels, 2);
}

// Writers that cannot go back to fill in the sizes: the samples run to the
// file's end (as sox decodes a data size of 0xFFFFFFFF; sox takes a data size
// of 0 for an empty file even in a RIFF of size 0, where the samples are
// there all the same); a real data size past the end stays refused
// (BrokenFilesAreRefusedWithTheirMessage).
TEST(WaveHeader, StreamedWavesRunToTheEndOfTheFileAsSoxiReadsThem) {
  SoxFolder dir;
  const std::vector<uint8_t> plain = PlainWave(dir);
  const size_t dataAt = Find(plain, "data");
  ASSERT_LT(dataAt, plain.size());
  std::vector<uint8_t> zero = plain;  // RIFF size 0 and data size 0
  PutLe32(zero, 4, 0);
  PutLe32(zero, dataAt + 4, 0);
  std::vector<uint8_t> unknown = plain;  // data size 0xFFFFFFFF, RIFF size real
  PutLe32(unknown, dataAt + 4, 0xFFFFFFFFu);
  dir.Write("zero.wav", zero);
  dir.Write("unknown.wav", unknown);
  // ffmpeg writing to a pipe leaves both sizes unknown.
  ASSERT_TRUE(dir.Run("ffmpeg -v quiet -f lavfi -i sine=frequency=440:duration=0.25 -ac 2 -f wav - | cat > pipe.wav"));
  const int64_t plainData = int64_t(plain.size() - dataAt - 8);
  // The expected size comes from sox decoding the file to raw samples, since the header holds no
  // usable one.
  const long pipeBytes = std::strtol(dir.Output("sox -V1 pipe.wav -t raw - | wc -c").c_str(), nullptr, 10);
  // A quarter second of 16-bit stereo at 44100 is about 44100 bytes. A much smaller count means
  // that ffmpeg or sox didn't do its part, and the comparison below would prove nothing.
  ASSERT_GT(pipeBytes, 40000);
  const struct {
    const char* name;
    int64_t dataSize;
  } cases[] = {{"zero.wav", plainData}, {"unknown.wav", plainData}, {"pipe.wav", pipeBytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWaveFileInfo info;
    std::string error;
    ASSERT_TRUE(ReadWaveFileInfo(dir.Path(c.name), &info, &error)) << error;
    EXPECT_EQ(info.dataSize, c.dataSize);
    EXPECT_EQ(info.dataOffset + info.dataSize, int64_t(dir.Bytes(c.name).size()));
  }
}

TEST(WaveHeader, PcmFlagFollowsTheFormatTag) {
  SoxFolder dir;
  // Called for the p.wav it leaves in the folder; the returned bytes aren't needed.
  PlainWave(dir);
  ASSERT_TRUE(dir.Sox("-n -b 24 -c 2 ext.wav synth 0.1 sine 440"));
  TWaveFileInfo info;
  ASSERT_TRUE(ReadWaveHeader(dir.Path("p.wav"), info));
  EXPECT_TRUE(WaveFormatIsPcm);
  ASSERT_TRUE(ReadWaveHeader(dir.Path("ext.wav"), info));
  EXPECT_EQ(info.formatTag, kWaveTagExtensible);
  // Sox gives 24-bit files the extensible tag. The flag is false although the samples are integer
  // PCM, so it tells about the tag and not about the sample type.
  EXPECT_FALSE(WaveFormatIsPcm);
  EXPECT_EQ(info.validBits, 24);
}

TEST(WaveFormatCodes, TableRoundTripsAndUnknownGivesOne) {
  TWaveFormat saved = WaveFormat;
  for (int code = 1; code <= kWaveFormatCodeCount; ++code) {
    SCOPED_TRACE(code);
    SetWaveFormatByCode(code);
    EXPECT_EQ(GetWaveFormatCode(), code);
  }
  SetWaveFormatByCode(18);
  EXPECT_EQ(WaveFormat.outputBits, 24);
  EXPECT_EQ(WaveFormat.rate, 96000);
  SetWaveFormatByCode(0);
  // 0 and 19 lie just outside the codes 1 to 18 and must be ignored, which leaves the format set
  // by code 18.
  SetWaveFormatByCode(19);
  EXPECT_EQ(GetWaveFormatCode(), 18);  // unchanged
  // No code stands for 8-bit stereo at 48000, so the lookup falls back to 1. A result of 1 alone
  // therefore doesn't prove that the format is the one of code 1.
  EXPECT_EQ(WaveFormatCodeOf(8, 2, 48000), 1);
  WaveFormat = saved;
}

class SongWaveTest : public AudioModelTest {
protected:
  SoxFolder dir;
};

TEST_F(SongWaveTest, MultiChannelFilesBecomeAStereoStreamWithinMaxAudioTracks) {
  ASSERT_TRUE(dir.Sox("-r 44100 -n -b 16 -c 4 four.wav synth 1 sine 300 sine 400 sine 500 sine 600 gain -12"));
  // The length is given in samples to get round sizes: 50000 frames x 3 channels x 2 bytes =
  // 300000 in the file, and 50000 x 2 x 2 = 200000 in the stereo stream.
  ASSERT_TRUE(dir.Sox("-r 44100 -n -b 16 -c 3 three.wav trim 0 50000s synth 50000s sine 300"));
  SongWaveFileName = dir.Path("three.wav");
  ASSERT_TRUE(LoadSongWaveHeader());
  EXPECT_EQ(SongWaveInfo.dataSize, 300000);
  EXPECT_EQ(WaveEvent.dataSize, 200000);
  EXPECT_EQ(MultiChannelCount, 3);
  EXPECT_EQ(WaveFormat.channels, 2);
  EXPECT_FALSE(WaveHeaderStale);
  EXPECT_TRUE(LoadSongWaveHeader());  // not stale: nothing read

  // A new file name alone doesn't cause a read; without this flag the next call would keep the
  // values of three.wav.
  WaveHeaderStale = true;
  SongWaveFileName = dir.Path("four.wav");
  ASSERT_TRUE(LoadSongWaveHeader());
  // One second of stereo at 4 bytes a frame, half of the 352800 bytes that the four channels take
  // in the file.
  EXPECT_EQ(WaveEvent.dataSize, 44100 * 4);
  EXPECT_EQ(MultiChannelCount, 4);
  // One second of audio at 120 bpm, 480 ticks per quarter: 960 ticks.
  EXPECT_EQ(TimeVars->AudioEndTick, 960);
  EXPECT_EQ(TimeVars->SongEnd, 960);

  WaveHeaderStale = true;
  // Four channels now exceed the limit of 3, so the file that was accepted a moment ago is
  // refused.
  WaveMaxAudioTracks = 3;
  RecordingMessageSink sink;
  EXPECT_FALSE(LoadSongWaveHeader());
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_NE(sink.boxes()[0].text.find(LoadStringById(kStrMoreTracksThan) + " 3 "), std::string::npos);
  EXPECT_NE(sink.boxes()[0].text.find("'MaxAudioTracks=X'"), std::string::npos);
  EXPECT_EQ(WaveEvent.dataSize, 0);
  // The header stays stale after a refusal, so a later call tries the file again instead of
  // reporting success with an empty stream.
  EXPECT_TRUE(WaveHeaderStale);
}
}  // namespace
