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

// Shows the PDF `fileName` of the medium (sSourceDir) in a viewer window with
// this caption, or the missing-file message.
void ShowDocument(Session& s, std::string_view caption, std::string_view fileName);

}  // namespace tvk
