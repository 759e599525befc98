// The title bar's image buttons: a 40 x 40 picture (a white circle with an
// arrow, a question mark or a cross, drawn by the program) centred in the
// button, on a transparent background so the title-bar gradient shows.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace tvk::gui {

enum class TitleIcon { Back, Next, Help, Close };

// The picture at 40 x 40 device-independent pixels.
QPixmap DrawTitleIcon(TitleIcon icon, qreal devicePixelRatio = 1.0);

class ImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  ImageButton(TitleIcon icon, QWidget* parent);
  QSize sizeHint() const override { return {57, 57}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TitleIcon icon_;
  bool hover_ = false;
};

}  // namespace tvk::gui
