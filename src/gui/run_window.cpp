#include "gui/run_window.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <string>
#include <vector>

#include "gui/look.h"
#include "gui/main_window.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"

namespace tvk::gui {

int RunWizardWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(ToQt(text::kApplicationTitle));
  ApplyLightLook(app);
  try {
    // Opens (and on first use creates) the machine prefix.
    platform::Machine::Current();
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, ToQt(text::kCaptionError), QString::fromStdString(e.what()));
    box.addButton(ToQt(text::kButtonOk), QMessageBox::AcceptRole);
    box.exec();
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string exeFolder =
      platform::WindowsPath(QCoreApplication::applicationDirPath().toStdString()).value_or("");
  MainWindow window(args, exeFolder);
  window.show();
  return QApplication::exec();
}

}  // namespace tvk::gui
