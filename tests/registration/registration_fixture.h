// Shared set-up of the registration tests: a throwaway machine, a run's
// context with a recording user interface, the run's folders and registry
// shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/prefix/machine.h"
#include "support/product.h"
#include "testkit/run_fixture.h"

namespace tvk::testing {

class RegistrationTest : public RunContextTest {
 protected:
  static constexpr const char* kProductDir = "C:\\CAD\\TervoK V17\\";

  RegistrationTest() { folders.product = kProductDir; }

  RunFolders folders;

  platform::Registry& reg() { return prefix.machine().registry(); }
  void Set(platform::RegRoot root, const std::string& key, const std::string& name,
           const std::string& value) {
    auto opened = reg().OpenOrCreate(root, key);
    ASSERT_TRUE(opened) << key;
    opened.key->WriteString(name, value);
  }
  std::optional<std::string> Get(platform::RegRoot root, const std::string& key,
                                 const std::string& name) {
    auto opened = reg().OpenReadOnly(root, key);
    if (!opened) return std::nullopt;
    return opened.key->ReadString(name);
  }
};

}  // namespace tvk::testing
