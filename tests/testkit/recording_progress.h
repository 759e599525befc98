// A receiver of an installation run's progress for tests: every report is
// kept as one line of text, in order ("phase CopyingFiles", "folder C:\dst\",
// "file a.txt", "failed a.txt", "total 43", "copied 3", "action ..."). The
// points where the run asked whether to stop (after letting events run,
// where a test presses the abort button as the window would:
// FakeUi::onProcessMessages) are counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/run_progress.h"

namespace tvk::testing {

inline std::string_view PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::Preparing: return "Preparing";
    case RunPhase::Installing: return "Installing";
    case RunPhase::SequenceStarted: return "SequenceStarted";
    case RunPhase::CopyingFiles: return "CopyingFiles";
    case RunPhase::FilesDone: return "FilesDone";
    case RunPhase::CadIntegration: return "CadIntegration";
    case RunPhase::CadIntegrationDone: return "CadIntegrationDone";
    case RunPhase::StepsDone: return "StepsDone";
  }
  return "?";
}

class RecordingProgress : public RunProgress {
 public:
  RecordingProgress() = default;
  RecordingProgress(const RecordingProgress&) = delete;
  RecordingProgress& operator=(const RecordingProgress&) = delete;

  std::vector<std::string> events;
  int abortQuestions = 0;

  void PhaseChanged(RunPhase phase) override { Add("phase", PhaseName(phase)); }
  void ActionChanged(std::string_view text) override { Add("action", text); }
  void CopyingInto(std::string_view folder) override { Add("folder", folder); }
  void CopyingFile(std::string_view name) override { Add("file", name); }
  void FileFailed(std::string_view name) override { Add("failed", name); }
  void FilesToCopy(int total) override { Add("total", std::to_string(total)); }
  void FilesCopied(int count) override { Add("copied", std::to_string(count)); }
  void EventsHandled() override { ++abortQuestions; }

  // The values of the events of one kind, in order ("phase" gives the
  // phases' names).
  std::vector<std::string> Of(std::string_view kind) const {
    std::vector<std::string> values;
    const std::string head = std::string(kind) + " ";
    for (const std::string& e : events) {
      if (e.compare(0, head.size(), head) == 0) values.push_back(e.substr(head.size()));
    }
    return values;
  }
  // The value of the last event of one kind; empty when there was none.
  std::string Last(std::string_view kind) const {
    const std::vector<std::string> values = Of(kind);
    return values.empty() ? std::string() : values.back();
  }

 private:
  void Add(std::string_view kind, std::string_view value) {
    events.push_back(std::string(kind) + " " + std::string(value));
  }
};

}  // namespace tvk::testing
