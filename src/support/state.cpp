#include "support/state.h"

#include "platform/text/codepage.h"

namespace tvk {

void InstallerState::SetOwner(std::string_view owner) {
  std::string ansi = platform::ToAnsi(owner);
  if (ansi.size() > 255) ansi.resize(255);
  sOwner = platform::FromAnsi(ansi);
}

}  // namespace tvk
