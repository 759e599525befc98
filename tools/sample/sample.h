// The sample installation medium and the sample machine: what the README's
// main command installs on, and what the end-to-end tests start from.
// The medium is a complete one (every folder, archive and single file the
// file set reads, both documents as real PDFs, the RizA setups and
// "_dudodiz\Dudodiz.zip"); the machine has GstarCAD 2024, AutoCAD 2024 and
// Bricscad V24 registered the way these programs register themselves, and
// an AutoCAD LT 2015 folder that has to be chosen by hand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/sample/medium.h"

namespace tvk::testing {

// Install folders of the sample CAD programs (Windows paths).
inline constexpr std::string_view kSampleGstarFolder = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024";
inline constexpr std::string_view kSampleAcadFolder = "C:\\Program Files\\Autodesk\\AutoCAD 2024";
inline constexpr std::string_view kSampleBricsFolder = "C:\\Program Files\\Bricsys\\BricsCAD V24 pl_PL";
inline constexpr std::string_view kSampleLtFolder = "C:\\Program Files\\Autodesk\\AutoCAD LT 2015";
// The AutoCAD 2024 product sub-key (release R24.3, Polish).
inline constexpr std::string_view kSampleAcadProduct = "ACAD-7101:415";

// The company the sample machine's Windows was registered to: the owner
// the wizard proposes.
inline constexpr std::string_view kSampleOwner = "Pracownia Geodezyjna Łęg";

// A valid one-page PDF document showing `title` (ASCII).
std::string MinimalPdf(std::string_view title);

// Writes the sample medium below `root`; returns the files written
// (relative paths, as MakeMedium does).
std::vector<std::string> MakeSampleMedium(const std::filesystem::path& root,
                                          const MediumOptions& options = {});

// Registers the sample CAD programs on the current machine and creates their
// folders, programs and profile folders. Idempotent.
void RegisterSampleGstar2024();
void RegisterSampleAcad2024();
void RegisterSampleBricscadV24();
void PlaceSampleAcadLt2015();
void RegisterSampleOwner();
void MakeSampleMachine();

}  // namespace tvk::testing
