#include "gui/run_window.h"

#include <QApplication>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "gui/look.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"

namespace tvk::gui {
namespace {

void StartApplication(QApplication& app) {
  QApplication::setApplicationName(ToQt(text::kApplicationTitle));
  ApplyLightLook(app);
}

}  // namespace

int RunWizardWindow(int argc, char** argv, MessageBoxAnswerer answerer) {
  QApplication app(argc, argv);
  StartApplication(app);
  try {
    // Opens (and on first use creates) the machine prefix.
    platform::Machine::Current();
  } catch (const std::exception& e) {
    if (answerer) {
      answerer(MsgType::Error, e.what(), MsgButtons::Ok);
    } else {
      ShowMessageBox(nullptr, MsgType::Error, e.what(), MsgButtons::Ok);
    }
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string exeFolder =
      platform::WindowsPath(QCoreApplication::applicationDirPath().toStdString()).value_or("");
  MainWindow window(args, exeFolder, ShellSettings::FromEnvironment(), std::move(answerer));
  window.show();
  return QApplication::exec();
}

int RunWithProgressWindow(int argc, char** argv, UnattendedRun run) {
  QApplication app(argc, argv);
  StartApplication(app);
  ProgressWindow window;
  run.view = &window;
  return RunUnattended(run);
}

}  // namespace tvk::gui
