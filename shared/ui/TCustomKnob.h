// A small round control that sets an integer in a range by turning a pointer
// over a 300-degree sweep.
//
// Angles are screen degrees: 0 points right, positive turns clockwise, so -90
// is up. The minimum lies at -240 (lower left), the middle at -90, the
// maximum at 60 (lower right). A left drag turns the knob; a right click asks
// for a value in TBtnBottomDlg. Each user change fires OnValueChanged and
// sends kCommandMessage (WM_COMMAND, wParam 0, lParam the knob) to the
// nearest ancestor that takes messages; letting go (or a typed value) fires
// OnFinishedEditing. Setting values from code fires nothing.
#pragma once
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>

enum TKnobColors { knGray, knWhite };

class TCustomKnob : public QWidget {
  Q_OBJECT
public:
  static constexpr uint32_t kCommandMessage = 0x0111;  // WM_COMMAND

  // 25 x 25 pixels, range 0..100, value 50, face colour silver.
  explicit TCustomKnob(QWidget* owner = nullptr);

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int CurrentValue() const { return current_; }
  int MiddleValue() const { return middle_; }
  // Clamps into MinValue..MaxValue and redraws the pointer.
  void SetCurrentValue(int value);
  // Never above MaxValue / never below MinValue; the value moves into the
  // new range. A range of 0 (min = max) is allowed.
  void SetMinValue(int value);
  void SetMaxValue(int value);

  TKnobColors Color() const { return color_; }
  void SetColor(TKnobColors color);
  QColor FaceColor() const { return face_; }
  void SetFaceColor(const QColor& face);

  // The knob is square: setting either side sets both.
  void SetKnobSize(int side);
  int TickRingWidth() const { return tickRing_; }
  int CapInset() const { return ringGap_ + tickRing_; }
  int InnerRadius() const { return (width() - 2 * CapInset()) / 2; }
  QPoint Centre() const;

  // The pointer angle of a value, and the end point it is drawn to.
  double AngleOfValue(int value) const;
  QPoint PointerEnd() const { return pointerEnd_; }
  // The value a drag to (x, y) gives, and the angle it draws the pointer at
  // (the drag's own angle clamped to the sweep).
  int ValueAtPoint(QPoint p, double* angle = nullptr) const;

  std::function<void(TCustomKnob*)> OnValueChanged;
  std::function<void(TCustomKnob*)> OnFinishedEditing;

  // Opens the value dialog as a right click does.
  void EditValue();

protected:
  virtual void ValueChanged();
  virtual void FinishedEditing();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override { return size(); }

private:
  void Recompute();
  void PointAt(double angle);
  void DragTo(QPoint p);
  void SendCommand();

  int min_ = 0, max_ = 100, current_ = 50, middle_ = 50;
  int ringGap_ = 2, tickRing_ = 2;
  double pointerAngle_ = -90;
  QPoint pointerEnd_;
  TKnobColors color_ = knGray;
  QColor face_{192, 192, 192};
  bool dragging_ = false;
};
