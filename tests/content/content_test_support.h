// Shared set-up of the content tests: every content global back to its start
// value, a scratch content folder and the messages shown.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "content/ContentDefinition.h"
#include "content/RecordText.h"
#include "content/SongLibrary.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/Transport.h"
#include "tests/shared/settings_test_support.h"

namespace content_test {

using settings_test::ReadAll;
using settings_test::TempFolder;
using settings_test::WriteAll;

inline void ResetContentState() {
  ResetStringTableState();
  ResetLanguageState();
  ResetUserSettings();
  SetBinarySettingsDefaults();
  ResetTransportState();
  ResetContentDefinition();
  ResetSongLibraryState();
  ResetRecordTextState();
}

class ContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetContentState();
    ContentFolders.Program = program.Folder();
    ContentFolders.Data = data.Folder();
    ContentFolders.Settings = program.Folder();
    ContentFolders.Cache = data.Folder();
  }
  void TearDown() override { ResetContentState(); }
  // Texts of the boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const RecordedBox& b : boxes.boxes()) out.push_back(b.text);
    return out;
  }
  TempFolder program;
  TempFolder data;
  RecordingMessageSink boxes;
};

}  // namespace content_test
