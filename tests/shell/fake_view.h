// A view of an unattended run for tests: records what the run asks of the
// window and answers message boxes from a script (default: Ok, Yes).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/tfmain.h"
#include "shell/unattended_view.h"

namespace tvk::testing {

class FakeView : public UnattendedView {
 public:
  TfMain* attached = nullptr;
  int attachCount = 0, detachCount = 0, eventPasses = 0;
  std::vector<std::string> boxes;  // texts of the boxes shown
  std::deque<MsgResult> answers;
  int movedX = 0, movedY = 0;
  // Runs at each pass of pending events, with the attached wizard (e.g. to
  // click "Przerwij...").
  std::function<void(TfMain&)> onEvents;

  void Attach(TfMain& main) override {
    attached = &main;
    ++attachCount;
  }
  void Detach() override {
    attached = nullptr;
    ++detachCount;
  }
  void ProcessEvents() override {
    ++eventPasses;
    if (onEvents && attached != nullptr) onEvents(*attached);
  }
  MsgResult MessageBox(MsgType, std::string_view text, MsgButtons buttons) override {
    boxes.emplace_back(text);
    if (!answers.empty()) {
      const MsgResult answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel ? MsgResult::Ok : MsgResult::Yes;
  }
  void MoveWindowBy(int dx, int dy) override {
    movedX += dx;
    movedY += dy;
  }
};

}  // namespace tvk::testing
