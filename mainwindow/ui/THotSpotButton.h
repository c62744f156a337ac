// A hot spot on the page view: a small button with its type's glyph, tagged
// with the page button it runs. Window thread only.
#pragma once
#include <QImage>
#include <QWidget>

// A hot spot: 24 x 24, its type's glyph drawn by us, tagged with its button.
class THotSpotButton : public QWidget {
  Q_OBJECT
public:
  explicit THotSpotButton(QWidget* parent);
  void SetButton(int buttonIndex, int type);
  int ButtonIndex() const { return buttonIndex_; }
  int Type() const { return type_; }
  // The glyph of a type (types 0..7; 8 and others empty), 20 x 20.
  static QImage Glyph(int type);
signals:
  void clicked(int buttonIndex, Qt::KeyboardModifiers modifiers);

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  int buttonIndex_ = -1;
  int type_ = 8;
  bool down_ = false;
};
