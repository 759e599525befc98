// A user interface for tests: records every message box and answers from a
// script (default: Ok for Ok boxes, Yes for questions).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ui.h"

namespace tvk::testing {

struct ShownMessage {
  MsgType type;
  std::string text;
  MsgButtons buttons;
  MsgResult answer;
};

class FakeUi : public UserInterface {
 public:
  std::vector<ShownMessage> messages;
  std::deque<MsgResult> answers;                        // next answers to questions
  std::deque<std::optional<std::string>> folderAnswers;  // next BrowseForFolder results
  std::vector<std::pair<std::string, std::string>> pdfsShown;  // caption, host path
  std::vector<std::string> urls;
  std::vector<std::string> notes;  // lines for the run's log
  int processMessagesCalls = 0;
  bool terminated = false;
  int movedX = 0, movedY = 0;
  bool handCursor = false;
  // Runs on every ProcessMessages() (e.g. to press the abort button).
  std::function<void(int call)> onProcessMessages;
  // Runs after each message box is recorded, before its answer is returned.
  std::function<void(const ShownMessage&)> onMessageBox;

  MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) override {
    MsgResult answer = MsgResult::Ok;
    if (buttons != MsgButtons::Ok) {
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      } else {
        answer = buttons == MsgButtons::OkCancel ? MsgResult::Ok : MsgResult::Yes;
      }
    }
    messages.push_back({type, std::string(text), buttons, answer});
    if (onMessageBox) onMessageBox(messages.back());
    return answer;
  }
  std::optional<std::string> BrowseForFolder(std::string_view, std::string_view) override {
    if (folderAnswers.empty()) return std::nullopt;
    auto r = folderAnswers.front();
    folderAnswers.pop_front();
    return r;
  }
  void ShowPdf(std::string_view caption, std::string_view hostPath) override {
    pdfsShown.emplace_back(std::string(caption), std::string(hostPath));
  }
  void ProcessMessages() override {
    ++processMessagesCalls;
    if (onProcessMessages) onProcessMessages(processMessagesCalls);
  }
  void Note(std::string_view line) override { notes.emplace_back(line); }
  void Terminate() override { terminated = true; }
  void OpenUrl(std::string_view url) override { urls.emplace_back(url); }
  void MoveWindowBy(int dx, int dy) override { movedX += dx; movedY += dy; }
  void SetHandCursor(bool hand) override { handCursor = hand; }

  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.text);
    return t;
  }
};

}  // namespace tvk::testing
