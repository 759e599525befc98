/*
 * Generates a sample installation medium on the host disk from three fixed lists: plain folders,
 * archives and single files. MakeMedium walks them in that order, derives names and bytes from the
 * folder name and an index, and writes through WriteHostFile or WriteZip. Paths stay relative and
 * backslash-separated in the lists and in the returned vector; HostOf converts them at the moment
 * of writing. Failures surface as exceptions and leave what was already written in place.
 */
#include "tools/sample/medium.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// Folders that hold the archive-guarded content and its version file.
const std::vector<std::string> kVersionedFolders = {"_ark", "_dwg", "_hlpK", "_wskazniki", "_mnu"};

std::vector<std::string> ReleaseFolders() {
  std::vector<std::string> names = {"_acx00", "_acx04", "_acx07", "_acx10", "_acx11",
                                    "_acx12", "_acx13", "_acx15"};
  for (int year = 17; year <= 24; ++year) names.push_back("_acx" + std::to_string(year));
  for (int v = 10; v <= 25; ++v) names.push_back("_acxB" + std::to_string(v));
  // The _acxG numbers skip 13 and 14, hence two loops.
  for (int v : {10, 11, 12}) names.push_back("_acxG" + std::to_string(v));
  for (int v = 15; v <= 25; ++v) names.push_back("_acxG" + std::to_string(v));
  names.push_back("_acxZ17");
  for (auto& n : names) n = "x64\\" + n;
  return names;
}

// Appends the parts between backslashes one at a time, so "x64\_acx17" becomes root/x64/_acx17.
// Empty parts from doubled or trailing backslashes are skipped, and an empty path gives root
// itself.
fs::path HostOf(const fs::path& root, std::string_view relative) {
  fs::path p = root;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) p /= std::string(relative.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

void WriteHostFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers both the open
  // and the write.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string FolderOf(std::string_view relative) {
  const auto cut = relative.rfind('\\');
  return cut == std::string_view::npos ? std::string() : std::string(relative.substr(0, cut));
}

// Compares the whole relative path: "_mnu" matches, "_mnu\_gs" does not.
bool Versioned(std::string_view folder) {
  for (const auto& f : kVersionedFolders)
    if (f == folder) return true;
  return false;
}

}  // namespace

std::vector<std::string> MediumPlainFolders() {
  std::vector<std::string> folders = ReleaseFolders();
  for (const char* f : {"_ini", "_exe", "_mnu", "_mnu\\_ac", "_mnu\\_ac9", "_mnu\\_br", "_mnu\\_gs",
                        "_com", "_tmp", "_Szablony\\_aeb", "_Szablony\\_krp", "Dokumentacja", "_fasA",
                        "_fasLE", "_fasLC", "_fasB", "_fasG", "_fasZ"})
    folders.emplace_back(f);
  return folders;
}

std::vector<std::string> MediumArchives() {
  std::vector<std::string> archives;
  for (const char* lib : {"x64\\_dllA", "x64\\_dllB", "x64\\_dllZ", "x64\\_dllG8", "x64\\_dllG16",
                          "x64\\_dllG", "x64\\_dllG20", "x64\\_dllG23", "x86\\_dllG"})
    archives.push_back(std::string(lib) + "\\_dll.zxt");
  for (const char* name : {"_ark", "_dwg", "_hlpB", "_hlpK", "_wskazniki"})
    archives.push_back(std::string(name) + "\\" + name + ".zxt");
  archives.emplace_back("_dudodiz\\Dudodiz.zip");
  return archives;
}

std::vector<std::string> MediumSingleFiles() {
  return {"Czytaj aktualizacje.pdf", "x64\\TvkV17.exe", "x64\\Uninstall.exe", "x64\\XCRun.dll",
          "TvkV17.ico"};
}

std::string MediumFileName(std::string_view folderOrArchive, int index) {
  std::string_view folder = folderOrArchive;
  const auto last = folder.rfind('.');
  // A dot in the last path component marks an archive, so "x64\_dllG23\_dll.zxt" is cut to
  // "x64\_dllG23". A plain folder added to the lists must therefore have no dot in its last
  // component.
  if (last != std::string_view::npos && folder.find('\\', last) == std::string_view::npos)
    folder = folder.substr(0, folder.rfind('\\'));  // an archive: named after its folder
  // Without a backslash rfind returns npos, and npos + 1 wraps to 0, so the whole name becomes the
  // stem.
  std::string_view stem = folder.substr(folder.rfind('\\') + 1);
  if (!stem.empty() && stem.front() == '_') stem.remove_prefix(1);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", index);
  return std::string(stem) + "_" + digits + ".dat";
}

