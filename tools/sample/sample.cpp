/*
 * Completes the generated medium with readable PDFs and setup files, and fills the current machine
 * with registry keys, folders and program files for several CAD programs. The medium side writes
 * host paths through WriteHost, while the machine side uses Windows paths and goes through Set,
 * Folder and CadProgram to the platform layer. The machine that Machine::Current() should return
 * has to be selected before the registration functions run. Helpers turn the failures they detect
 * into exceptions, so a registration stops at that point and keeps its earlier writes.
 */
#include "tools/sample/sample.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;

void WriteHost(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Works on the registry of whichever machine is current at the time of the call. OpenOrCreate
// makes a missing key, so callers need not create parents first.
void Set(RegRoot root, const std::string& key, std::string_view name, std::string_view value) {
  auto opened = platform::Machine::Current().registry().OpenOrCreate(root, key);
  if (!opened) throw std::runtime_error("cannot create the key " + key);
  opened.key->WriteString(name, value);
}

void Folder(const std::string& windowsPath) {
  if (!platform::CreateDirectoryTree(windowsPath)) {
    throw std::runtime_error("cannot create the folder " + windowsPath);
  }
}

// A CAD folder holding its main program file.
void CadProgram(std::string_view folder, std::string_view exe) {
  Folder(std::string(folder));
  const std::string file = std::string(folder) + "\\" + std::string(exe);
  // The text merely starts with the "MZ" mark of a DOS or Windows executable; it is a placeholder
  // and cannot be run.
  if (!platform::WriteFileAtomic(file, "MZ sample CAD program\r\n")) {
    throw std::runtime_error("cannot write " + file);
  }
}

// Looked up again on each call; an unset variable gives an empty string rather than an error.
std::string AppData() { return platform::GetEnvVar("APPDATA").value_or(""); }

}  // namespace

std::string MinimalPdf(std::string_view title) {
  std::string text;
  for (char c : title) {
    // Parentheses delimit a PDF string and the backslash is its escape character, so "A(b)" has to
    // be written as "A\(b\)".
    if (c == '(' || c == ')' || c == '\\') text += '\\';
    text += c;
  }
  const std::string content = "BT /F1 24 Tf 72 770 Td (" + text + ") Tj ET\n";
  // Position i holds object i + 1, and references such as "3 0 R" rely on that, so reordering the
  // array means renumbering them. /Length is taken from the finished content, after escaping and
  // including its last newline.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char entry[32];
    // The offset is recorded before the object is appended, so it points at the object's first
    // byte. The header is 9 bytes long, so object 1 gets 0000000009, and object 2, after 49 more
    // bytes, gets 0000000058. An entry must be exactly 20 bytes, which is why a space precedes the
    // newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t start = pdf.size();
  // /Size is 6 because the free entry 0 counts along with the five objects. The number after
  // startxref is the offset of the word "xref", taken before the table is appended.
  pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
         "\n%%EOF\n";
  return pdf;
}

// MakeMedium has to run first: it fills "Czytaj aktualizacje.pdf" with generated bytes, which the
// real PDF then replaces. That path is already in the list, so just the three new files are
// appended.
std::vector<std::string> MakeSampleMedium(const fs::path& root, const MediumOptions& options) {
  std::vector<std::string> files = MakeMedium(root, options);
  WriteHost(root / "Instalacja programu.pdf", MinimalPdf("Tervo_K V17 - Instalacja programu"));
  WriteHost(root / "Czytaj aktualizacje.pdf", MinimalPdf("Tervo_K V17 - Historia zmian"));
  WriteHost(root / "_RizA" / "VozeRureru_setup.exe", "MZ VozeRureru demo setup\r\n");
  WriteHost(root / "_RizA" / "Rad2Evo_setup.exe", "MZ Rad2Evo demo setup\r\n");
  for (const char* name : {"Instalacja programu.pdf", "_RizA\\VozeRureru_setup.exe",
                           "_RizA\\Rad2Evo_setup.exe"}) {
    files.emplace_back(name);
  }
  return files;
}

