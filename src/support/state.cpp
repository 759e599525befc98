/*
 * Looks up chosen Tags without inserting entries, and bounds the owner name.
 */
#include "support/state.h"

#include "platform/text/codepage.h"

namespace tvk {

std::int32_t InstallerState::ChosenTag(std::int32_t environment) const {
  const auto it = chosenTags.find(environment);
  return it == chosenTags.end() ? -1 : it->second;
}

void InstallerState::SetOwner(std::string_view owner) {
  std::string ansi = platform::ToAnsi(owner);
  // Cut before converting back: the limit counts code-page bytes, not UTF-8.
  if (ansi.size() > 255) ansi.resize(255);
  sOwner = platform::FromAnsi(ansi);
}

}  // namespace tvk
