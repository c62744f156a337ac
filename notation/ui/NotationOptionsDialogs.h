// The notation window's options dialogs.
//
// Both read the notation settings and the font part of the options record,
// and on OK check every entry in order; the records change only once every
// check passed. The caller saves the settings text file and redraws the
// window after an OK.
#pragma once
#include <QFont>

#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/ui/TXQForm.h"

// The KF text font switch (not saved; OK always clears it).
extern uint8_t UseKFTextFont;

// The lyric, chord and title font records as the windows' fonts and back.
// Slot 1 lyric, 2 chord, 3 title (FontChoice1..3, Font1..3).
QFont NotationRecordFont(const TOptions& options, int slot);
void StoreNotationRecordFont(TOptions& options, int slot, const QFont& font);

class TStaffOptions : public TXQForm {
  Q_OBJECT
public:
  // meterDenominator: the song's, for the resolution entries' names.
  TStaffOptions(TUserSettings& settings, TOptions& options, int meterDenominator = 4, QWidget* owner = nullptr);
  void accept() override;
  // Whether the "1-4 beats" warning was shown in this run (tests reset it).
  static bool& BeatsWarningShown();

  // Items of the font size edits (not in the form's numbering).
  static constexpr int kScreenFontSize = 140, kLyricSize = 141, kChordSize = 142, kTitleSize = 143;
  static constexpr int kLyricCombo = 144, kChordCombo = 145, kTitleCombo = 146;
  // "Other Options...": the other notation options dialog, modally.
  static constexpr int kOtherOptionsButton = 130;
  void OtherOptionsClick();
  // The other options were stored there (to be saved even after Cancel here).
  bool OtherOptionsStored() const { return otherStored_; }

private:
  bool CheckAndStore();
  TUserSettings& settings_;
  TOptions& options_;
  bool otherStored_ = false;
};

class TOtherStaffOpt : public TXQForm {
  Q_OBJECT
public:
  // firstTempo in beats per minute, ppq: the song's, for the note on 50 ms.
  TOtherStaffOpt(TUserSettings& settings, TOptions& options, int firstTempo = 120, int ppq = 480,
                 QWidget* owner = nullptr);
  void accept() override;
  // The "Use Existing Channel" box (the options record's notation option).
  static constexpr int kUseExistingChannel = 117;

private:
  TUserSettings& settings_;
  TOptions& options_;
};
