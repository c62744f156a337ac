// A wave player on a virtual output stream: engine blocks and settings at
// their start values, the song's wave file made by sox, and a loop that
// renders the stream and hands each posted MM_WOM_DONE to WaveOutDone as
// the main window would.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/WaveOutput.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/audio/WaveOutDevice.h"
#include "tests/audio/AudioModelFixture.h"
#include "tests/support/SoxFixtures.h"

class WavePlayerTest : public AudioModelTest {
protected:
  void SetUp() override {
    AudioModelTest::SetUp();
    UseVirtual(true);
    SetWaveOutPoster([this](uintptr_t device, intptr_t id) {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.push_back({device, id});
    });
  }
  void TearDown() override {
    CloseWavePlayback();
    SetWaveOutPoster(nullptr);
    SetWaveAudioOutput(nullptr);
    output_.Close();
    AudioModelTest::TearDown();
  }
  void UseVirtual(bool capture) {
    auto v = std::make_unique<VirtualAudioDevice>(capture);
    virt_ = v.get();
    ASSERT_TRUE(output_.UseDevice(std::move(v)));
    SetWaveAudioOutput(&output_);
  }
  static void ApplyPitchSettingTo(int semitones, int cents) {
    PitchSemitones = int16_t(semitones);
    PitchCents = int16_t(cents);
    ApplyPitchSetting();
  }
  // Makes `name` the song's wave file.
  void UseSong(const std::string& name) {
    SongWaveFileName = dir_.Path(name);
    WaveHeaderStale = true;
  }
  // Renders in steps of `chunk` frames, answering every return, until the
  // last buffer has played or `maxFrames` passed. True when the audio ended.
  bool PlayToEnd(int64_t maxFrames, int chunk = 1024) {
    for (int64_t done = 0; done < maxFrames; done += chunk) {
      virt_->RenderFrames(chunk);
      if (DeliverReturns()) return true;
    }
    return false;
  }
  // Hands the posted returns to WaveOutDone; true on the last buffer.
  bool DeliverReturns() {
    std::vector<std::pair<uintptr_t, intptr_t>> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(posted_);
    }
    for (auto [device, id] : now)
      if (WaveOutDone(device, id) == WaveDoneResult::LastBufferPlayed) {
        ended_ = true;
        endPositionBytes_ = WaveOutPositionBytes();
        endFrames44k_ = CurrentWaveOutDevice() ? CurrentWaveOutDevice()->PositionFrames44k() : 0;
        FinishWaveAfterLastBuffer();
        return true;
      }
    return false;
  }

  SoxFolder dir_;
  AudioOutput output_;
  VirtualAudioDevice* virt_ = nullptr;
  std::mutex mutex_;
  std::vector<std::pair<uintptr_t, intptr_t>> posted_;
  bool ended_ = false;
  int64_t endPositionBytes_ = 0;
  int64_t endFrames44k_ = 0;
};