std::string MediumFileContent(std::string_view name, std::uint64_t size) {
  std::uint64_t seed = 1469598103934665603ULL;
  // Content depends on the name and size alone: x64\_dllG and x86\_dllG both yield dllG_001.dat
  // with identical bytes. Reading the characters as unsigned keeps values above 127 from being
  // sign-extended.
  for (unsigned char c : name) seed = (seed ^ c) * 1099511628211ULL;
  std::string data(size, '\0');
  const std::uint64_t half = size / 2;
  for (std::uint64_t i = 0; i < half; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes the top byte because the low bits of a power-of-two linear congruential generator
    // repeat with short periods.
    data[i] = static_cast<char>(seed >> 56);
  }
  static constexpr std::string_view kText = "Tervo_K V17 medium file ";
  // A size of 64 gives 32 pseudo-random bytes, then the 24-character text once and its first 8
  // characters again. With an odd size the extra byte falls into this text half.
  for (std::uint64_t i = half; i < size; ++i) data[i] = kText[(i - half) % kText.size()];
  return data;
}

void WriteZip(const fs::path& file, const std::vector<ZipEntrySpec>& entries, bool compress) {
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (za == nullptr) throw std::runtime_error("cannot create " + file.string());
  for (const auto& e : entries) {
    zip_int64_t index = -1;
    if (e.folder) {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the buffer with the caller, and libzip reads it during zip_close, so
      // the entries must stay alive and unchanged until then.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      const zip_flags_t encoding = e.cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
      // With the overwrite flag, a repeated name replaces the earlier entry instead of failing.
      index = src ? zip_file_add(za, e.name.c_str(), src, encoding | ZIP_FL_OVERWRITE) : -1;
      // libzip takes over the source only when the add succeeds; otherwise it has to be freed
      // here.
      if (index < 0 && src) zip_source_free(src);
    }
    if (index < 0) {
      // Copied before zip_discard, which frees the archive that owns the message.
      const std::string why = zip_strerror(za);
      zip_discard(za);
      throw std::runtime_error("cannot add " + e.name + ": " + why);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (!e.folder)
      zip_set_file_compression(za, i, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 1 : 0);
    // The Unix file mode sits in the upper 16 bits of the external attributes; the link target is
    // the entry's ordinary data.
    if (e.symlink)
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  // The archive is actually written here, so disk errors appear at this point. A failed close
  // leaves the handle open, which is why it is then discarded.
  if (zip_close(za) != 0) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error("cannot write " + file.string() + ": " + why);
  }
}

std::vector<std::string> MakeMedium(const fs::path& root, const MediumOptions& o) {
  std::vector<std::string> written;
  // An empty std::function would throw if called, so it is tested first and means that everything
  // is included.
  const auto included = [&](std::string_view folder) { return !o.include || o.include(folder); };
  const std::string inf = std::to_string(o.version);
  const auto put = [&](const std::string& relative, std::string_view bytes) {
    WriteHostFile(HostOf(root, relative), bytes);
    written.push_back(relative);
  };
  for (const std::string& folder : MediumPlainFolders()) {
    if (!included(folder)) continue;
    fs::create_directories(HostOf(root, folder));
    for (int i = 1; i <= o.filesPerFolder; ++i) {
      const std::string name = MediumFileName(folder, i);
      put(folder + "\\" + name, MediumFileContent(name, o.fileBytes));
    }
    if (folder == "_exe")
      for (const char* dll : {"shapelib.dll", "unitres.dll"}) put(folder + "\\" + dll, MediumFileContent(dll, o.fileBytes));
    // "_mnu" is the one plain folder that is versioned; with version 17 its file holds the text
    // "17".
    if (o.version > 0 && Versioned(folder)) put(folder + "\\Version17.inf", inf);
  }
  for (const std::string& archive : MediumArchives()) {
    const std::string folder = FolderOf(archive);
    if (!included(folder)) continue;
    std::vector<ZipEntrySpec> entries;
    for (int i = 1; i <= o.filesPerArchive; ++i) {
      const std::string name = MediumFileName(archive, i);
      entries.push_back({name, MediumFileContent(name, o.fileBytes)});
    }
    // The same number goes inside the archive and beside it, so the two copies agree.
    if (o.version > 0 && Versioned(folder)) {
      entries.push_back({"Version17.inf", inf});
      put(folder + "\\Version17.inf", inf);
    }
    WriteZip(HostOf(root, archive), entries, o.compress);
    written.push_back(archive);
  }
  // These files are written whatever the include filter says.
  for (const std::string& single : MediumSingleFiles())
    put(single, MediumFileContent(single, o.fileBytes));
  // With default options this lists 152 paths: 65 folders with 2 files, 2 DLLs, 15 archives and 5
  // single files. A positive version adds 5 .inf files.
  return written;
}

}  // namespace tvk::testing
