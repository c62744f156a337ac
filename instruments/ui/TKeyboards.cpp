/*
 * Draws three piano keyboards in Qt, each keeping its lit keys in a model of its own. A key change
 * goes to the model first; when the model reports something to show, just that rectangle is passed
 * to update(), and paintEvent later lays the lit markers over a ready-made picture of bare keys.
 * The strip and the big keyboard build their picture once per class, while the resizable keyboard
 * holds its own pixmap and rebuilds it in paintEvent once its size, tonic or layout is out of
 * date.
 */
#include "instruments/ui/TKeyboards.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "shared/SettingsBinary.h"
#include "song/MusicalTime.h"

namespace {
QRect R(const KeyRect& k) { return QRect(k.left, k.top, k.Width(), k.Height()); }
// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor C(uint32_t rgb) { return QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

// A marker: the key's own colour to erase, else the colour with a white
// frame on a black key.
void FillMarker(QPainter& p, const KeyRect& r, int key, uint32_t colour) {
  const bool white = IsWhiteKey(key);
  if (colour == 0) {
    p.fillRect(R(r), white ? Qt::white : Qt::black);
    return;
  }
  p.fillRect(R(r), C(colour));
  if (!white) {
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the width and height it is given, so both are
    // cut by one. Otherwise the frame would lie outside the rectangle that SetKey passes to
    // update() and leave traces.
    p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  }
}
}  // namespace

// ---- TPIANO ----

const QImage& TPIANO::Picture() {
  // Eleven octaves of 98 pixels, 38 high: white keys of 14 pixels with black
  // dividing lines, black keys over the top 13 rows at the pitch offsets.
  static const QImage picture = [] {
    QImage img(StripKeyboardModel::kMaxWidth + kStripOctaveWidth, StripKeyboardModel::kMaxHeight,
               QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    for (int octave = 0; octave < 12; ++octave) {
      const int x0 = octave * kStripOctaveWidth;
      // White key w of an octave starts at x0 + w * 14: octave 2, key 3 gives 196 + 42 = 238.
      for (int w = 0; w < 7; ++w) p.drawLine(x0 + w * kStripWhiteWidth, 0, x0 + w * kStripWhiteWidth, img.height());
      for (int pc = 0; pc < 12; ++pc)
        if (!IsWhiteKey(pc)) p.fillRect(x0 + kStripPitchOffsets[size_t(pc)], 0, 12, kStripBlackTop, Qt::black);
    }
    p.drawLine(0, img.height() - 1, img.width(), img.height() - 1);
    return img;
  }();
  return picture;
}

TPIANO::TPIANO(QWidget* parent) : KeyboardView(parent) {
  setObjectName("PianoControl");
  // Qt does not clear the background for this widget, so paintEvent must cover every exposed pixel
  // with the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(model_.Width(), model_.Height());
}

void TPIANO::SetKey(int note, int velocity, uint32_t colour) {
  // An empty result means there is no marker to repaint. Nothing is drawn here; paintEvent reads
  // the new colour from the model.
  if (auto placed = model_.SetKey(note, velocity, colour)) update(R(placed->marker));
}

void TPIANO::ClearKeys() {
  model_.ClearKeys();
  update();
}

void TPIANO::DrawKey(QPainter& p, int note) const {
  auto placed = model_.Placement(note);
  if (!placed) return;
  const uint32_t colour = model_.Colour(note);
  // Zero is tested first so that it still means "erase" for a note out of range; a lit note out of
  // range gets the substitute colour, whatever its own is.
  FillMarker(p, placed->marker, placed->key, colour == 0 ? 0 : placed->outOfRange ? kKeyOutOfRangeColour : colour);
}

void TPIANO::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Source and target share the same coordinates, so the picture stays fixed to the widget's top
  // left corner. This copy is also what removes released keys, since the loop below skips notes of
  // colour 0.
  for (const QRect& r : e->region()) p.drawImage(r.topLeft(), Picture(), r);
  p.setClipRegion(e->region());
  for (int n = 0; n < kNoteCount; ++n)
    if (model_.Colour(n) != 0) DrawKey(p, n);
}

void TPIANO::resizeEvent(QResizeEvent*) {
  // The size limits: the widget takes what the setters allow.
  const int w = model_.SetWidth(width()), h = model_.SetHeight(height());
  // resize() brings another resizeEvent. That ends as soon as the model accepts the size it is
  // given, so the setters must return an allowed size unchanged.
  if (w != width() || h != height()) resize(w, h);
}

