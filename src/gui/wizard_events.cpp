/*
 * Connects a mirrored form with the wizard in both directions: user events go to its handlers
 * through the caller's forwarder, and its repaint requests come back to the widgets.
 */
#include "gui/wizard_events.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace tvk::gui {

// The inner lambdas capture by reference, so `forward` must run them before it returns. The wizard
// is fetched only inside them, so a forwarder that drops the event also avoids a null wizard.
MirrorEvents WizardEvents(std::function<TfMain*()> wizard, EventForwarder forward) {
  MirrorEvents events;
  events.click = [wizard, forward](const std::string& name) {
    forward([&] { wizard()->Click(name); });
  };
  events.editChanged = [wizard, forward](const std::string& name, const std::string& text) {
    forward([&] { wizard()->EditChanged(name, text); });
  };
  events.titleBarPointer = [wizard, forward](PointerEvent e, float x, float y) {
    forward([&] {
      switch (e) {
        case PointerEvent::Down: wizard()->AppBarMouseDown(x, y); break;
        case PointerEvent::Move: wizard()->AppBarMouseMove(x, y); break;
        case PointerEvent::Up: wizard()->AppBarMouseUp(); break;
      }
    });
  };
  return events;
}

// The form keeps a reference to `mirror`, so onRepaint must be cleared before the mirror is
// destroyed, as ProgressWindow::Detach does.
void RepaintThroughMirror(Form& form, FormMirror& mirror) {
  form.onRepaint = [&mirror](const Control& c) {
    mirror.Sync(c.name);
    if (QWidget* w = mirror.widget(c.name)) w->repaint();
  };
}

void CentreOnScreen(QWidget& window) {
  if (QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), window.size());
    r.moveCenter(s->availableGeometry().center());
    window.move(r.topLeft());
  }
}

}  // namespace tvk::gui
