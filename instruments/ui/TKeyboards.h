// The three on-screen keyboards: the strip TPIANO, the big bitmap keyboard
// TBIGPIANO and the resizable TBigSizeablePiano. Each keeps its state in a
// model of instruments/KeyboardGeometry; SetKey and NoteEvent change the
// state and repaint only the marker's rectangle; all drawing happens in
// paintEvent. Their pictures are drawn from the models' offset tables.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "instruments/KeyboardGeometry.h"

// What the main window needs of whichever keyboard is in use.
class KeyboardView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // A key lit (velocity > 0) or released; `red` for channel 8; `number` the
  // event's number (the note's track) for the colour by event number.
  virtual void KeyboardNote(int key, int velocity, bool red, int number = 1) = 0;
  virtual void ClearKeys() = 0;
  // The note under the mouse at the last left-button press or release.
  int MouseKey() const { return mouseKey_; }

signals:
  void keyPressed(int note);

protected:
  int mouseKey_ = 0;
};

// The strip: octaves of 98 pixels, notes 24..59 at its built-in size.
class TPIANO : public KeyboardView {
  Q_OBJECT
public:
  explicit TPIANO(QWidget* parent = nullptr);
  void SetKey(int note, int velocity, uint32_t colour = kKeyOnColour);
  void KeyboardNote(int key, int velocity, bool red, int /*number*/ = 1) override {
    SetKey(key, velocity, red ? kRedKeyColour : kKeyOnColour);
  }
  void ClearKeys() override;
  const StripKeyboardModel& Model() const { return model_; }
  // The width the strip asks of its layout (0: the width it has); the shown
  // notes follow the width it is given (the Width setter).
  void SetPreferredWidth(int width) {
    preferredWidth_ = width;
    updateGeometry();
  }
  QSize sizeHint() const override { return {preferredWidth_ > 0 ? preferredWidth_ : model_.Width(), model_.Height()}; }
  // The picture of one octave row as drawn (tests compare pixels with it).
  static const QImage& Picture();

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  void DrawKey(class QPainter& p, int note) const;
  StripKeyboardModel model_;
  int preferredWidth_ = 0;
};

// The big keyboard: notes 12..119 on a 1024 x 192 picture.
class TBIGPIANO : public KeyboardView {
  Q_OBJECT
public:
  explicit TBIGPIANO(QWidget* parent = nullptr);
  void SetKey(int note, int velocity, uint32_t colour = kKeyOnColour);
  void KeyboardNote(int key, int velocity, bool red, int /*number*/ = 1) override {
    SetKey(key, velocity, red ? kRedKeyColour : kKeyOnColour);
  }
  void ClearKeys() override;
  const BigKeyboardModel& Model() const { return model_; }
  QSize sizeHint() const override { return {kBigWidth, kBigHeight}; }
  static const QImage& Picture();

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  BigKeyboardModel model_;
};

// The resizable keyboard: octaves scaled to the frame's width and height.
class TBigSizeablePiano : public KeyboardView {
  Q_OBJECT
public:
  explicit TBigSizeablePiano(QWidget* parent = nullptr);
  // One note message (statuses 0x80..0x9F; others are ignored).
  void NoteEvent(int status, int number, int velocity, int note);
  void KeyboardNote(int key, int velocity, bool red, int number = 1) override;
  // With eraseAll every lit key goes dark at once; else each is released.
  void ClearKeys(bool eraseAll);
  void ClearKeys() override { ClearKeys(true); }
  // Sets the frame height, stores it as KeyboardHeight and lays out again.
  void SetKeyboardHeight(int pixels);
  // After option changes: range, colours and marks from the options record.
  void RelayoutKeyboard();
  void SetTonicPitchClass(int pc);
  const SizeableKeyboardModel& Model() const { return model_; }
  QSize sizeHint() const override { return {800, 100}; }

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  void DrawDot(class QPainter& p, int key) const;
  void DrawScaleMark(class QPainter& p, int key) const;
  void DrawNoteName(class QPainter& p, int key, const SizeableLayout& l) const;
  void Layout();
  void EnsureLayout();
  void PaintKeys();
  SizeableKeyboardModel model_;
  QPixmap keys_;
  QSize keysSize_;
  int keysTonic_ = -2;
  bool keysStale_ = true;
  SizeableRange range_;
  bool buttonHeld_ = false, repaintDeferred_ = false;
};
