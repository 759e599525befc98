/*
 * Draws the round title-bar icons as vector shapes and shows them in a button. DrawTitleIcon
 * paints ring and glyph in a 40 x 40 coordinate square, whatever the screen's scale, and the glyph
 * helpers rely on that square. ImageButton calls it on each paint and adds the hover, pressed and
 * disabled looks around the picture.
 */
#include "gui/image_button.h"

#include <QPainter>
#include <QPainterPath>

namespace tvk::gui {
namespace {

const QColor kGlyph(0x1F, 0x4E, 0x8C);  // dark blue on the white circle
const QColor kRing(0x5A, 0x86, 0xC0);

void DrawArrow(QPainter& p, bool pointsLeft) {
  // A shaft and a head, centred in the 40 x 40 square.
  QPainterPath path;
  // Mirrors the arrow about x = 20: to the right the shaft runs from 11 to 30, to the left from 29
  // to 10.
  const qreal dir = pointsLeft ? -1 : 1;
  path.moveTo(20 - 9 * dir, 20);
  path.lineTo(20 + 10 * dir, 20);
  path.moveTo(20 + 2 * dir, 12);
  path.lineTo(20 + 10 * dir, 20);
  path.lineTo(20 + 2 * dir, 28);
  p.setPen(QPen(kGlyph, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void DrawQuestion(QPainter& p) {
  QPainterPath hook;
  hook.moveTo(14.5, 15.5);
  hook.cubicTo(14.5, 8.5, 25.5, 8.5, 25.5, 15.0);
  hook.cubicTo(25.5, 19.5, 20.0, 19.5, 20.0, 24.5);
  p.setPen(QPen(kGlyph, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(kGlyph);
  p.drawEllipse(QPointF(20.0, 30.0), 2.3, 2.3);
}

void DrawCross(QPainter& p) {
  p.setPen(QPen(kGlyph, 3.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(13.5, 13.5), QPointF(26.5, 26.5));
  p.drawLine(QPointF(26.5, 13.5), QPointF(13.5, 26.5));
}

}  // namespace

QPixmap DrawTitleIcon(TitleIcon icon, qreal devicePixelRatio) {
  // Rounds to whole device pixels: a ratio of 1.67 gives 66.8 and so 67.
  const int side = static_cast<int>(40 * devicePixelRatio + 0.5);
  QPixmap pixmap(side, side);
  // Set before the painter is opened, so that drawing stays in 40 x 40 units.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kRing, 1.6));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(20, 20), 18.6, 18.6);
  switch (icon) {
    case TitleIcon::Back: DrawArrow(p, true); break;
    case TitleIcon::Next: DrawArrow(p, false); break;
    case TitleIcon::Help: DrawQuestion(p); break;
    case TitleIcon::Close: DrawCross(p); break;
  }
  return pixmap;
}

ImageButton::ImageButton(TitleIcon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPixmap pixmap = DrawTitleIcon(icon_, devicePixelRatioF());
  // At the hinted width of 57 the picture starts at 8.5.
  QPointF origin((width() - 40) / 2.0, (height() - 40) / 2.0);
  if (isDown()) origin += QPointF(1, 1);
  if (hover_ && isEnabled()) {
    // A soft halo tells which button the pointer is over.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    // Wider than the ring's radius of 18.6 and drawn before the picture, so only its rim shows
    // around the circle.
    p.drawEllipse(origin + QPointF(20, 20), 22.5, 22.5);
  }
  if (!isEnabled()) p.setOpacity(0.45);
  p.drawPixmap(origin, pixmap);
}

void ImageButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace tvk::gui
