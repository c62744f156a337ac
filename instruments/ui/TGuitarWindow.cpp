/*
 * Shows a guitar fretboard as a widget: it draws the board, lights the notes it is given and lets
 * the user pick a hand position by mouse. The model decides which positions are lit or marked, the
 * layout says where they are, and this class turns each change the model returns into a small
 * repaint. Settings flow into the model's configuration, then into the layout and the scale marks,
 * in that order. Painting uses a cached picture of the board and puts marks and lit notes on top.
 * The host is reached through optional callbacks, each tested before it is called.
 */
#include "instruments/ui/TGuitarWindow.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "instruments/ui/TGUITARSETTINGS.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

namespace {
constexpr uint16_t kStrAll = 885;
QRect Q(const BoardRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
const QColor kBrown(128, 64, 0), kGrey(128, 128, 128), kMagenta(255, 0, 255), kRed(255, 0, 0);
const QColor kLitGreen(0, 255, 0), kLitYellow(255, 255, 0), kFlashBlue(0, 0, 255);
}  // namespace

TGuitarWindow::TGuitarWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("GuitarWindow");
  // Qt then skips erasing the widget, so paintEvent has to cover every pixel. It does so with a
  // background picture of the widget's full size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  QFont row = font();
  row.setPixelSize(9);
  // Strings count from 1, as in the layout arrays. The labels must exist before ReloadSettings,
  // which places them and sets their captions.
  for (int k = 1; k <= kGuitarStrings; ++k) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QString("ZeroFretStatic%1").arg(k));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFont(row);
    panel->setStyleSheet("QLabel { background: black; color: white; }");
    panels_[size_t(k)] = panel;
  }
  model_.IndexFingerFret = 0;
  ReloadSettings();
}

TGuitarWindow::~TGuitarWindow() = default;

TrackNotes TGuitarWindow::Notes() const { return host_.trackNotes ? host_.trackNotes() : TrackNotes{}; }

// The configuration has to be in place before the layout, because the tuning captions are read
// from the model, and the marks are filled last. Without a pitch callback the transposition counts
// as 0.
void TGuitarWindow::ReloadSettings() {
  GuitarLookSettings.blackFretboard = UserSettings.GuitarBlackFretboard != 0;
  GuitarDialogState.midiThru = UserSettings.GuitarMidiThru != 0;
  GuitarLookSettings.useInlays = UserSettings.GuitarUseInlays != 0;
  model_.cfg = GuitarConfigFromSettings(host_.pitchSemitones ? host_.pitchSemitones() : 0);
  model_.ValidateAutoPosition();
  RelayoutFretboard();
  FillScaleMarks(true);
}

void TGuitarWindow::SaveFretboardSize(int width, int height) {
  FretboardSizeValues(width, height, heightValue_, widthValue_);
  RelayoutFretboard();
}

void TGuitarWindow::RelayoutFretboard() {
  layout_ = LayoutFretboard(heightValue_, widthValue_);
  // The layout may settle on other size values than those asked for, so they are taken back for
  // the next call.
  heightValue_ = layout_.heightValue;
  widthValue_ = layout_.widthValue;
  setFixedSize(layout_.controlWidth, layout_.controlHeight);
  ChooseNameFonts();
  // A null pixmap never matches the widget's size, so the next paint redraws the board even when
  // the new layout has the same outer size as the old one.
  background_ = QPixmap();
  for (int k = 1; k <= kGuitarStrings; ++k) panels_[size_t(k)]->setGeometry(Q(layout_.panel[size_t(k)]));
  SetTuningCaptions();
  update();
}

void TGuitarWindow::SetTuningCaptions() {
  for (int k = 1; k <= kGuitarStrings; ++k) {
    std::string name = model_.PitchNameOfNote(model_.Open(k));
    // A text of the form "E 4" is cut to "E", while one such as "F#4" has no blank in second place
    // and stays whole.
    if (name.size() > 1 && name[1] == ' ') name.resize(1);
    panels_[size_t(k)]->setText(QString::fromStdString(name.substr(0, 4)));
  }
}

bool TGuitarWindow::InlaysShown() const {
  return GuitarLookSettings.useInlays && !model_.AeolianShowable() && !model_.PhrygianShowable();
}

QColor TGuitarWindow::BoardColour() const { return GuitarLookSettings.blackFretboard ? QColor(Qt::black) : kBrown; }