void TPIANO::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // Stored before the signal goes out, so a slot that asks MouseKey() already gets this key.
    mouseKey_ = model_.KeyAtPoint(int(e->position().x()), int(e->position().y()));
    emit keyPressed(mouseKey_);
  }
  QWidget::mousePressEvent(e);
}

void TPIANO::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) mouseKey_ = model_.KeyAtPoint(int(e->position().x()), int(e->position().y()));
  QWidget::mouseReleaseEvent(e);
}

// ---- TBIGPIANO ----

const QImage& TBIGPIANO::Picture() {
  static const QImage picture = [] {
    QImage img(kBigWidth, kBigHeight, QImage::Format_RGB32);
    img.fill(QColor(64, 64, 64));
    QPainter p(&img);
    auto draw = [&](bool white) {
      for (int n = kBigLowest; n <= kBigHighest; ++n) {
        if (IsWhiteKey(n) != white) continue;
        const KeyRect k = BigKeyRect(n);
        if (white) {
          p.fillRect(R(k), Qt::white);
          p.setPen(Qt::black);
          p.drawRect(QRect(k.left, k.top, k.Width() - 1, k.Height() - 1));
        } else {
          p.fillRect(R(k), Qt::black);
        }
      }
    };
    // White keys go first because the black ones overlap them; in the other order the white fill
    // would cover the black keys.
    draw(true);
    draw(false);
    return img;
  }();
  return picture;
}

TBIGPIANO::TBIGPIANO(QWidget* parent) : KeyboardView(parent) {
  setObjectName("BIGPIANO");
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(model_.Width(), model_.Height());
}

void TBIGPIANO::SetKey(int note, int velocity, uint32_t colour) {
  if (auto placed = model_.SetKey(note, velocity, colour)) update(R(placed->marker));
}

void TBIGPIANO::ClearKeys() {
  model_.ClearKeys();
  update();
}

void TBIGPIANO::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  for (const QRect& r : e->region()) p.drawImage(r.topLeft(), Picture(), r);
  p.setClipRegion(e->region());
  for (int n = kBigLowest; n <= kBigHighest; ++n)
    if (model_.Colour(n) != 0 && e->region().intersects(R(BigMarkerRect(n))))
      FillMarker(p, BigMarkerRect(n), n, model_.Colour(n));
}

void TBIGPIANO::resizeEvent(QResizeEvent*) {
  const int w = model_.SetWidth(width()), h = model_.SetHeight(height());
  if (w != width() || h != height()) resize(w, h);
}

void TBIGPIANO::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // There is no release handler in this class, so MouseKey() keeps the pressed note until the
    // next left press.
    mouseKey_ = model_.KeyAtPoint(int(e->position().x()), int(e->position().y()));
    emit keyPressed(mouseKey_);
  }
  QWidget::mousePressEvent(e);
}

// ---- TBigSizeablePiano ----

TBigSizeablePiano::TBigSizeablePiano(QWidget* parent) : KeyboardView(parent) {
  setObjectName("BigSizeablePiano");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(20);
  // Loads range and options before the first paint, so the model never has to draw without a
  // layout.
  RelayoutKeyboard();
}

void TBigSizeablePiano::RelayoutKeyboard() {
  range_ = ChosenSizeableRange(Options.KeyboardRangeVariant, Options.KeyboardLowestKey, Options.KeyboardOctaves);
  SizeableOptions& o = model_.Opts();
  o.colourByEventNumber = Options.ColourByEventNumber != 0;
  o.markOutOfScaleKeys = Options.MarkOutOfScaleKeys != 0;
  o.showScaleMarks = Options.ShowScaleMarksOnKeys != 0;
  Layout();
  update();
}

void TBigSizeablePiano::SetTonicPitchClass(int pc) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 11,
  // 14 becomes 2. The pixmap need not be marked stale, as paintEvent compares the tonic itself.
  model_.Opts().tonicPitchClass = ((pc % 12) + 12) % 12;
  update();
}

void TBigSizeablePiano::Layout() {
  model_.SetLayout(LayoutSizeableKeyboard(width(), height(), range_.lowest, range_.octaves));
  // Needed beside the size check in paintEvent: a new range or option can change the keys while
  // the widget's size stays the same.
  keysStale_ = true;
}

