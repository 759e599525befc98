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
std::string Description(const Session& s) {
  const Release& release = s.st.plan.release;
  const std::string environment =
      release.program ? std::string(release.Name()) : std::to_string(s.st.Srodowisko);
  return FormatText(text::kInstallLockHolder,
                    {std::to_string(getpid()), environment, s.st.plan.targetFolder});
}

}  // namespace

bool TakeInstallationLock(Session& s, platform::InstallLock& lock) {
  const auto prefix = platform::Machine::Current().dir();
  const std::string about = Description(s);
  std::string holder;
  if (lock.TryTake(prefix, about, holder) != platform::InstallLock::Outcome::Busy) return true;
  const std::string text = FormatText(
      text::kInstallationBusy, {holder.empty() ? std::string(text::kInstallLockHolderUnknown) : holder});
  const MsgResult answer = s.ui.WaitBox(MsgType::Information, text, [&] {
    std::string ignored;
    return lock.TryTake(prefix, about, ignored) == platform::InstallLock::Outcome::Busy;
  });
  // Ok: the lock is ours now, or its file stopped being usable while this
  // installer waited, which lets the run go on as one never usable does.
  if (answer != MsgResult::Cancel) return true;
  lock.Release();
  s.progress().PhaseChanged(RunPhase::ReadyAgain);
  return false;
}

}  // namespace tvk