void TGuitarWindow::FillScaleMarks(bool setPosition) {
  const int before = model_.IndexFingerFret, shift = model_.OctaveShift;
  // The notes lit now, at the pitch they sound (the marks clear some).
  std::vector<int> kept;
  // Pitches are kept instead of positions, since the same note may belong on another string after
  // a move. An open string of 40 at fret 5 with shift 1 is kept as 40 + 5 + 12 = 57.
  for (FretPos p : model_.LitPositions()) kept.push_back(model_.Open(p.string) + p.fret + 12 * shift);
  for (FretPos p : model_.FillScaleMarks(setPosition, Notes())) Repaint(p);
  // Only a changed position clears the lit notes and shows them again. Both number cells need
  // repainting, as the old one loses its highlight and the new one gains it.
  if (model_.IndexFingerFret != before) {
    for (FretPos p : model_.ClearLitPositions()) Repaint(p);
    RepaintCell(before);
    RepaintCell(model_.IndexFingerFret);
    // An automatic move shows them again under the new position.
    for (int note : kept) ShowNote(0, note, 127);
  }
  update();
  // The notation's tablature follows the marks and the position.
  if (host_.positionChanged) host_.positionChanged();
}

// The model returns the positions that changed, and only those are repainted.
void TGuitarWindow::ShowNote(int channel, int note, int velocity) { Repaint(model_.ShowNote(channel, note, velocity)); }

void TGuitarWindow::ClearLitPositions() {
  for (FretPos p : model_.ClearLitPositions()) Repaint(p);
}

void TGuitarWindow::Repaint(const PositionChanges& changes) {
  for (int i = 0; i < changes.count; ++i) Repaint(changes.item[size_t(i)].pos);
}

void TGuitarWindow::Repaint(FretPos p) {
  // The ellipse and a pixel round it (the border line on strings 1 and 6).
  update(Q(layout_.note[size_t(p.string)][size_t(p.fret)]).adjusted(-1, -1, 2, 2));
}

void TGuitarWindow::RepaintCell(int cell) {
  // Cell -1 is the "all" cell beside the fret numbers. Other values outside the frets are ignored.
  if (cell == -1) update(Q(layout_.allCell));
  else if (cell >= 0 && cell < kGuitarFrets) update(Q(layout_.numberCell[size_t(cell)]));
}

void TGuitarWindow::SetPosition(int oldCell, int newCell) {
  // Clears the notes before the position changes, and calls the host last so that it reads the new
  // position. Callers that want the notes back must copy them first, as PickPosition does.
  ClearLitPositions();
  model_.IndexFingerFret = newCell;
  RepaintCell(oldCell);
  RepaintCell(newCell);
  if (host_.positionChanged) host_.positionChanged();
}

void TGuitarWindow::PickPosition(int cell) {
  if (cell < -1 || cell > 24 || cell == model_.IndexFingerFret) return;
  const std::vector<FretPos> kept = model_.LitPositions();
  SetPosition(model_.IndexFingerFret, cell);
  // During playback the old notes are not shown again; otherwise each one returns under the new
  // position.
  if (host_.enginePlaying && host_.enginePlaying()) return;
  // The kept notes again under the new position, at the pitch they sound.
  for (FretPos p : kept) ShowNote(0, model_.Open(p.string) + p.fret + 12 * model_.OctaveShift, 127);
}

bool TGuitarWindow::OpenSettings() {
  TGUITARSETTINGS dialog(*this);
  return dialog.exec() == mrOk;
}

