// The disc wait's windows: the print-cancel box with "Waiting to detect
// CD..." and a pumping wait between probes. The main window installs one with
// SetDiscPromptUi and gives it the optical volumes (from /proc/mounts) and
// how to stop a playing song.
//
// Window thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "content/SongLibrary.h"
#include "shared/ui/TMSGCANCEL.h"

class DiscPromptWindows : public DiscPromptUi {
public:
  std::function<std::vector<std::string>()> volumes;  // mount paths now mounted
  std::function<void()> stopMedia;                     // stops a song playing audio or video
  int stepMs = 100;                                    // pumping wait between probes

  void StopPlayingMedia() override;
  std::vector<std::string> OpticalVolumes() override;
  void ShowWaitBox(const std::string& caption, const std::string& text) override;
  // Pumps for stepMs; false when the box was answered or closed.
  bool WaitStep() override;
  void HideWaitBox() override;
  // The box while the wait runs (for tests), else nullptr.
  TMSGCANCEL* Box() const { return box_.Box(); }

private:
  PrintCancelBox box_;
};
