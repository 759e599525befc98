#include "gui/run_window.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/look.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"
#include "shell/unattended_signals.h"
#include "shell/uninstall_run.h"

namespace tvk::gui {
namespace {

void StartApplication(QApplication& app) {
  QApplication::setApplicationName(ToQt(text::kApplicationTitle));
  ApplyLightLook(app);
}

// Clicks the release button after the first show of the window: the click
// is posted when the show event arrives, before the window's own show step
// handles it, and made once that step and the events before it have run.
class ReleaseOnFirstShow : public QObject {
 public:
  ReleaseOnFirstShow(MainWindow& window, std::string release) : window_(window), release_(std::move(release)) {
    window_.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Show) {
      window_.removeEventFilter(this);
      QTimer::singleShot(0, &window_, [window = &window_, release = release_] {
        PreselectRelease(window->logic(), release);
        window->mirror().SyncAll();
      });
    }
    return false;
  }

 private:
  MainWindow& window_;
  std::string release_;
};

}  // namespace

int RunWizardWindow(int argc, char** argv, WizardStart start) {
  // SIGINT and SIGTERM end the wizard as they end an unattended run; the
  // handler only notes the signal.
  InstallAbortSignalHandlers();
  QApplication app(argc, argv);
  StartApplication(app);
  std::string exeFolder;
  try {
    // Opens (and on first use creates) the machine prefix.
    platform::Machine& machine = platform::Machine::Current();
    exeFolder = platform::WindowsPath(QCoreApplication::applicationDirPath().toStdString()).value_or("");
    if (start.log != nullptr) start.log->Start(start.commandLine, machine.dir(), exeFolder);
  } catch (const std::exception& e) {
    const MsgResult answer = start.answerer ? start.answerer(MsgType::Error, e.what(), MsgButtons::Ok)
                                            : ShowMessageBox(nullptr, MsgType::Error, e.what(), MsgButtons::Ok);
    if (start.log != nullptr) {
      start.log->NoteMessage(MsgType::Error, e.what(), answer);
      start.log->End(kExitBadCommandLine);
    }
    return kExitBadCommandLine;
  }
  MainWindow window(start.args, exeFolder, ShellSettings::FromEnvironment(), std::move(start.answerer));
  window.AttachLog(start.log);
  std::optional<ReleaseOnFirstShow> release;
  if (start.release) release.emplace(window, *start.release);
  // The window looks at the signal noted since the start between events,
  // also while a box is open or the run lets messages run.
  QTimer signalWatch;
  QObject::connect(&signalWatch, &QTimer::timeout, &window, [&window] {
    if (const int signal = AbortSignalReceived(); signal != 0) window.EndOnSignal(signal);
  });
  signalWatch.start(100);
  window.show();
  const int loop = QApplication::exec();
  return window.terminating() ? window.exitCode() : loop;
}

int RunWithProgressWindow(int argc, char** argv, UnattendedRun run, int (*body)(const UnattendedRun&)) {
  QApplication app(argc, argv);
  StartApplication(app);
  ProgressWindow window;
  run.view = &window;
  return body(run);
}

int RunUninstallWindow(int argc, char** argv, UnattendedRun run) {
  return RunWithProgressWindow(argc, argv, std::move(run), &RunUninstall);
}

}  // namespace tvk::gui
