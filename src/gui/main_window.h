// The installer's main window: borderless, 697 x 470, centred. It holds the
// wizard logic (TfMain), mirrors the logic's controls as widgets, forwards
// every user event to the logic and is the logic's boundary to the user
// (message boxes, the folder dialog, the document viewer).
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/form_mirror.h"
#include "gui/message_box.h"
#include "shell/tfmain.h"
#include "shell/unattended.h"
#include "shell/wizard_log.h"
#include "support/ui.h"

namespace tvk::gui {

class MainWindow : public QWidget, public UserInterface {
  Q_OBJECT
 public:
  // Creates the logic and runs its creation step with the command-line
  // arguments (after the program name) and the installer's folder. With an
  // `answerer` (/SUPPRESSMSGBOXES) no message box is shown: it answers them.
  MainWindow(const std::vector<std::string>& args, const std::string& exeFolderWindows,
             ShellSettings settings = ShellSettings::FromEnvironment(),
             MessageBoxAnswerer answerer = {});
  ~MainWindow() override;

  TfMain& logic() { return *logic_; }
  FormMirror& mirror() { return *mirror_; }
  // The widget of a control (nullptr when it has none).
  QWidget* control(std::string_view name) const { return mirror_->widget(name); }
  bool terminating() const { return terminating_; }
  // The process exit code, fixed when the wizard ends (see WizardExitCode);
  // 2 while it has not ended.
  int exitCode() const { return exitCode_; }
  // From now on the window writes its pages, message boxes, what the run
  // wrote and the outcome into `log` (which outlives the window).
  void AttachLog(WizardLog* log);
  // A signal (SIGINT, SIGTERM) asks the installer to end, as in an
  // unattended run: during the run it is the abort request and the
  // installer ends once the run has stopped; otherwise it ends at once, with
  // exit code 5 where no installation had been made.
  void EndOnSignal(int signal);

  // UserInterface.
  MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) override;
  MsgResult WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) override;
  std::optional<std::string> BrowseForFolder(std::string_view title,
                                             std::string_view startFolder) override;
  void ShowPdf(std::string_view caption, std::string_view hostPath) override;
  void ProcessMessages() override;
  void Note(std::string_view line) override;
  void Terminate() override;
  void MoveWindowBy(int dx, int dy) override;
  void SetHandCursor(bool hand) override;
  void OpenUrl(std::string_view url) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Forward(const std::function<void()>& event);
  // A page that appears puts the focus on its default button (on a
  // selection page without one shown, on its first control that takes the
  // focus; else on the window itself, where Return reaches keyPressEvent);
  // so does a page whose focused control has been hidden or disabled.
  void FocusOnPage();
  QWidget* FocusTarget(int page) const;
  // Brings every widget up to what the logic decided and paints the window
  // now, so a modal box opened in the middle of a handler shows no control
  // that the handler has already hidden.
  void RepaintBeforeModal();

  MessageBoxAnswerer answerer_;
  std::unique_ptr<TfMain> logic_;
  std::unique_ptr<FormMirror> mirror_;
  bool shown_ = false;
  bool terminating_ = false;
  bool handCursor_ = false;
  int exitCode_ = kExitCancelled;
  int focusedPage_ = -1;
  int signal_ = 0;
  WizardLog* log_ = nullptr;
};

}  // namespace tvk::gui