void TBigSizeablePiano::SetKeyboardHeight(int pixels) {
  pixels = std::clamp(pixels, 0, 2000);
  Options.KeyboardHeight = pixels;
  // The fixed height replaces the minimum of 20 set in the constructor, so smaller heights are
  // possible here.
  setFixedHeight(pixels);
  Layout();
  update();
}

void TBigSizeablePiano::resizeEvent(QResizeEvent*) { Layout(); }

void TBigSizeablePiano::NoteEvent(int status, int number, int velocity, int note) {
  // The dot rectangle below is read from the layout, which must fit the present size first.
  EnsureLayout();
  const std::optional<int> key = model_.NoteEvent(status, number, velocity, note);
  if (!key) return;
  // The model has already taken the event, so no key state is lost while a mouse button is down;
  // only the repaint waits for mouseReleaseEvent.
  if (buttonHeld_) {
    repaintDeferred_ = true;
    return;
  }
  if (isMinimized()) return;
  update(R(model_.Layout().dot[size_t(*key)]));
}

void TBigSizeablePiano::KeyboardNote(int key, int velocity, bool red, int number) {
  // The colour reaches the model through its options and not as an argument of NoteEvent, so it
  // must be set before the call.
  model_.Opts().noteColour = red ? kRedKeyColour : kKeyOnColour;
  NoteEvent(velocity > 0 ? 0x90 : 0x80, number, velocity, key);
}

void TBigSizeablePiano::ClearKeys(bool eraseAll) {
  if (eraseAll) {
    model_.ClearKeys();
    update(R(model_.Layout().keyboard));
    return;
  }
  // Goes through NoteEvent with velocity 0, so each release follows the rules for a held button
  // and a minimized window. The eraseAll branch above skips those rules.
  for (int k = 0; k < kNoteCount; ++k)
    if (model_.Lit(k)) NoteEvent(0x90, 1, 0, k);
}

void TBigSizeablePiano::DrawDot(QPainter& p, int key) const {
  const KeyRect& d = model_.Layout().dot[size_t(key)];
  if (d.Empty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(C(model_.Colour(key)));
  p.drawEllipse(R(d));
}

void TBigSizeablePiano::DrawScaleMark(QPainter& p, int key) const {
  const int mark = ScaleMarkOfNote(key, model_.Opts().tonicPitchClass);
  if (mark == 0) return;
  const KeyRect& d = model_.Layout().dot[size_t(key)];
  if (d.Empty()) return;
  p.setPen(QPen(mark == 1 ? QColor(255, 0, 0) : QColor(128, 128, 128), 1));
  p.setBrush(IsWhiteKey(key) ? Qt::white : Qt::black);
  // The outline needs the one-pixel reduction that DrawDot, which has no pen, can do without.
  p.drawEllipse(R(d).adjusted(0, 0, -1, -1));
}

namespace {
// KeyMarkNamesMode as the fretboard's NoteNamesMode: 0 none, 1 the root, 2
// the chord tones (the key's triad), 3 every scale tone.
bool KeyMarkNamed(int note, int tonicPitchClass, int mode) {
  const int mark = ScaleMarkOfNote(note, tonicPitchClass);
  if (mark == 0 || mode == 0) return false;
  // Semitones above the tonic, kept in 0..11: note 64 with tonic 9 gives 55 % 12 = 7, which mode 2
  // names and mode 1 does not.
  const int r = ((note - tonicPitchClass) % 12 + 12) % 12;
  if (mode == 1) return r == 0;
  if (mode == 2) return r == 0 || r == 4 || r == 7;
  return true;
}

// The note-name fonts: "Arial" at S x 80 % on white keys and S x 50 % on
// black ones (S = 12 up to a height of 80, then a point per 10 pixels).
QFont NoteNameFont(int height, bool white) {
  // Integer division drops the rest: height 135 gives 55 / 10 + 12 = 17, so 13 pixels on white
  // keys and 8 on black ones.
  const int s = height <= 80 ? 12 : (height - 80) / 10 + 12;
  QFont f("Arial");
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, s * (white ? 80 : 50) / 100));
  f.setWeight(QFont::Medium);
  return f;
}
}  // namespace

