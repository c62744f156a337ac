/*
 * Checks how wave output problems reach the user and how the current format becomes a device
 * header. The first tests catch message boxes in a sink: one calls WaveErrorBox from inside its
 * own box, the other compares the text shown for an error code with the text built for it. The
 * header test fills the global WaveFormat, builds both header kinds from it and passes them to
 * QueryWaveFormat. Both the message sink and WaveFormat are shared state, so each test puts back
 * what it replaced.
 */
#include "audio/WaveErrorBox.h"

#include <gtest/gtest.h>

#include "audio/AudioStrings.h"
#include "audio/WaveFile.h"
#include "audio/WaveOutput.h"
#include "platform/audio/WaveOutDevice.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {
TEST(WaveErrorBox, OneBoxAtATime) {
  int shown = 0;
  MessageSink previous = SetMessageSink([&](WindowHandle, const std::string& text, const std::string& caption, unsigned) {
    ++shown;
    EXPECT_EQ(caption, "Error");
    // This nested call must be dropped. If it were shown, the sink would run again with the other
    // text, and the count and text checks would fail.
    WaveErrorBox("second, while the first shows");  // the box's own event loop may get here
    EXPECT_EQ(text, "first");
    return IDOK;
  });
  WaveErrorBox("first");
  EXPECT_EQ(shown, 1);
  WaveErrorBox("first");
  EXPECT_EQ(shown, 2);  // the guard is released afterwards
  SetMessageSink(previous);
}

TEST(WaveErrorBox, WaveOutErrorTexts) {
  const std::string busy = WaveOutErrorText(4);
  // The parts are separated by a blank line made of two carriage returns, and the code comes last
  // in parentheses.
  EXPECT_EQ(busy, LoadStringById(kStrDeviceAllocated1) + "\r\r" + LoadStringById(kStrDeviceAllocated2) + "\r\r" +
                      LoadStringById(kStrDeviceAllocated3) + "\r\r(" + LoadStringById(kStrErrorCode) + " 4)");
  for (uint16_t id : {kStrDeviceAllocated1, kStrDeviceAllocated2, kStrDeviceAllocated3, kStrWaveThreadCallback1,
                      kStrWaveThreadCallback2})
    EXPECT_FALSE(std::string(LoadStringBuffer(id)).empty()) << id;  // no empty boxes
  EXPECT_NE(WaveOutErrorText(32).find("(Error Code: 32)"), std::string::npos);
  EXPECT_LE(Utf8Length(WaveOutErrorText(32)), 399u);
  RecordingMessageSink sink;
  ShowWaveOutError(4);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].caption, "Couldn't open the wave device");
  EXPECT_EQ(sink.boxes()[0].text, busy);
}

TEST(WaveFormatHeaders, PcmAndExtensibleFromTheCurrentFormat) {
  const TWaveFormat saved = WaveFormat;
  WaveFormat.channels = 2;
  WaveFormat.rate = 96000;
  WaveFormat.outputBits = 24;
  TWaveFormatHeader pcm = BuildPcmWaveHeader(), ext = BuildExtensibleWaveHeader();
  EXPECT_EQ(pcm.formatTag, 1);
  // 2 channels of 3 bytes make a block of 6, and 96000 x 6 = 576000 bytes per second.
  EXPECT_EQ(pcm.blockAlign, 6);
  EXPECT_EQ(pcm.avgBytesPerSec, 576000u);
  EXPECT_EQ(pcm.extraSize, 0);
  EXPECT_EQ(ext.formatTag, 0xFFFE);
  EXPECT_EQ(ext.extraSize, 22);
  EXPECT_EQ(ext.validBitsPerSample, 24);
  EXPECT_EQ(ext.subFormat[0], 0x01);
  EXPECT_EQ(ext.subFormat[15], 0x71);
  EXPECT_TRUE(UseExtensibleHeader());
  ExtensibleForHighBits = false;
  EXPECT_FALSE(UseExtensibleHeader());
  // The switch is global, so it is turned on again before the remaining checks and tests.
  ExtensibleForHighBits = true;
  EXPECT_EQ(QueryWaveFormat(pcm), kWaveOutOk);
  EXPECT_EQ(QueryWaveFormat(ext), kWaveOutOk);
  ext.subFormat[0] = 3;  // float sub-format
  EXPECT_EQ(QueryWaveFormat(ext), kWaveOutBadFormat);
  // The format was accepted with two channels, so the refusal below comes from the channel count
  // alone.
  WaveFormat.channels = 4;
  EXPECT_EQ(QueryWaveFormat(BuildPcmWaveHeader()), kWaveOutBadFormat);
  WaveFormat = saved;
}
}  // namespace
