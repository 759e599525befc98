// The record's JSON text (record.h), and the one case rule of names.
//
// A record is a JSON object: `format`, `program` {name, version}, `name`,
// `plan`, `outcome` {result, message, cutShort}, `writtenAt`, `folders`
// (each folder of the files named once: {host, windows}) and `changes`, in
// order. A file's change names its folder by number and its own name, so
// that thousands of installed files cost little more than their names and
// digests. Binary data (before-images) is base64.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lifecycle/record.h"

namespace tvk::lifecycle {

// The document of `head` (all but its changes) with `changes`, given to
// `put` in pieces of a few dozen kilobytes, in order: `changes` is asked
// twice (the folders the changes name come before them).
void WriteDocument(const InstallationRecord& head, const ChangeSource& changes,
                   const std::function<void(std::string_view)>& put);
// The whole document of `record`.
std::string RecordDocument(const InstallationRecord& record);
// nullopt when `bytes` is no record of a known format; `why` then says
// what is wrong (Polish). A record as this program writes it is read by
// ScanRecord (record_scan.h); any other is parsed by ParseRecordTree.
std::optional<InstallationRecord> ParseRecord(std::string_view bytes, std::string* why = nullptr);
// The same through Qt's JSON parser, for a document in any valid JSON form.
std::optional<InstallationRecord> ParseRecordTree(std::string_view bytes, std::string* why = nullptr);
// The name of the installation the record names, as ParseRecord would give
// it, without parsing its changes where the document begins as this program
// writes it (format, program, name, then the plan and the changes): listing
// the installations of a machine then reads a few hundred bytes of each
// record, not its megabytes. nullopt when the document is no record.
std::optional<std::string> ParseRecordName(std::string_view bytes);

// `name` in the registry's and file system's case rule, for comparing and
// sorting names without regard to case.
std::u16string FoldedName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

}  // namespace tvk::lifecycle
