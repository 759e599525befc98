// The installation lock around the run: a second installer on the same
// prefix waits before it writes anything.
#include <unistd.h>

#include <string>

#include "install/install.h"
#include "platform/prefix/machine.h"
#include "resources/strings/install.h"
#include "support/text_format.h"

namespace tvk {
namespace {

// What this run records in the lock file for an installer that waits.
std::string Description(const InstallPlan& plan) {
  const Release& release = plan.release;
  const std::string environment =
      release.program ? std::string(release.Name()) : std::to_string(release.Environment());
  return FormatText(text::kInstallLockHolder, {std::to_string(getpid()), environment, plan.targetFolder});
}

// Whether two descriptions name the same installation (environment and
// target folder), whatever process wrote them.
bool SameInstallation(std::string_view one, std::string_view other) {
  const std::size_t a = one.find(": ");
  const std::size_t b = other.find(": ");
  return a != std::string_view::npos && b != std::string_view::npos && one.substr(a) == other.substr(b);
}

}  // namespace

std::string_view InstallLockRefusalText(platform::InstallLock::Refusal why) {
  using Refusal = platform::InstallLock::Refusal;
  switch (why) {
    case Refusal::Folder: return text::kInstallLockIsFolder;
    case Refusal::Link: return text::kInstallLockIsLink;
    case Refusal::NotRegular: return text::kInstallLockNotRegular;
    case Refusal::CannotLock: return text::kInstallLockCannotLock;
    case Refusal::CannotOpen:
    case Refusal::None: break;
  }
  return text::kInstallLockCannotOpen;
}

LockOutcome TakeInstallationLock(const InstallPlan& plan, RunContext& ctx, platform::InstallLock& lock) {
  using Outcome = platform::InstallLock::Outcome;
  const auto prefix = platform::Machine::Current().dir();
  const std::string about = Description(plan);
  std::string holder;
  // A rehearsal asks for the lock without making or writing its file.
  const bool rehearsal = platform::Machine::Current().rehearsed();
  const auto take = [&](std::string& into) {
    return rehearsal ? lock.TryShare(prefix, into) : lock.TryTake(prefix, about, into);
  };
  Outcome outcome = take(holder);
  if (outcome == Outcome::Busy) {
    const std::string text = FormatText(
        text::kInstallationBusy, {holder.empty() ? std::string(text::kInstallLockHolderUnknown) : holder});
    const MsgResult answer = ctx.ui().WaitBox(MsgType::Information, text, [&] {
      std::string ignored;
      outcome = take(ignored);
      return outcome == Outcome::Busy;
    });
    if (answer == MsgResult::Cancel) {
      lock.Release();
      return {LockResult::GaveUp, false};
    }
  }
  // Taken, or a prefix folder that cannot be written, where the run's own
  // checks name what stops it. A lock file that cannot be taken, also one
  // that stopped being usable while this installer waited, refuses the
  // run: going on without the lock could run two installations at once.
  if (outcome != Outcome::Refused) {
    return {LockResult::Held, lock.held() && SameInstallation(lock.abandoned(), about)};
  }
  ctx.Message(MsgType::Error, FormatText(text::kInstallLockRefused,
                                       {platform::InstallLockFile(prefix).string(), InstallLockRefusalText(lock.refusal())}));
  return {LockResult::Refused, false};
}

}  // namespace tvk
