// A chosen release: a CAD program and the Tag of its release button, with
// every conversion the installer needs (button name, release number,
// registry key, medium folders, settings entry, shortcut name, loader,
// installation sequence). What differs between the programs is in their
// descriptors (support/cad_program.h); this is all a plan needs to hold one.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvk {

struct InstallerState;
struct CadProgram;

// The steps an installation sequence is made of. The table names them;
// the installation run maps each to the work it does.
enum class InstallStep : std::uint8_t {
  RemoveOldLspFiles,  // deletes the obsolete LISP modules from the product folder
  FileSet,            // the product's files; a failure ends the sequence
  AcadSupportPath,
  AcadLoader,
  AcadWorkspace,
  BricsLoader,
  GstarLoader,
  GstarProfile,
  GstarSupportPath,
};

// One step of a sequence. The file steps run one after another; the CAD
// integration steps follow them, each only while no abort was requested,
// and each only for the releases whose Tag is at least `fromTag`.
struct SequenceStep {
  InstallStep step;
  bool integration = false;
  int fromTag = std::numeric_limits<int>::min();
};

// The startup loader file the product writes into its folder.
struct LoaderFile {
  std::string_view name;    // "acaddoc.lsp"
  std::string_view marker;  // the call the previous version's loader is adapted in front of
};

struct Release {
  const CadProgram* program = nullptr;
  int tag = -1;

  // The environment number; -1 without a program.
  int Environment() const;
  std::string_view Name() const;
  // The year or version number of the release ("2024", "8", "24").
  int Number() const;
  std::string ButtonName() const;
  std::string ReleaseKey() const;
  std::string MediumFolder() const;
  std::string LibraryFolder() const;
  std::string MenuSubfolder() const;
  std::string FasFolder(bool extender) const;
  std::optional<std::pair<std::string, std::string>> SettingsEntry(bool toolkit) const;
  std::string ShortcutName() const;
  std::optional<LoaderFile> Loader() const;
  // The steps of the installation sequence that apply to this release, in order.
  std::vector<SequenceStep> Sequence() const;
};

// The release of a given environment and Tag (no program for an unknown
// environment).
Release ReleaseOf(int environment, int tag);
// The release the pages have chosen: the environment and the Tag the
// release page keeps for it.
Release ChosenRelease(const InstallerState& st);
}  // namespace tvk
