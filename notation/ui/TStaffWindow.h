// The notation window: the shown track spelled on a treble and a bass staff,
// following playback page by page with the next line drawn ahead, a play
// cursor in the band under the tool strip, zoom, scrolling, keys, the mouse
// (the pitch under it, moving the play position, drag cursors) and printing
// page by page through QPrinter.
//
// Painting happens only in paintEvent: every line is drawn into a backing
// image (the screen's, or the next line's left part when drawing ahead) and
// paintEvent copies the part Qt asks for; the cursor moves by update() of
// the two thin strips it leaves and enters.
//
// Everything the window needs of the program comes in through THooks
// (playing state, play position, moving it, messages to the main window), so
// it runs on its own in tests. Window thread only.
#pragma once
#include <QCursor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/StaffLine.h"
#include "notation/ui/StaffWinObj2.h"
#include "platform/ui/Messages.h"
#include "shared/ui/TMSGCANCEL.h"

class QPrinter;
class TPvPrinter;
class QLabel;
class QCheckBox;
class QPushButton;
class QScrollBar;
class QTimer;

// Tags of the tool strip's controls (unique; the zoom buttons take 117 and
// 118 because 114 and 115 belong to the step buttons).
enum TStaffTool : int {
  kToolOptions = 101, kToolMode = 106, kToolPrint = 107, kToolClean = 111, kToolStepBack = 113,
  kToolPreview = 108, kToolStepForward = 114, kToolChordBack = 115, kToolChordForward = 116, kToolZoomOut = 117, kToolZoomIn = 118,
};

class TStaffWindow : public QWidget, public MessageTarget {
  Q_OBJECT
public:
  struct THooks {
    std::function<bool()> playing;
    std::function<int32_t()> position;                // the heard play position
    std::function<void(int32_t tick)> moveTo;          // moves the play position (then WM_POSITION_CHANGED)
    std::function<void(uint32_t msg, uintptr_t wParam)> toMain;  // WM_STEP_*, WM_CHORD_*, WM_NOTIFY_VIEWS
    std::function<void(QKeyEvent*)> passKey;           // every key goes on to the main window
    std::function<std::string()> songPath;             // the shown song's file ("" none): picture names
    // The shown song's title as the content set names it (UTF-8; "" none):
    // the print's title, before the MIDI file's own track name.
    std::function<std::string()> songTitle;
    std::function<void()> settingsChanged;             // after an options dialog's OK: save the settings
    // Lets the user choose the printer for a print (given the session's
    // printer); false cancels. Default: the system's print dialog.
    std::function<bool(QPrinter&)> choosePrinter;
    // Where the fretboard puts a note (its tuning, string channels and
    // position filter): the tablature's numbers. Empty or false: the
    // settings' tuning, each note on its lowest-fret string.
    TTabPositions tabPositions;
    // The shown song's bar-number display offset (added to every bar number
    // on screen and on paper); empty: 0.
    std::function<int()> barNumberOffset;
  };

  explicit TStaffWindow(QWidget* parent = nullptr);
  ~TStaffWindow() override;

  void SetHooks(THooks hooks) { hooks_ = std::move(hooks); }
  // Where scrubbing and dragged notes sound (borrowed; nullptr: silent).
  void SetNoteOutput(INoteOutput* output) { host_.output = output; }
  bool Scrubbing() const { return scrubbing_; }
  // Fonts and the first layout; false (its message shown) without the music font.
  bool SetUp();
  bool IsSetUp() const { return setUp_; }

