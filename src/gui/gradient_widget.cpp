/*
 * Connects a gradient panel to Qt's painting: a resize passes the new size on, the panel's onPaint
 * schedules an update, and paintEvent draws the pixels.
 */
#include "gui/gradient_widget.h"

#include <QImage>
#include <QPainter>

namespace tvk::gui {

GradientWidget::GradientWidget(QWidget* parent) : QWidget(parent) {
  panel_.onPaint = [this] { update(); };
  // Mouse events belong to the title bar below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientWidget::resizeEvent(QResizeEvent* event) {
  panel_.SetSize(width(), height());
  QWidget::resizeEvent(event);
}

void GradientWidget::paintEvent(QPaintEvent*) {
  if (panel_.Width() == 0 || panel_.Height() == 0) return;
  std::vector<std::uint32_t> rgb = panel_.PixelsRgb();
  for (std::uint32_t& px : rgb) px |= 0xFF000000u;  // opaque, as RGB32 stores it
  // The image uses the vector's memory without copying it, so `rgb` must outlive `image`.
  QImage image(reinterpret_cast<const uchar*>(rgb.data()), panel_.Width(), panel_.Height(),
               panel_.Width() * 4, QImage::Format_RGB32);
  QPainter p(this);
  p.drawImage(0, 0, image);
}

}  // namespace tvk::gui
