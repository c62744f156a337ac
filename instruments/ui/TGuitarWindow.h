// The guitar fretboard window: six strings of 25 fret columns, the fret-
// number row under them, lit, flashing and scale-marked positions from the
// model (instruments/GuitarModel), and a position picked by clicking the
// row. Other parts talk to it by the WM_GUITAR_* messages (SendMessage).
//
// ShowNote and the messages change state and repaint only the rectangles
// that changed; everything is drawn in paintEvent.
#pragma once
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>

#include "instruments/GuitarModel.h"
#include "platform/ui/Messages.h"

class QLabel;

inline constexpr uint32_t WM_GUITAR_CLEAR = 0x400;
inline constexpr uint32_t WM_GUITAR_SET_POSITION = 0x401;
inline constexpr uint32_t WM_GUITAR_SETTINGS = 0x402;
inline constexpr uint32_t WM_GUITAR_TUNING = 0x403;
inline constexpr uint32_t WM_GUITAR_COLOUR = 0x404;
inline constexpr uint32_t WM_GUITAR_FLASH = 0x405;
inline constexpr uint32_t WM_GUITAR_RELAYOUT = 0x406;
// Steps through the current track (wParam the track) while stopped.
inline constexpr uint32_t WM_GUITAR_STEP_FORWARD = 0x721;
inline constexpr uint32_t WM_GUITAR_STEP_BACK = 0x722;
inline constexpr uint32_t WM_GUITAR_CHORD_FORWARD = 0x723;
inline constexpr uint32_t WM_GUITAR_CHORD_BACK = 0x724;

// What the window needs of the program; every member may be left empty.
struct GuitarWindowHost {
  std::function<bool()> enginePlaying;
  // The current track's notes for the automatic octave.
  std::function<TrackNotes()> trackNotes;
  // The audio pitch in semitones (the key moves with it).
  std::function<int()> pitchSemitones;
  // The notation redraws its tablature after a position change.
  std::function<void()> positionChanged;
  // The guitar options were changed with OK (the settings file is written).
  std::function<void()> settingsChanged;
  // The track the fretboard shows (the keys step through it).
  std::function<int()> currentTrack;
  // One of the WM_GUITAR_STEP_* / WM_GUITAR_CHORD_* steps through a track:
  // the track's events are sent and the notes light through the pump.
  std::function<void(uint32_t step, int track)> step;
};

class TGuitarWindow : public QWidget, public MessageTarget {
  Q_OBJECT
public:
  explicit TGuitarWindow(QWidget* parent = nullptr);
  ~TGuitarWindow() override;

  void SetHost(GuitarWindowHost host) { host_ = std::move(host); }
  GuitarModel& Model() { return model_; }
  const FretboardLayout& Layout() const { return layout_; }

  // A note of the current track (channel 1..16).
  void ShowNote(int channel, int note, int velocity);
  // The handler of WM_GUITAR_CLEAR.
  void ClearLitPositions();
  // Takes the settings into the model (tuning, options, key) and lays out.
  void ReloadSettings();
  // From the size the main window gives: the board's size values, then the layout.
  void SaveFretboardSize(int width, int height);
  void RelayoutFretboard();
  // Picks a fret-number cell (-1 "All", 0..24) as a click does.
  void PickPosition(int cell);

  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QObject* MessageObject() override { return this; }

  QSize sizeHint() const override { return {layout_.controlWidth, layout_.controlHeight}; }
  // Shows the options dialog modally; true when OK was pressed.
  bool OpenSettings();

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Right and Left step one note, with Ctrl one chord.
  void keyPressEvent(QKeyEvent* e) override;

private:
  void Repaint(const PositionChanges& changes);
  void Repaint(FretPos p);
  void RepaintCell(int cell);
  void SetPosition(int oldCell, int newCell);
  void FillScaleMarks(bool setPosition);
  void SetTuningCaptions();
  bool InlaysShown() const;
  QColor BoardColour() const;
  TrackNotes Notes() const;
  void PaintBackground();
  void ChooseNameFonts();

  GuitarWindowHost host_;
  GuitarModel model_;
  FretboardLayout layout_;
  int heightValue_ = 85, widthValue_ = 550;
  std::array<QLabel*, kGuitarStrings + 1> panels_{};
  std::array<QFont, kGuitarFrets> nameFonts_;
  QPixmap background_;
  int backgroundFret_ = -2;
  std::pair<bool, bool> backgroundLook_{false, false};
};