  // ---- messages ----
  // Re-reads the shown track and the song's maps, lays out and repaints.
  void Refresh();
  void SetShownTrack(int track);
  int ShownTrack() const { return shownTrack_; }
  // A song note of `track` turned on or off during playback (highlight).
  void StaffNote(int track, bool noteOff, EventHandle event);
  void ClearNotes();
  // A position update: cursor, page turns, drawing ahead.
  void FollowPlayback(int32_t heardTick, bool playing);
  void Zoom(bool zoomIn);
  // Standard notation, or staff-roll mode (the tool strip's mode button).
  bool StandardNotation() const { return standardNotation_; }
  void SetStandardNotation(bool on);
  // The screen starts at this quarter (0-based), as the scroll bar sets it.
  void SetHorzPosition(int quarters);
  // Shows why the shown track cannot be printed now (while playing: 468; a
  // track without notes: 469) and returns true; false when it can be. Asked
  // before any print dialog opens.
  bool RefusesPrint() const;
  // Prints the shown track on `printer` (a PDF printer in tests). False with
  // the message shown when nothing is printed: while playing (468), an empty
  // track (469), a first bar after the last.
  struct TPrintOptions {
    std::string title;      // empty: the song's title, else "Untitled"
    std::string composer, style;
    std::string copyright;  // empty: the song's copyright
    int barsPerLine = 2;    // 1..16
    int stavesPerPage = 10;  // staves, not systems: a two-staff system counts two
    double marginLeft = 0.25, marginRight = 0.25;  // inches
    bool treble = true, bass = true;  // the staves printed
    int clefSplit = -1;               // -1: the notation options' split
    int barNumberOffset = 0;          // -1000..0, with the song's own
    bool barNumbers = true, chordSymbols = true, notes = true;
    bool clefEveryLine = false, keyEveryLine = false;
    // Two or more: these tracks print together, each with the staves the
    // options record keeps for it (its tablature too); else the shown track,
    // with the tablature when the window shows it.
    std::vector<int> tracks;
  };
  bool PrintNotation(QPrinter& printer, const TPrintOptions& options);
  bool PrintNotation(QPrinter& printer) { return PrintNotation(printer, printOptions_); }
  int PrintedPages() const { return printedPages_; }
  // The print job drawn into the preview printer at the preview's page size
  // and shown in the preview window (modal). Print there prints the same job
  // again through choosePrinter. False with the message shown when nothing
  // could be drawn (as PrintNotation).
  bool PrintToPreview(const TPrintOptions& options);
  bool PrintToPreview() { return PrintToPreview(printOptions_); }
  // The preview printer of the shown preview (nullptr when none is shown).
  TPvPrinter* PreviewPrinter() const { return preview_.get(); }
  // The tool strip's commands: the options dialog ("Opt."), and the print
  // options dialog ("Print") that prints or previews.
  void OptionsClick();
  void PrintClick() { PrintWithOptions(); }
  // The print options dialog, then the print on the printer the system
  // dialog chooses, or the preview. True when the job was printed on the
  // printer; the dialog's Cancel, a refusal or a failed job give false.
  bool PrintWithOptions();
  // The notation options changed (the dialog's OK, or the main window's
  // notice): fonts and pens made again from them, the line laid out again.
  void OptionsApplied();
  // The options of the next print and preview (the print options dialog's).
  TPrintOptions& PrintOptions() { return printOptions_; }
  // The page painter's job for the shown track under these options and the
  // song's print range.
  TNotationPageJob PageJob(const TPrintOptions& options) const;