intptr_t TGuitarWindow::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_GUITAR_CLEAR:
      ClearLitPositions();
      return 0;
    case WM_GUITAR_SET_POSITION: {
      // The value 127 stands for the "all" cell. Unlike a mouse click, this message does not bring
      // the lit notes back.
      int cell = int(lParam == 127 ? -1 : lParam);
      if (cell < -1 || cell > 24 || cell == model_.IndexFingerFret) return 0;
      SetPosition(model_.IndexFingerFret, cell);
      return 0;
    }
    case WM_GUITAR_SETTINGS:
      // The dialog has already stored its values by now, so the relayout can read them from the
      // settings. Cancel skips all three steps.
      if (OpenSettings()) {
        HandleMessage(WM_GUITAR_RELAYOUT, 1, 0);
        HandleMessage(WM_GUITAR_TUNING, 0, 0);
        if (host_.settingsChanged) host_.settingsChanged();
      }
      return 0;
    case WM_GUITAR_TUNING:
      SetTuningCaptions();
      return 0;
    case WM_GUITAR_COLOUR:
      update();
      return 0;
    case WM_GUITAR_FLASH:
      Repaint(model_.Flash(int(wParam)));
      return 0;
    case WM_GUITAR_RELAYOUT: {
      const int octave = model_.OctaveShift, position = model_.IndexFingerFret;
      model_.cfg = GuitarConfigFromSettings(host_.pitchSemitones ? host_.pitchSemitones() : 0);
      model_.OctaveShift = octave;
      model_.IndexFingerFret = position;
      model_.ValidateAutoPosition();
      // With wParam 1 the size, fonts and captions are worked out again, and any other value only
      // repaints. The scale marks are refilled either way, since the configuration was just
      // replaced.
      if (wParam == 1) RelayoutFretboard();
      else update();
      FillScaleMarks(true);
      return 0;
    }
    case WM_GUITAR_STEP_FORWARD:
    case WM_GUITAR_STEP_BACK:
    case WM_GUITAR_CHORD_FORWARD:
    case WM_GUITAR_CHORD_BACK:
      // The message number itself tells the host the direction and whether to step by note or by
      // chord. A missing enginePlaying callback counts as not playing.
      if (host_.step && !(host_.enginePlaying && host_.enginePlaying())) host_.step(msg, int(wParam));
      return 0;
    default:
      return 0;
  }
}

void TGuitarWindow::keyPressEvent(QKeyEvent* e) {
  const bool chord = e->modifiers() & Qt::ControlModifier;
  uint32_t msg = 0;
  if (e->key() == Qt::Key_Right) msg = chord ? WM_GUITAR_CHORD_FORWARD : WM_GUITAR_STEP_FORWARD;
  else if (e->key() == Qt::Key_Left) msg = chord ? WM_GUITAR_CHORD_BACK : WM_GUITAR_STEP_BACK;
  // A key that is not handled here goes to QWidget, which ignores it so that it travels on to the
  // parent. The same happens to the arrows when no track callback is set.
  if (msg == 0 || !host_.currentTrack) {
    QWidget::keyPressEvent(e);  // the main window's keys
    return;
  }
  // A negative track becomes 0 before the cast, which would otherwise turn it into a huge unsigned
  // number.
  HandleMessage(msg, uintptr_t(std::max(0, host_.currentTrack())), 0);
}

void TGuitarWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const int cell = layout_.CellAt(int(e->position().x()), int(e->position().y()));
    // The test lets -1 through because it is the "all" cell; lower values mean that no cell was
    // hit.
    if (cell >= -1) PickPosition(cell);
  }
  QWidget::mousePressEvent(e);
}

void TGuitarWindow::PaintBackground() {
  // The board without its positions: redrawn only when the layout, the
  // colour, the inlays or the selected position change.
  const FretboardLayout& g = layout_;
  background_ = QPixmap(size());
  background_.fill(Qt::black);
  QPainter p(&background_);
  const int x0 = g.fretX[0], x24 = g.fretX[24];
  p.fillRect(QRect(x0, g.top, x24 - x0, g.bottom - g.top), BoardColour());
  if (InlaysShown())
    for (const BoardRect& r : g.inlay) p.fillRect(Q(r), kGrey);
  p.setPen(Qt::white);
  for (int s = 1; s <= kGuitarStrings; ++s) p.drawLine(x0, g.stringY[size_t(s)], x24, g.stringY[size_t(s)]);
  for (int i = 0; i < kGuitarFrets; ++i) p.drawLine(g.fretX[size_t(i)], g.top, g.fretX[size_t(i)], g.bottom);
  p.setPen(kGrey);
  p.drawLine(x0, g.top, x24 + 1, g.top);
  p.drawLine(x0, g.bottom, x24 + 1, g.bottom);
  // The fret-number row: the selected cell white with black text.
  QFont row = font();
  row.setPixelSize(10);
  p.setFont(row);
  auto cell = [&](const BoardRect& r, int index, const QString& label) {
    // Works for the "all" cell too, because its index -1 is the same value the model uses for that
    // position.
    const bool selected = index == model_.IndexFingerFret;
    p.fillRect(Q(r), selected ? Qt::white : Qt::black);
    p.setPen(selected ? Qt::black : Qt::white);
    p.drawText(Q(r), Qt::AlignCenter, label);
  };
  cell(g.allCell, -1, QString::fromStdString(LoadStringById(kStrAll)));
  for (int i = 0; i < kGuitarFrets; ++i) cell(g.numberCell[size_t(i)], i, QString::fromStdString(FretLabel(i)));
  // Records what this picture was drawn for. paintEvent compares these values with the current
  // ones, so anything new that affects the background must be recorded here and compared there.
  backgroundFret_ = model_.IndexFingerFret;
  backgroundLook_ = {GuitarLookSettings.blackFretboard, InlaysShown()};
}

