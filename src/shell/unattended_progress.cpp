/*
 * Forwards progress to the wizard's receiver while keeping its own total and count, from which
 * EventsHandled prints a percentage line when it has changed.
 */
#include "shell/unattended_progress.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "resources/strings/unattended.h"
#include "support/text_format.h"

namespace tvk {

void UnattendedProgress::FilesToCopy(int total) {
  total_ = total;
  count_ = 0;
  wizard_.FilesToCopy(total);
}

void UnattendedProgress::FilesCopied(int count) {
  count_ = count;
  wizard_.FilesCopied(count);
}

// Clamping keeps the result within 0 to 100, and the 64-bit product cannot overflow; 2 of 3 files
// gives 200 / 3 = 66.
int UnattendedProgress::Percent() const {
  if (total_ <= 0) return 0;
  const std::int64_t done = std::clamp(count_, 0, total_);
  return static_cast<int>(done * 100 / total_);
}

void UnattendedProgress::EventsHandled() {
  wizard_.EventsHandled();
  if (lines_ != nullptr && Percent() != lastPercent_) {
    lastPercent_ = Percent();
    *lines_ << FormatText(text::kProgressLine, {std::to_string(lastPercent_)}) << "\n";
    lines_->flush();
  }
}

}  // namespace tvk