  // ---- facts for tests and the benchmark ----
  // The request the screen's line is drawn with.
  TLineRequest ScreenRequest() const { return RequestFor(follow_.Line); }
  const TLineState& Line() const { return follow_.Line; }
  const TLineGeometry& Geometry() const { return geometry_; }
  const QImage& Backing() const { return backing_; }
  int CursorX() const { return follow_.Line.CursorX; }
  QRect CursorStrip(int x) const;
  int FullRenders() const { return fullRenders_; }
  QRect LastUpdateRect() const { return lastUpdate_; }
  // The fonts the screen is drawn with, and what print and preview start from.
  const TFontRequest& FontRequest() const { return host_.fonts; }
  // The lines' vertical scroll in pixels (0 when they fit the window).
  int VertPosition() const;
  int VertRange() const;
  void ScrollVertTo(int y);
  // The pitch under a window y (no pitch: -1) and its name.
  int PitchUnderY(int y, std::string* name = nullptr) const;
  StaffWinObj2& Layer() { return *obj2_; }
  QWidget* Tool(int tag) const;
  static QCursor DragCursor();
  static QCursor NoDropCursor();
  static QCursor ScrubCursor();

  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QObject* MessageObject() override { return this; }

protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

private:
  // The placement kept in the settings: the shown track, and for a window
  // of its own (not one laid out inside the main window) its rectangle and
  // state. Restored at the set-up, kept up to date from then on.
  void RestorePlacement();
  void SavePlacement();
  void BuildToolStrip();
  void ApplyFonts();
  void LoadTrack();
  void Relayout(int32_t tick);
  // The note area of a line starting at the tick: right of its own key
  // signature's room (a line in C keeps none of a wider key's elsewhere).
  void SetLineGeometry(int32_t firstTick);
  // Draws a whole line into the backing image (from x on; x 0 = everything).
  void RenderLine(const TLineState& line, int fromX, int toX);
  TLineRequest RequestFor(const TLineState& line) const;
  void UpdateStrip(int oldX, int newX);
  bool Playing() const { return hooks_.playing && hooks_.playing(); }
  void Send(uint32_t msg, uintptr_t wParam = 0);
  int StaffOffsetY() const;
  int SongBarOffset() const;
  // Shows the vertical scroll bar when the line reaches below the window.
  void UpdateVertRange();
  int ScrollBarWidth() const;
  int LyricRoom() const;
  // The print's title unless the user typed one: the content's, else the MIDI file's.
  std::string DefaultPrintTitle() const;

  // Draws the preview job again into preview_ at the preview's page size.
  bool RenderPreview();
  bool PrintWithChooser(const TPrintOptions& options);
  bool ShownTrackHasNotes() const;
  // The last bar that holds the shown track's events (1 for an empty track).
  int32_t ShownTrackLastBar() const;
  // The print options' "Setup Printer...": the page settings the next print uses.
  void SetupPrinter(QWidget* owner);

  THooks hooks_;
  TPrintOptions printOptions_;
  bool trackHasLyrics_ = false;
  std::unique_ptr<TPvPrinter> preview_;
  TStaffHost host_;
  std::unique_ptr<StaffWinObj2> obj2_;
  TTrackView track_;
  TBarMap bars_;
  TStaffGatherer gatherer_;
  std::unique_ptr<TStaffLine> line_;
  TFollowModel follow_;
  TLineGeometry geometry_;
  QImage backing_;
  PrintCancelBox cancelBox_;
  bool cancelled_ = false;
  int shownTrack_ = 1;
  int chosenTrack_ = 1;  // the track asked for; shownTrack_ is it, or the first with notes when it has none
  bool setUp_ = false;
  bool placing_ = false;  // restoring the placement: nothing to save
  int fullRenders_ = 0;
  int printedPages_ = 0;
  QRect lastUpdate_;
  bool pressPending_ = false;
  bool dragging_ = false;
  QPoint pressPoint_;
  QLabel* pitchPanel_ = nullptr;
  QCheckBox* clean_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QPushButton* focusKeeper_ = nullptr;
  bool inScroll_ = false;
  bool standardNotation_ = true;
  // A press on empty note area scrubs while the button is held; a press on
  // a head drags that note, which sounds at each new pitch.
  bool scrubbing_ = false;
  // Past the line's edge the line moves on a bar at a time while the mouse
  // stays there (ScrubStep, again on scrubTimer_).
  int scrubX_ = 0;
  QTimer* scrubTimer_ = nullptr;
  void ScrubStep(bool scroll);
  // The quarters of the line that ends where the screen's starts (the
  // screen's own when there is none).
  int PreviousLineQuarters() const;
  int dragCell_ = -1;
  int dragPitch_ = -1;
  int32_t TickAtX(int x) const;
};
