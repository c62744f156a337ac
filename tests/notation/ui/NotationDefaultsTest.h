// A fixture for tests of the notation window and its dialogs: an empty song,
// the default options at 100 %, eight quarters a screen line, two bars a
// printed line, and every message box answered OK.
#pragma once
#include <gtest/gtest.h>

#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "tests/song/SongTestSupport.h"

class NotationDefaultsTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    EnsureSongMaps();
    ResetUserSettings();
    Options = TOptions{};
    Options.ScreenFontPercent = 100;
    Options.FontSizePercent = {100, 100, 100, 100};
    UserSettings.QuarterNotesPerScreen = 8;
    UserSettings.OptionsBarsPerLine = 2;
    previous = SetMessageSink([](WindowHandle, const std::string&, const std::string&, unsigned) { return IDOK; });
  }
  void TearDown() override {
    SetMessageSink(previous);
    SongModelTest::TearDown();
  }
  MessageSink previous;
};
