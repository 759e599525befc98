// A quick reading of an installation record laid out as this program
// writes it. A record lists every installed file (megabytes for a large
// installation), and checking, listing and uninstalling read it first: built
// into a JSON tree and taken apart again, it cost a check about a fifth of
// its time. This reads the text once, straight into the record.
#pragma once

#include <optional>
#include <string_view>

#include "lifecycle/record.h"

namespace tvk::lifecycle {

// The record, when `bytes` is a whole, sound record in the plain form this
// program writes: the members it writes (in any order, each once), strings
// of UTF-8 with the escapes of ASCII characters only, whole non-negative
// numbers. Anything else (other members, other escapes, fractions, another
// format, a member missing or of another type, text that is not JSON at
// all) gives nothing: the caller reads such a document with the JSON parser
// (ParseRecord), which takes every valid form and says what is wrong.
// Whatever this gives, the parser gives alike.
std::optional<InstallationRecord> ScanRecord(std::string_view bytes);

}  // namespace tvk::lifecycle