void RegisterSampleGstar2024() {
  const std::string key = "Software\\Gstarsoft\\GstarCAD\\R24";
  const std::string data = AppData() + "\\Gstarsoft\\GstarCAD\\R24\\pl-PL";
  Set(RegRoot::LocalMachine, key, "CURVER", "pl-PL");
  Set(RegRoot::CurrentUser, key, "CURVER", "pl-PL");
  Set(RegRoot::CurrentUser, key + "\\pl-PL", "LOCATION", kSampleGstarFolder);
  const std::string profile = key + "\\pl-PL\\Profiles\\Default";
  // Passed with a literal %APPDATA%, whereas the GCAD value below uses the resolved folder, so
  // readers of this profile meet both forms.
  Set(RegRoot::CurrentUser, profile + "\\General", "TemplatePath",
      "%APPDATA%\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Template");
  // A semicolon-separated search list: the user's Support folder comes before the one in the
  // install folder.
  Set(RegRoot::CurrentUser, profile + "\\General", "GCAD",
      data + "\\Support;" + std::string(kSampleGstarFolder) + "\\Support");
  Set(RegRoot::CurrentUser, profile + "\\General Configuration", "MenuFile",
      "%APPDATA%\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Support\\gcad.cuix");
  CadProgram(kSampleGstarFolder, "gcad.exe");
  Folder(data + "\\Support");
  // The same folder that TemplatePath names once %APPDATA% is resolved; the two spellings must be
  // changed together.
  Folder(data + "\\Template");
}

void RegisterSampleAcad2024() {
  const std::string release = "Software\\Autodesk\\AutoCAD\\R24.3";
  const std::string product = release + "\\" + std::string(kSampleAcadProduct);
  // Ends with a backslash, so the lines below append "Support" and "Template" without a separator.
  const std::string roaming = AppData() + "\\Autodesk\\AutoCAD 2024\\R24.3\\plk\\";
  Set(RegRoot::LocalMachine, product, "Location", kSampleAcadFolder);
  Set(RegRoot::LocalMachine, product, "LangAbbrev", "plk");
  // Holds the name of the product sub-key under the release, which leads from the release key to
  // the product key.
  Set(RegRoot::CurrentUser, release, "CurVer", kSampleAcadProduct);
  Set(RegRoot::CurrentUser, product, "RoamableRootFolder", roaming);
  // This value names the profile, and the key built on the next line must use exactly the same
  // text.
  Set(RegRoot::CurrentUser, product + "\\Profiles", "", "<<Nienazwany profil>>");
  const std::string general = product + "\\Profiles\\<<Nienazwany profil>>\\General";
  Set(RegRoot::CurrentUser, general, "TemplatePath", roaming + "Template");
  Set(RegRoot::CurrentUser, general, "ACAD",
      roaming + "Support;" + std::string(kSampleAcadFolder) + "\\Support");
  CadProgram(kSampleAcadFolder, "acad.exe");
  Folder(roaming + "Support");
  Folder(roaming + "Template");
}

void RegisterSampleBricscadV24() {
  const std::string version = "SOFTWARE\\Bricsys\\Bricscad\\V24x64";
  const std::string product = version + "\\pl_PL";
  Set(RegRoot::LocalMachine, version, "CURVER", "pl_PL");
  Set(RegRoot::LocalMachine, product, "InstallDir", kSampleBricsFolder);
  // "Default" must match the profile component of the Config path below.
  Set(RegRoot::CurrentUser, product + "\\Profiles", "CurProfile", "Default");
  const std::string config = product + "\\Profiles\\Default\\Config";
  Set(RegRoot::CurrentUser, config, "PlotStylePath",
      "%APPDATA%\\Bricsys\\BricsCAD\\V24x64\\pl_PL\\PlotStyles");
  Set(RegRoot::CurrentUser, config, "TemplatePath",
      "%APPDATA%\\Bricsys\\BricsCAD\\V24x64\\pl_PL\\Templates");
  CadProgram(kSampleBricsFolder, "bricscad.exe");
  Folder(AppData() + "\\Bricsys\\BricsCAD\\V24x64\\pl_PL\\Support");
  Folder(AppData() + "\\Bricsys\\BricsCAD\\V24x64\\pl_PL\\Templates");
}

// Writes no registry key, so this program can't be found through the registry, just by its folder.
void PlaceSampleAcadLt2015() { CadProgram(kSampleLtFolder, "acadlt.exe"); }

void RegisterSampleOwner() {
  Set(RegRoot::CurrentUser, "Software\\Microsoft\\MS Setup (ACME)\\User info", "DefCompany",
      kSampleOwner);
}

// The steps write separate keys and folders, so their order does not matter, and a repeated run
// writes the same values again.
void MakeSampleMachine() {
  RegisterSampleOwner();
  RegisterSampleGstar2024();
  RegisterSampleAcad2024();
  RegisterSampleBricscadV24();
  PlaceSampleAcadLt2015();
}

}  // namespace tvk::testing
