// Starting another program and showing documents of the medium.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/session.h"

namespace tvk {

// A program could not be started: "Failed to execute program.  Error Code %d".
class EExecuteError : public std::runtime_error {
 public:
  explicit EExecuteError(int code);
  int code() const { return code_; }
 private:
  int code_;
};

// Starts a Windows program (Windows path) with this parameter text and waits
// until it has ended; raises EExecuteError when it cannot be started.
void RunAndWait(std::string_view program, std::string_view parameters);

// Gives this process's time conversions a fixed zone, the one they use
// anyway: with TZ unset the C library looks at /etc/localtime again on
// every conversion (a stat per archive entry's time), with TZ naming that
// file it reads it once. TZ is set to ":/etc/localtime" when it is unset;
// the programs RunAndWait starts get the environment without it, as if it
// had never been set. (A program opened otherwise, a browser for a link,
// inherits it: it names the zone its C library reads when TZ is unset, so
// its times are the same.) To be called before other threads start.
void PinLocalTimeZone();

// Shows the PDF `fileName` of the medium (sSourceDir) in a viewer window with
// this caption, or the missing-file message.
void ShowDocument(Session& s, std::string_view caption, std::string_view fileName);

}  // namespace tvk
