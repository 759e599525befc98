// Wiring the product into the chosen CAD: startup loader files, the
// adaptation of an earlier version's loader, the CAD profile settings.
// Each step takes the few values of the plan and the run it needs.
#pragma once

#include <string>
#include <string_view>

#include "support/install_plan.h"
#include "support/run_context.h"

namespace tvk {

// Startup loader files in the product folder (acaddoc.lsp, on_doc_load.lsp,
// gcad.lsp). A write failure is raised as platform::IoError.
void WriteAcadLoader(std::string_view productFolder);
void WriteBricsLoader(std::string_view productFolder, const Release& release);
void WriteGstarLoader(std::string_view productFolder);

// Changes the loader of the previous version (next to the plan's target
// folder) so it no longer loads this version's menus; a loader that cannot
// be rewritten is told in a box.
void AdaptPreviousLoader(UserInterface& ui, const InstallPlan& plan);

// CAD profile settings (current user). `productFolder` as RunFolders keeps
// it; a profile that is missing is noted in the run's log.
void AddAcadSupportPath(RunContext& ctx, std::string_view productKey, std::string_view productFolder);
void SetAcadWorkspace(RunContext& ctx, const Release& release, std::string_view profileGeneralKey);
// Sets the workspace and LISP loading of GstarCAD's profile and gives its
// key ("" when the release has no profile).
std::string SetGstarProfile(const Release& release);
void AddGstarSupportPath(RunContext& ctx, std::string_view profileKey, std::string_view productFolder);

}  // namespace tvk
