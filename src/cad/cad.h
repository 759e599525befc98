// Wiring the product into the chosen CAD: startup loader files, the
// adaptation of an earlier version's loader, the CAD profile settings.
// Every step reads and writes the session's installer state.
#pragma once

#include <string_view>

#include "support/session.h"

namespace tvk {

// Startup loader files in sProductDir (acaddoc.lsp, on_doc_load.lsp,
// gcad.lsp). A write failure is raised as platform::IoError.
void WriteAcadLoader(Session& s);
void WriteBricsLoader(Session& s);
void WriteGstarLoader(Session& s);

// Changes the loader of the previous version so it no longer loads this
// version's menus.
void AdaptPreviousLoader(Session& s);

// CAD profile settings (current user).
void AddAcadSupportPath(Session& s, std::string_view productKey);
void SetAcadWorkspace(Session& s);
void SetGstarProfile(Session& s);
void AddGstarSupportPath(Session& s);

}  // namespace tvk
