// Audition through the engine: the notes under the scrub cursor reach the
// engine's output port (the recording port here) on their own channels.
#include <gtest/gtest.h>

#include "notation/ui/StaffWinObj2.h"
#include "tests/song/TransportTestSupport.h"

class AuditionThroughTheEngine : public TransportTest {};

TEST_F(AuditionThroughTheEngine, NotesGoOutOnTheirChannelsAndStop) {
  OpenRecordingPort();
  InsertEvent(1, 0x92, 62, 77, 0, 480, false);
  InsertEvent(1, 0x95, 69, 66, 0, 960, false);
  EngineNoteOutput output;
  TStaffHost host;
  host.output = &output;
  host.fonts.ppq = 480;
  StaffWinObj2 win(host);
  win.Audition(100);
  win.Audition(600);
  win.Audition(1000);
  Step(1000);
  std::vector<std::string> sent;
  for (const RecordedMidi& m : rec_->Log())
    if ((m.bytes[0] & 0xF0) == 0x90) sent.push_back(m.Hex());
  EXPECT_EQ(sent, (std::vector<std::string>{"92 3E 4D", "95 45 42", "92 3E 00", "95 45 00"}));
}
