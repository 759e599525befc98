// Shared set-up of the CAD integration tests: a throwaway machine, a run's
// context with a recording user interface, the product folder and the
// fixture files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testkit/run_fixture.h"

namespace tvk::testing {

inline std::string CadFixture(const std::string& name) {
  std::ifstream in(std::string(TVK_SOURCE_DIR) + "/tests/cad/data/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CadTest : public RunContextTest {
 protected:
  static constexpr const char* kProductDir = "C:\\CAD\\TervoK V17\\";
};

}  // namespace tvk::testing
