// Tests that talk to real Wine. Outside CI they skip where Wine is missing;
// under CI=true such a test fails instead, so that a CI machine without
// Wine cannot pass silently.
//
// A real prefix is made by wineboot (about a minute): make one per test
// program or fixture, never per test.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tvk::testing {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Standard output of a shell command, and its exit status in `status`.
inline std::string RealWineShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool RealWineInstalled() {
  return RealWineShell("for c in wine wineboot wineserver; do command -v $c; done | wc -l") == "3\n";
}

// The environment part of a shell command that runs Wine on `prefix`
// quietly, without a display and without install dialogs.
inline std::string WineEnv(const std::filesystem::path& prefix) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX='" +
         prefix.string() + "' ";
}

// Makes a real prefix with wineboot and waits for its server to end.
// wineboot started beside other Wine programs now and then ends at once
// without making the prefix: a second attempt starts from an empty folder.
// Returns an error text (with what wineboot said), empty on success.
inline std::string MakeRealWinePrefix(const std::filesystem::path& prefix) {
  const std::string env = WineEnv(prefix);
  std::string said;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      RealWineShell(env + "wineserver -k >/dev/null 2>&1; timeout 60 " + env + "wineserver -w");
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(prefix, ec)) std::filesystem::remove_all(entry, ec);
    }
    said = RealWineShell("said=$(mktemp) && { timeout 300 " + env + "wineboot --init >\"$said\" 2>&1; timeout 120 " +
                         env + "wineserver -w; tail -n 5 \"$said\"; rm -f \"$said\"; }");
    if (std::filesystem::exists(prefix / "system.reg")) return {};
  }
  return "wineboot made no prefix in " + prefix.string() + " (twice); it said: " + said;
}

// Ends every Wine process of the prefix (teardown).
inline void KillRealWine(const std::filesystem::path& prefix) {
  const std::string env = WineEnv(prefix);
  RealWineShell(env + "wineserver -k >/dev/null 2>&1; timeout 60 " + env + "wineserver -w");
}

}  // namespace tvk::testing

// Skips the test (outside CI) or fails it (CI=true) when real Wine is
// missing. Use in a test body or in SetUp.
#define TVK_REQUIRE_REAL_WINE()                                                           \
  do {                                                                                    \
    if (!::tvk::testing::RealWineInstalled()) {                                           \
      if (::tvk::testing::InCi()) FAIL() << "real Wine (wine, wineboot, wineserver) is missing under CI"; \
      GTEST_SKIP() << "real Wine (wine, wineboot, wineserver) is not installed";          \
    }                                                                                     \
  } while (0)
