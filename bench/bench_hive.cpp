// Speed of loading and saving a large registry hive, compared with copying
// the same file with cp.
//
// Usage: bench_hive [size in MB, default 40] [work folder, default /tmp] [keep]
// ("keep" leaves the generated hive in the work folder for profiling)
// Generates a hive of about that size (keys 3 to 7 levels deep; strings with
// escapes and non-ASCII letters, dwords, hex blobs over several lines,
// str(2) and str(7) values), then measures, best of several runs:
//   cp       copying the file with cp(1)
//   cp+sync  the same, then sync(1) of the copy and its folder: a durable copy
//   load     reading and parsing it
//   save     writing it back durably (text made piece by piece and written
//            to a temporary file as it is made, fsync, rename, fsync of the
//            folder)
// and prints MB/s and the ratio of each to cp and to cp+sync. The goal is a
// ratio to cp of at most 4 for load and for save.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry_writes.h"

namespace hive = tvk::platform::hive;

namespace {

const char16_t* const kWords[] = {u"Software", u"Velmark", u"Tervo", u"Settings", u"Profiles",
                                  u"Zażółć", u"Gęślą", u"Jaźń", u"Klucz", u"Wartość",
                                  u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", u"Options", u"Recent"};

std::u16string Word(std::mt19937& rng) {
  std::u16string w = kWords[rng() % std::size(kWords)];
  w += static_cast<char16_t>(u'0' + rng() % 10);
  return w;
}

hive::Value RandomValue(std::mt19937& rng, int i) {
  hive::Value v;
  v.name = Word(rng) + u" " + static_cast<char16_t>(u'A' + i % 26) + static_cast<char16_t>(u'a' + i % 23);
  switch (rng() % 6) {
    case 0:
      v.type = 1;
      v.data = hive::ToStringData(u"C:\\Program Files\\Tervo \"V17\"\\" + Word(rng) + u"\tx\u00e9\U0001F600");
      break;
    case 1: {
      v.type = 4;
      std::uint32_t d = rng();
      v.data.assign(reinterpret_cast<const char*>(&d), 4);
      break;
    }
    case 2:
      v.type = 3;
      for (int k = 0, n = 16 + rng() % 200; k < n; ++k) v.data.push_back(static_cast<char>(rng()));
      break;
    case 3:
      v.type = 2;
      v.data = hive::ToStringData(u"%ProgramFiles%\\" + Word(rng) + u"\\" + Word(rng));
      break;
    case 4:
      v.type = 7;
      v.data = hive::ToStringData(std::u16string(u"one\0two\0", 8) + Word(rng) + std::u16string(1, u'\0'));
      break;
    default:
      v.type = 1;
      v.data = hive::ToStringData(u"Zwykły tekst wartości numer " + Word(rng));
  }
  return v;
}

void Fill(hive::Key& key, std::mt19937& rng, int depth, std::size_t& budget) {
  const int values = static_cast<int>(rng() % 8);
  for (int i = 0; i < values && budget > 0; ++i) {
    hive::Value v = RandomValue(rng, i);
    budget -= std::min(budget, v.data.size() * 2 + 40);
    key.SetValue(std::move(v));
  }
  if (depth >= 7) return;
  const int subkeys = depth < 3 ? 12 : static_cast<int>(rng() % 5);
  for (int i = 0; i < subkeys && budget > 0; ++i) {
    hive::Key* sub = key.AddSubkey(Word(rng) + static_cast<char16_t>(u'a' + i), hive::FileTimeNow());
    Fill(*sub, rng, depth + 1, budget);
  }
}

// Runs of each measurement; the best one counts, as the one least disturbed
// by other work on the machine.
constexpr int kRuns = 9;

double BestMs(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40;
  const std::filesystem::path work =
      std::filesystem::path(argc > 2 ? argv[2] : "/tmp") / ("bench-hive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string file = (work / "system.reg").string();

  hive::Hive generated;
  generated.relativeTo = "REGISTRY\\\\Machine";
  generated.arch = "win64";
  std::mt19937 rng(17);
  while (hive::WriteHive(generated).size() < megabytes * 1000000) {
    std::size_t budget = megabytes * 1000000 / 8;
    Fill(generated.root, rng, 0, budget);
  }
  const std::string text = hive::WriteHive(generated);
  tvk::platform::RegistryWrites& writes = tvk::platform::RealRegistryWrites();
  hive::ReplaceHiveFile(file, text, writes);
  const double mb = static_cast<double>(text.size()) / 1e6;

  const std::string copy = (work / "copy.reg").string();
  const std::string cp = "cp '" + file + "' '" + copy + "'";
  const double cpMs = BestMs(kRuns, [&] {
    if (std::system(cp.c_str()) != 0) std::perror("cp");
  });
  // The like-for-like durable copy: a save flushes its file and folder.
  const std::string cpSync = cp + " && sync '" + copy + "' '" + work.string() + "'";
  const double cpSyncMs = BestMs(kRuns, [&] {
    if (std::system(cpSync.c_str()) != 0) std::perror("cp && sync");
  });
  // A loaded hive is freed outside the measured time, as the program keeps
  // its hives for as long as it runs.
  std::optional<hive::Hive> loaded;
  double loadMs = 1e30;
  for (int r = 0; r < kRuns; ++r) {
    loaded.reset();
    loadMs = std::min(loadMs, BestMs(1, [&] {
      loaded = hive::ParseHive(*hive::ReadHiveFile(file), hive::FileTimeNow());
    }));
  }
  const std::size_t keys = loaded->root.subkeys.size();
  // The text alone, into a reused buffer.
  std::string whole;
  const double writeMs = BestMs(kRuns, [&] { hive::WriteHive(*loaded, whole); });
  // Saved as the registry saves: the text goes to the file piece by piece
  // as it is made, through one reused buffer.
  std::string buffer;
  const double saveMs = BestMs(kRuns, [&] {
    hive::ReplaceHiveFile(
        file, [&](const hive::ByteSink& sink) { hive::WriteHive(*loaded, buffer, sink); }, writes);
  });
  // Saved as a registry write saves: renamed into place, flushed later.
  const double deferredMs = BestMs(kRuns, [&] {
    hive::ReplaceHiveFile(
        file, [&](const hive::ByteSink& sink) { hive::WriteHive(*loaded, buffer, sink); }, writes,
        hive::Durability::Deferred);
  });
  // The flush at the end of an installation step, after one such save.
  double flushMs = 1e30;
  for (int r = 0; r < kRuns; ++r) {
    hive::ReplaceHiveFile(
        file, [&](const hive::ByteSink& sink) { hive::WriteHive(*loaded, buffer, sink); }, writes,
        hive::Durability::Deferred);
    flushMs = std::min(flushMs, BestMs(1, [&] { hive::FlushHiveFile(file); }));
  }
  const bool identical = *hive::ReadHiveFile(file) == text;

  double loadAverage[3] = {0, 0, 0};
  if (getloadavg(loadAverage, 3) != 3) loadAverage[0] = -1;
  std::printf("hive: %.1f MB, %zu top-level keys, saved unchanged %s; best of %d runs, load average %.2f %.2f %.2f\n",
              mb, keys, identical ? "byte-identical" : "DIFFERENT", kRuns, loadAverage[0], loadAverage[1],
              loadAverage[2]);
  std::printf("%-8s %9s %9s %8s %12s\n", "", "ms", "MB/s", "x cp", "x cp+sync");
  auto row = [&](const char* name, double ms) {
    std::printf("%-8s %9.1f %9.1f %8.2f %12.2f\n", name, ms, mb / ms * 1000, ms / cpMs, ms / cpSyncMs);
  };
  row("cp", cpMs);
  row("cp+sync", cpSyncMs);
  row("load", loadMs);
  row("save", saveMs);
  row("save/def", deferredMs);
  row("flush", flushMs);
  std::printf("(the text alone, into one buffer: %.1f ms)\n", writeMs);
  if (argc > 3 && std::string(argv[3]) == "keep") {
    std::printf("kept %s\n", file.c_str());
  } else {
    std::filesystem::remove_all(work);
  }
  return identical ? 0 : 1;
}