void TGuitarWindow::ChooseNameFonts() {
  // Size S, smaller while "G#" is wider than the column.
  for (int column = 0; column < kGuitarFrets; ++column) {
    QFont f("Liberation Sans");
    const int width = layout_.note[1][size_t(column)].Width();
    // Stops at the first size that fits, and keeps the smallest if none does. A font size of 12
    // tries 12, 9, 8 and 6 pixels, and no size goes below 6.
    for (int percent : {100, 80, 70, 50}) {
      f.setPixelSize(std::max(6, layout_.fontSize * percent / 100));
      if (QFontMetrics(f).horizontalAdvance("G#") <= width) break;
    }
    nameFonts_[size_t(column)] = f;
  }
}

void TGuitarWindow::paintEvent(QPaintEvent* e) {
  // Uses InlaysShown rather than the plain setting, because the inlays also disappear when the
  // model can show the Aeolian or Phrygian position.
  const std::pair<bool, bool> look{GuitarLookSettings.blackFretboard, InlaysShown()};
  if (background_.size() != size() || backgroundFret_ != model_.IndexFingerFret || backgroundLook_ != look)
    PaintBackground();
  QPainter p(this);
  const QRegion& region = e->region();
  for (const QRect& r : region) p.drawPixmap(r, background_, r);
  p.setClipRegion(region);
  const FretboardLayout& g = layout_;
  const QColor board = BoardColour();
  auto writeName = [&](const QRect& r, int s, int f, const QColor& colour) {
    p.setFont(nameFonts_[size_t(f)]);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(model_.SpelledName(model_.Open(s) + f)));
  };
  for (int s = 1; s <= kGuitarStrings; ++s)
    for (int f = 0; f < kGuitarFrets; ++f) {
      const QRect r = Q(g.note[size_t(s)][size_t(f)]);
      const bool lit = model_.Lit(s, f);
      // A lit note hides its scale mark, so the mark is not even asked for.
      const int mark = lit ? 0 : model_.Mark(s, f);
      if ((!lit && mark == 0) || !region.intersects(r)) continue;
      if (lit) {
        // Flashing wins over being outside the scale, which wins over plain green. The name is
        // then white on blue, or blue on the lighter colours.
        const QColor fill = model_.Flashing(s, f) ? kFlashBlue : model_.IsOutsideScale(s, f) ? kLitYellow : kLitGreen;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        writeName(r, s, f, model_.Flashing(s, f) ? Qt::white : kFlashBlue);
      } else {
        const bool root = model_.IsRoot(s, f);
        // The root's red wins over the mark's own kind; of the others, mark 1 is magenta and the
        // rest grey.
        p.setPen(QPen(root ? kRed : mark == 1 ? kMagenta : kGrey, 1));
        p.setBrush(board);
        // A one-pixel outline reaches one pixel beyond its rectangle, so the rectangle is made
        // smaller by one to stay within the note's area.
        p.drawEllipse(r.adjusted(0, 0, -1, -1));
        if (model_.cfg.scaleMarkLines) {
          p.setPen(Qt::white);
          // The filled ellipse has covered the string, so that piece of it is drawn again.
          p.drawLine(r.left(), g.stringY[size_t(s)], r.right(), g.stringY[size_t(s)]);
        }
        const int mode = model_.cfg.noteNamesMode;
        // Mode 1 names roots only, mode 2 the marks of kind 1, and mode 3 every mark. A root whose
        // mark is 2 therefore gets no name in mode 2.
        if ((mode == 1 && root) || (mode == 2 && mark == 1) || mode == 3) writeName(r, s, f, Qt::white);
      }
    }
}
