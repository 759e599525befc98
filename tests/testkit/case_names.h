// Names of the cases of parameterised tests. CTest lists each case under its
// name; a case named by its index alone cannot be told apart from its
// neighbours, and a parameter printed as raw bytes holds memory contents that
// differ from run to run, so two listings could not be compared. Every table
// of cases therefore names its rows through one of these.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tvk::testing {

// `label` as a GoogleTest name, which may hold ASCII letters, digits and
// '_' only: every run of other bytes becomes one '_', none stands at either
// end, and a label with nothing to keep is "Empty".
inline std::string CaseName(std::string_view label) {
  std::string name;
  bool gap = false;
  for (const char ch : label) {
    const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!kept) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += ch;
  }
  return name.empty() ? "Empty" : name;
}

// Name generator for tables whose rows carry their own name in a member
// `name`: INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, Values(...), ByCaseName()).
struct ByCaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace tvk::testing
