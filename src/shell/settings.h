// Settings of the wizard that the product's vendor may change without a new
// build: the web address shown on the first page and the author credit of
// the DUDODIZ module. Defaults are built in; the host environment variables
// TVK_WEB_URL and TVK_AUTHOR override them when set and not empty.
#pragma once

#include <string>

namespace tvk {

struct ShellSettings {
  std::string webUrl;
  std::string authorCredit;

  static ShellSettings Defaults();
  static ShellSettings FromEnvironment();
};

}  // namespace tvk
