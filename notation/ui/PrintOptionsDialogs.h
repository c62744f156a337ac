// The print options, margins and preview options dialogs.
//
// Each dialog edits a settings record the caller owns. The checks read every
// entry into a copy first: the record changes only once every check passed,
// so a refused entry (and Cancel) leaves it as it was.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shared/ui/TXQForm.h"

class QPushButton;

// The print job's settings (kept for the program run, not saved).
struct TPrintDialogSettings {
  int PrintFromBar = 1;
  int PrintThruBar = 1000;
  int PrintBarsPerLine = 2;
  int PrintStavesPerPage = 10;
  int PrintBarNumberOffset = 0;
  int PrintFontPercent = 100;  // options record
  int ClefSplit = 60;
  bool ShowTrebleStaff = true;
  bool ShowBassStaff = true;
  bool PrintClefEveryLine = false;
  bool PrintKeyEveryLine = false;
  bool PrintBarNumbers = true;
  bool FirstBarIsLeadIn = false;
  bool PrintChordSymbols = true;
  bool PrintNotes = true;
  std::string SongTitle, PrintComposer, PrintStyle, PrintCopyright;
  double PrintMarginLeft = 0.25, PrintMarginRight = 0.25;
  bool PrintToPreview = true;
  bool TitleEdited = false;
  bool ShowTablature = false;  // the notation window's mode; read only here
  // Two to seven tracks printed together (item 122); empty: the shown track.
  std::vector<int> PrintTracks;
};

// "1, 3, 4" into track numbers. False when the text is not empty and is not
// two to seven different tracks 1..48.
bool ParsePrintedTracks(const std::string& text, std::vector<int>& tracks);
std::string PrintedTracksText(const std::vector<int>& tracks);

// The three-line refusal of a single clef in tablature mode.
std::string TablatureNeedsBothClefsText();

class TPrintOptions : public TXQForm {
  Q_OBJECT
public:
  // Result of "Close": settings kept, nothing printed.
  static constexpr int kClosedKeepingSettings = 2;
  TPrintOptions(TPrintDialogSettings& settings, QWidget* owner = nullptr);
  QPushButton* OKPrint = nullptr;  // OK - Print
  // Checks every entry in order; stores all of them and returns true only
  // when every check passed (the first failure shows its message and
  // focuses its control).
  bool ApplySettings();
  void OKPrintClick();
  void OKPrintPreviewClick();
  void CloseClick();
  void MarginsClick();
  // "&Setup Printer...": the printer's own settings, through SetupPrinter.
  static constexpr int kSetupPrinterButton = 7;
  std::function<void(QWidget* owner)> SetupPrinter;
  void SetupPrinterClick();
  void accept() override;

private:
  TPrintDialogSettings& settings_;
};

class TPRINTMARGINS : public TXQForm {
  Q_OBJECT
public:
  TPRINTMARGINS(double& left, double& right, QWidget* owner = nullptr);
  void accept() override;

protected:
  bool CloseQuery() override;

private:
  double& left_;
  double& right_;
};

// The preview's page size and the picture settings.
struct TPreviewOptions {
  int Width = 486, Height = 648;
  int FileType = 0;  // stored type 0..10
  int Resolution = 5;
  int Quality = 75, Smoothing = 0;
};

class TPrintPreviewOpt : public TXQForm {
  Q_OBJECT
public:
  // Items: 101 width, 102 height, 103 quality, 104 smoothing, 105 file type
  // combo, 106 resolution combo.
  TPrintPreviewOpt(TPreviewOptions& options, bool saveOnly, QWidget* owner = nullptr);
  void accept() override;
  // Combo entry index <-> stored type (type 3 is not offered).
  static int TypeFromEntry(int entry) { return entry <= 2 ? entry : entry + 1; }
  static int EntryFromType(int type) { return type <= 2 ? type : type == 3 ? 0 : type - 1; }

private:
  void UpdateResolutionVisibility();
  TPreviewOptions& options_;
  bool saveOnly_;
};
