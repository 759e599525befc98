// SIGINT and SIGTERM during an unattended run: the handler only records the
// signal in an async-signal-safe flag; the run turns it into the abort
// request (the window's stop token) the next time it lets pending messages
// run, exactly as "Przerwij..." answered Yes does.
#pragma once

namespace tvk {

// Installs the handlers for SIGINT and SIGTERM (interrupted system calls
// are not restarted) and clears the flag.
void InstallAbortSignalHandlers();
// The number of the first signal received since installation, 0 if none.
int AbortSignalReceived();
// Clears the flag (tests).
void ClearAbortSignal();

}  // namespace tvk
