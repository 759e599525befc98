/*
 * Derives the records' folder form on each call; targetFolder itself stays plain.
 */
#include "support/install_plan.h"

#include "support/helpers.h"

namespace tvk {

std::string InstallPlan::ProductFolder() const { return StoredFolder(targetFolder); }

}  // namespace tvk
