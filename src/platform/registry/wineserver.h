// Keeping a wineserver from starting on a prefix for a short while.
//
// A wineserver starting on a prefix first takes a write lock (fcntl) on the
// `lock` file of its server folder; when another process holds that lock it
// exits at once with status 2, and the Wine program that started it tries
// to reach a server again for about five seconds before it gives up. So,
// while this guard holds the lock, no wineserver starts on the prefix, and
// a Wine program started meanwhile goes on once the guard is released
// (after a save of a hive, a matter of milliseconds).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace tvk::platform {

class WineserverStartGuard {
 public:
  // Takes the lock in every server folder a Wine program started now would
  // use, making the folders as Wine makes them (mode 0700) where missing. A
  // folder that is not the user's own, or open to others, is left alone.
  explicit WineserverStartGuard(const std::filesystem::path& prefixDir);
  ~WineserverStartGuard();
  WineserverStartGuard(const WineserverStartGuard&) = delete;
  WineserverStartGuard& operator=(const WineserverStartGuard&) = delete;

  // A wineserver holds one of the locks: it runs now.
  bool serverRunning() const { return running_; }

 private:
  std::vector<int> fds_;
  bool running_ = false;
};

// Host folder of the wineserver that runs on this prefix, when one runs.
std::optional<std::filesystem::path> RunningWineserver(const std::filesystem::path& prefixDir);

}  // namespace tvk::platform
