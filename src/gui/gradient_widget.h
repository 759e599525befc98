// Shows a TGradientPanel: the panel paints into its pixel buffer whenever a
// property or the size changes, and this widget draws that buffer.
#pragma once

#include <QWidget>

#include "shell/gradient_panel.h"

namespace tvk::gui {

class GradientWidget : public QWidget {
  Q_OBJECT
 public:
  explicit GradientWidget(QWidget* parent);
  TGradientPanel& panel() { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGradientPanel panel_;
};

}  // namespace tvk::gui
