// A session on a throwaway machine: the machine prefix, a user interface
// that records every message box, and the session the work modules take.
// The base of the tests of each module that works through a Session.
#pragma once

#include <gtest/gtest.h>

#include "support/session.h"
#include "testkit/fake_ui.h"
#include "testkit/temp_prefix.h"

namespace tvk::testing {

class SessionTest : public ::testing::Test {
 protected:
  TempPrefix prefix;
  FakeUi ui;
  Session s{ui};
};

}  // namespace tvk::testing
