// Widgets that mirror controls of the form. A click only reports itself:
// radio buttons and check boxes never change their own checked state,
// because the wizard logic decides it and the window mirrors the result.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>

namespace tvk::gui {

class LogicRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  using QRadioButton::QRadioButton;
 protected:
  void nextCheckState() override {}
};

class LogicCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;
 protected:
  void nextCheckState() override {}
};

// A push button that Return (or Enter) activates while it has the focus, as
// a focused button of a Windows window is activated; Space works as well.
// While it is not on screen it takes no key.
class LogicPushButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

// A label that reports a click of the left button.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();
 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

enum class PointerEvent { Down, Move, Up };

// A plain panel: its caption (if any) at the left, vertically centred, and
// every mouse press, move and release reported in its own coordinates.
// Without a fill of its own, so whatever lies below shows through.
class PanelWidget : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setCaption(const QString& caption);
  std::function<void(PointerEvent, float, float)> onPointer;
 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
 private:
  QString caption_;
};

// A group box drawn as the classic one: an etched frame whose top edge runs
// through the middle of the caption, the caption on the frame line, and no
// fill of its own. Children are placed relative to its top-left corner.
class GroupBoxWidget : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setTitle(const QString& title);
  QString title() const { return title_; }
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  QString title_;
};

// A raised bevel box.
class BevelWidget : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tvk::gui
