#include "app/window_choices.h"

#include <filesystem>
#include <iostream>

#include "app/display.h"
#include "platform/machine.h"
#include "resources/strings/unattended.h"
#include "shell/unattended.h"
#include "support/text_format.h"

#if TVK_WITH_WINDOW
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <utility>

#include "gui/main_window.h"
#include "gui/run_window.h"
#include "shell/unattended_ui.h"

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

int RunWizard(int argc, char** argv, const CommandLine& line) {
  // The log is opened as an unattended run opens it, before anything else.
  UnattendedLog log;
  if (line.log) {
    const std::string refused = OpenRunLog(log, *line.log, platform::Machine::DefaultPrefixDir());
    if (!refused.empty()) {
      std::cerr << text::kProgramPrefix << refused << "\n";
      return kExitBadCommandLine;
    }
  }
  if (line.environment && line.release) PreselectReleaseWhenShown(*line.release);
  if (!DisplayAvailable()) {
    std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
    return log.Close(kExitBadCommandLine, std::cerr);
  }
  if (!line.NoMessageBoxes()) return log.Close(gui::RunWizardWindow(argc, argv), std::cerr);
  UnattendedUi answers({line.backup}, log, std::cerr);
  const int code = gui::RunWizardWindow(argc, argv, [&answers](MsgType type, std::string_view text, MsgButtons buttons) {
    return answers.MessageBox(type, text, buttons);
  });
  return log.Close(code, std::cerr);
}

}  // namespace tvk::app
#else
namespace tvk::app {
void PreselectReleaseWhenShown(std::string) {}

int RunWizard(int, char**, const CommandLine&) {
  std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
  return kExitBadCommandLine;
}
}  // namespace tvk::app
#endif
