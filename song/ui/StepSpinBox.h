// Spin buttons beside an edit field: a spin box that shows only its arrows
// (the field next to it shows the value). Never takes the focus.
#pragma once
#include <QSpinBox>

class StepSpinBox : public QSpinBox {
public:
  explicit StepSpinBox(QWidget* parent = nullptr) : QSpinBox(parent) {
    setFocusPolicy(Qt::NoFocus);
    setWrapping(true);
    setFixedWidth(22);
  }

protected:
  QString textFromValue(int) const override { return {}; }
};
