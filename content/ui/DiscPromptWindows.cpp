/*
 * Drives the disc wait's cancel box and hands the volume list and media stop to callbacks, either
 * of which may be unset.
 */
#include "content/ui/DiscPromptWindows.h"

#include "platform/ui/Pump.h"

void DiscPromptWindows::StopPlayingMedia() {
  if (stopMedia) stopMedia();
}

std::vector<std::string> DiscPromptWindows::OpticalVolumes() { return volumes ? volumes() : std::vector<std::string>{}; }

void DiscPromptWindows::ShowWaitBox(const std::string& caption, const std::string& text) {
  TMSGCANCEL* box = box_.Create(nullptr);
  box->ShowOK = 0;
  box->setWindowTitle(QString::fromStdString(caption));
  box->SetText(text);
  box->show();
  PumpPaintMessages();  // shown and painted before the first probe
}

bool DiscPromptWindows::WaitStep() {
  // Pumping comes before the check, so a Cancel clicked during this step already ends the wait in
  // this step's result.
  WaitMsPumping(stepMs);
  TMSGCANCEL* box = box_.Box();
  return box && box->isVisible() && !box->ResultPosted;
}

void DiscPromptWindows::HideWaitBox() { box_.Finish(); }