void TBigSizeablePiano::DrawNoteName(QPainter& p, int key, const SizeableLayout& l) const {
  const KeyRect& d = l.dot[size_t(key)];
  if (d.Empty()) return;
  // Keeps at most two characters and drops a space in second place, so that a name like "C " is
  // centred as "C".
  std::string name = NoteNameText(key).substr(0, 2);
  if (!name.empty() && name.back() == ' ') name.pop_back();
  const bool white = IsWhiteKey(key);
  p.setFont(NoteNameFont(l.height, white));
  p.setPen(white ? Qt::black : Qt::white);
  p.drawText(R(d), Qt::AlignCenter, QString::fromStdString(name));
}

void TBigSizeablePiano::EnsureLayout() {
  // A hidden frame gets its resize event only when shown.
  const SizeableLayout& l = model_.Layout();
  if (l.width != width() || l.height != std::max(height(), 0)) Layout();
}

void TBigSizeablePiano::PaintKeys() {
  // The keys without their dots, drawn again only when the layout or the
  // scale marks change.
  const SizeableLayout& l = model_.Layout();
  keys_ = QPixmap(size());
  keys_.fill(Qt::black);
  // Records what the pixmap is drawn for, before the early return, so paintEvent can compare. With
  // marks hidden it is -1 whatever the tonic, and a tonic change then costs no redraw; the initial
  // -2 matches neither case.
  keysTonic_ = model_.Opts().showScaleMarks ? model_.Opts().tonicPitchClass : -1;
  keysSize_ = size();
  if (l.keys <= 0) return;  // too narrow for a key
  QPainter p(&keys_);
  p.fillRect(R(l.keyboard), Qt::white);
  p.setPen(Qt::black);
  for (int n = l.lowest; n < l.aboveLast; ++n) {
    const KeyRect& k = l.key[size_t(n)];
    if (!IsWhiteKey(n)) continue;
    p.drawLine(k.left, 0, k.left, l.height);
    p.drawLine(k.left - 2, l.height - 1, k.left + 3, l.height - 1);
  }
  if (l.aboveLast > l.lowest) {
    // aboveLast is one past the last key, and the loop above draws left edges only, so the right
    // edge of the keyboard is closed here.
    const int right = l.key[size_t(l.aboveLast - 1)].right;
    p.drawLine(right, 0, right, l.height);
  }
  for (int n = l.lowest; n < l.aboveLast; ++n)
    if (!IsWhiteKey(n)) p.fillRect(R(l.key[size_t(n)]), Qt::black);
  // A grey bar marks middle C, in the left half of the key and just above its lower edge.
  if (l.Shown(60)) {
    const KeyRect& c = l.key[60];
    p.fillRect(QRect(c.left + l.H(2), l.height - l.V(4) - l.V(2), c.Width() / 2 - l.H(2), l.V(4)), QColor(128, 128, 128));
  }
  if (model_.Opts().showScaleMarks) {
    // The option is read only while the pixmap is built, so a change shows after RelayoutKeyboard
    // has marked the keys stale.
    const int mode = std::clamp<int>(Options.KeyMarkNamesMode, 0, 3);
    for (int n = l.lowest; n < l.aboveLast; ++n) {
      // The mark is a filled ellipse in the same rectangle as the name, so it has to be drawn
      // before the name.
      DrawScaleMark(p, n);
      if (KeyMarkNamed(n, model_.Opts().tonicPitchClass, mode)) DrawNoteName(p, n, l);
    }
  }
}

void TBigSizeablePiano::paintEvent(QPaintEvent* e) {
  EnsureLayout();
  const int tonic = model_.Opts().showScaleMarks ? model_.Opts().tonicPitchClass : -1;
  if (keysSize_ != size() || keysTonic_ != tonic || keysStale_) {
    PaintKeys();
    keysStale_ = false;
  }
  QPainter p(this);
  const QRegion& region = e->region();
  for (const QRect& r : region) p.drawPixmap(r, keys_, r);
  const SizeableLayout& l = model_.Layout();
  p.setClipRegion(region);
  for (int n = l.lowest; n < l.aboveLast; ++n)
    if (model_.Lit(n) && region.intersects(R(l.dot[size_t(n)]))) DrawDot(p, n);
}

void TBigSizeablePiano::mousePressEvent(QMouseEvent* e) {
  buttonHeld_ = true;
  QWidget::mousePressEvent(e);
}

void TBigSizeablePiano::mouseReleaseEvent(QMouseEvent* e) {
  buttonHeld_ = false;
  if (repaintDeferred_) {
    // The keys changed meanwhile were not noted one by one, so the whole widget is repainted once.
    repaintDeferred_ = false;
    update();
  }
  QWidget::mouseReleaseEvent(e);
}
