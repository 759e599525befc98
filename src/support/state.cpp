#include "support/state.h"

#include "platform/codepage.h"

namespace tvk {

std::string_view AcadReleaseOf(int acadTag) {
  if (acadTag < 0 || acadTag >= static_cast<int>(AcadReleaseTable.size())) return {};
  return AcadReleaseTable[static_cast<std::size_t>(acadTag)];
}

std::string_view GstarReleaseOf(int gstarTag) {
  const int i = gstarTag - 4;
  if (i < 0 || i >= static_cast<int>(GstarReleaseTable.size())) return {};
  return GstarReleaseTable[static_cast<std::size_t>(i)];
}

void InstallerState::SetOwner(std::string_view owner) {
  std::string ansi = platform::ToAnsi(owner);
  if (ansi.size() > 255) ansi.resize(255);
  sOwner = platform::FromAnsi(ansi);
}

}  // namespace tvk
