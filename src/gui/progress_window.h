// The window of a /SILENT run: the wizard's title bar and its progress page
// (the action label, folder and file, the bar and "Przerwij..."), mirrored
// from the wizard's own form so it looks as in the wizard, and nothing of
// the other pages. It shows while the progress page is the wizard's active
// page; "Przerwij..." and closing the window run the wizard's abort handler.
#pragma once

#include <QWidget>

#include <memory>

#include "gui/form_mirror.h"
#include "shell/tfmain.h"
#include "shell/unattended_view.h"

namespace tvk::gui {

class ProgressWindow : public QWidget, public UnattendedView {
  Q_OBJECT
 public:
  ProgressWindow();
  ~ProgressWindow() override;

  // The widget of a mirrored control (nullptr when it has none).
  QWidget* control(std::string_view name) const;

  // UnattendedView.
  void Attach(TfMain& main) override;
  void Detach() override;
  void ProcessEvents() override;
  MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) override;
  void MoveWindowBy(int dx, int dy) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Forward(const std::function<void()>& event);
  // Shows the window on the progress page and hides it on any other.
  void FollowPage();

  TfMain* main_ = nullptr;
  std::unique_ptr<FormMirror> mirror_;
  bool placed_ = false;
};

}  // namespace tvk::gui
