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

// Whether two descriptions name the same installation (environment and
// target folder), whatever process wrote them.
bool SameInstallation(std::string_view one, std::string_view other) {
  const std::size_t a = one.find(": ");
  const std::size_t b = other.find(": ");
  return a != std::string_view::npos && b != std::string_view::npos && one.substr(a) == other.substr(b);
}

std::string_view RefusalText(platform::InstallLock::Refusal why) {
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

}  // namespace

bool TakeInstallationLock(Session& s, platform::InstallLock& lock) {
  using Outcome = platform::InstallLock::Outcome;
  const auto prefix = platform::Machine::Current().dir();
  const std::string about = Description(s);
  s.st.installLockRefused = false;
  s.st.previousRunInterrupted = false;
  std::string holder;
  Outcome outcome = lock.TryTake(prefix, about, holder);
  if (outcome == Outcome::Busy) {
    const std::string text = FormatText(
        text::kInstallationBusy, {holder.empty() ? std::string(text::kInstallLockHolderUnknown) : holder});
    const MsgResult answer = s.ui.WaitBox(MsgType::Information, text, [&] {
      std::string ignored;
      outcome = lock.TryTake(prefix, about, ignored);
      return outcome == Outcome::Busy;
    });
    if (answer == MsgResult::Cancel) {
      lock.Release();
      s.progress().PhaseChanged(RunPhase::ReadyAgain);
      return false;
    }
  }
  // Taken, or a prefix folder that cannot be written, where the run's own
  // checks name what stops it. A lock file that cannot be taken, also one
  // that stopped being usable while this installer waited, refuses the
  // run: going on without the lock could run two installations at once.
  if (outcome != Outcome::Refused) {
    s.st.previousRunInterrupted = lock.held() && SameInstallation(lock.abandoned(), about);
    return true;
  }
  s.st.installLockRefused = true;
  s.Message(MsgType::Error, FormatText(text::kInstallLockRefused,
                                       {platform::InstallLockFile(prefix).string(), RefusalText(lock.refusal())}));
  s.progress().PhaseChanged(RunPhase::ReadyAgain);
  return false;
}

}  // namespace tvk
