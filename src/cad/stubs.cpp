// Placeholders until the CAD integration steps land; each is removed in the
// commit that adds the real function.
#include "cad/cad.h"

namespace tvk {
void WriteAcadLoader(Session&) {}
void WriteBricsLoader(Session&) {}
void WriteGstarLoader(Session&) {}
void AdaptPreviousLoader(Session&) {}
void AddAcadSupportPath(Session&, std::string_view) {}
void SetAcadWorkspace(Session&) {}
void SetGstarProfile(Session&) {}
void AddGstarSupportPath(Session&) {}
}  // namespace tvk
