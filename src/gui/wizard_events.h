// What the installer's windows share around the mirrored form: the
// controls' events run as the wizard's handlers, single controls repainted
// on the wizard's request during long work, and the first placement in the
// middle of the screen.
#pragma once

#include <QWidget>

#include <functional>

#include "gui/form_mirror.h"
#include "shell/tfmain.h"

namespace tvk::gui {

// Runs one event of the window (and brings the mirror up to date after it).
using EventForwarder = std::function<void(const std::function<void()>& event)>;

// Clicks, edits and title-bar dragging of the mirrored controls, each run
// through `forward` on the wizard that `wizard` returns at that moment.
MirrorEvents WizardEvents(std::function<TfMain*()> wizard, EventForwarder forward);

// The wizard's requests to repaint a control are applied to `mirror` at once
// (the toolkit gets no chance to repaint while the wizard works).
void RepaintThroughMirror(Form& form, FormMirror& mirror);

// Places `window` in the middle of its screen's available area.
void CentreOnScreen(QWidget& window);

}  // namespace tvk::gui
