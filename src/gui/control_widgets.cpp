/*
 * Handles input and painting for the widgets that mirror the form's controls. Input is only passed
 * on, through Qt's click signals or the panel's onPointer callback. Painting uses the palette and
 * the stored caption or title, whose setters request a repaint only on a real change.
 */
#include "gui/control_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tvk::gui {

void LogicPushButton::keyPressEvent(QKeyEvent* event) {
  // A button that is not on screen takes no key, whatever focus it kept.
  if (!isVisible()) {
    // An ignored key event goes on to the parent widget.
    event->ignore();
    return;
  }
  const int key = event->key();
  // Enter on the number pad carries KeypadModifier, which must not count as a held modifier.
  // Ctrl+Return, by contrast, falls through to QPushButton.
  const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && others == Qt::NoModifier) {
    // Holding the key down clicks once; the repeats are accepted without effect.
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void LogicPushButton::keyReleaseEvent(QKeyEvent* event) {
  // QPushButton clicks on the release of Space, so a button hidden between press and release must
  // be stopped here too.
  if (!isVisible()) {
    event->ignore();
    return;
  }
  QPushButton::keyReleaseEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label and released outside emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

void PanelWidget::setCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void PanelWidget::paintEvent(QPaintEvent*) {
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
  // Calling an empty std::function throws, hence the test. The base handler is not called, so the
  // event stays accepted and does not reach the parent. The callback is not told which button was
  // used.
  if (onPointer) {
    onPointer(PointerEvent::Down, static_cast<float>(event->position().x()),
              static_cast<float>(event->position().y()));
  }
}

void PanelWidget::mouseMoveEvent(QMouseEvent* event) {
  if (onPointer) {
    onPointer(PointerEvent::Move, static_cast<float>(event->position().x()),
              static_cast<float>(event->position().y()));
  }
}

void PanelWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (onPointer) {
    onPointer(PointerEvent::Up, static_cast<float>(event->position().x()),
              static_cast<float>(event->position().y()));
  }
}

void GroupBoxWidget::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  update();
}

void GroupBoxWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics metrics(font());
  const int top = metrics.height() / 2;
  // drawRect covers one pixel more than the given size. At width 100 the frame's sides are at x 0
  // and 98, and the shifted light copy ends at 99, the last column.
  const QRect frame(0, top, width() - 2, height() - top - 2);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(frame);
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(frame.translated(1, 1));
  if (title_.isEmpty()) return;
  const QRect text(8, 0, metrics.horizontalAdvance(title_), metrics.height());
  // Must follow the frame lines, since it erases the stretch behind the caption.
  p.fillRect(text, palette().color(QPalette::Window));
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title_);
}

void BevelWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  // Drawn second, so the two corners shared with the light lines end up dark.
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace tvk::gui
