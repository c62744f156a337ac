// The audio model's tests start from the engine blocks, the song model and
// the wave state at their start values, and free them afterwards.
#pragma once
#include <gtest/gtest.h>

#include "audio/Pitch.h"
#include "audio/SongWave.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "song/SongModel.h"
#include "song/Transport.h"

class AudioModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateEngineBlocks());
    SetEngineBlockStartValues();
    ResetSongModel();
    ResetTransportState();
    SetBinarySettingsDefaults();
    ResetSongWaveState();
  }
  void TearDown() override {
    ResetSongWaveState();
    PitchOctaves = PitchSemitones = 0;
    PitchCents = 0;
    ApplyPitchSetting();
    ResetTransportState();
    ResetSongModel();
    FreeEngineBlocks();
  }
};
