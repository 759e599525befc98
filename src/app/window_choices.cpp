#include "app/window_choices.h"

#include <filesystem>
#include <iostream>

#include "app/display.h"
#include "platform/prefix/machine.h"
#include "resources/strings/unattended.h"
#include "resources/strings/wizard.h"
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
#include "shell/wizard_log.h"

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
  if (!line.ignored.empty()) {
    std::string ignored;
    for (const std::string& arg : line.ignored) ignored += " " + arg;
    std::cerr << text::kProgramPrefix << FormatText(text::kNoteIgnoredArguments, {ignored}) << "\n";
  }
  // The log is opened as an unattended run opens it, before anything else.
  UnattendedLog file;
  if (!OpenCommandLineLog(line, file, std::cerr)) return kExitBadCommandLine;
  if (line.environment && line.release) PreselectReleaseWhenShown(*line.release);
  if (!DisplayAvailable()) {
    std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
    return file.Close(kExitBadCommandLine, std::cerr);
  }
  WizardLog log(file);
  gui::WizardStart start;
  start.args = line.WizardArguments();
  start.commandLine.assign(argv + 1, argv + argc);
  if (file.open()) start.log = &log;
  // Suppressed boxes are told on standard error by the unattended answers;
  // the window's log records them with every other box.
  UnattendedLog notLogged;
  UnattendedUi answers({line.backup}, notLogged, std::cerr);
  if (line.NoMessageBoxes()) {
    start.answerer = [&answers](MsgType type, std::string_view text, MsgButtons buttons) {
      return answers.MessageBox(type, text, buttons);
    };
  }
  return file.Close(gui::RunWizardWindow(argc, argv, std::move(start)), std::cerr);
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
