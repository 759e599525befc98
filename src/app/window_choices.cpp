#include "app/window_choices.h"

#if TVK_WITH_WINDOW
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <utility>

#include "gui/main_window.h"
#include "shell/unattended.h"

namespace tvk::app {
namespace {

std::string& PendingRelease() {
  static std::string release;
  return release;
}

// Waits for the first show of the main window; the choice is made after the
// show event has been handled, so the window's first-show step runs first.
class FirstShowWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = event->type() == QEvent::Show ? qobject_cast<gui::MainWindow*>(watched) : nullptr;
    if (window != nullptr) {
      QCoreApplication::instance()->removeEventFilter(this);
      QTimer::singleShot(0, window, [window] {
        PreselectRelease(window->logic(), PendingRelease());
        window->mirror().SyncAll();
      });
    }
    return false;
  }
};

void WatchForTheWindow() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new FirstShowWatcher(app));
}

}  // namespace

void PreselectReleaseWhenShown(std::string release) {
  PendingRelease() = std::move(release);
  qAddPreRoutine(WatchForTheWindow);
}

}  // namespace tvk::app
#else
namespace tvk::app {
void PreselectReleaseWhenShown(std::string) {}
}  // namespace tvk::app
#endif
