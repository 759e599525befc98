// The names the record's document gives the kinds of change ("op"), and
// which kinds are the registry's: shared by its writing and its readings.
#pragma once

#include <string_view>
#include <utility>

#include "lifecycle/record.h"

namespace tvk::lifecycle {

inline constexpr std::pair<RecordedChange::What, std::string_view> kChangeOps[] = {
    {RecordedChange::What::ValueWritten, "value"},   {RecordedChange::What::ValueDeleted, "valueDeleted"},
    {RecordedChange::What::KeyCreated, "key"},       {RecordedChange::What::FileWritten, "file"},
    {RecordedChange::What::FolderCreated, "folder"}, {RecordedChange::What::Removed, "removed"},
    {RecordedChange::What::Moved, "moved"},
};

inline bool IsRegistryChange(RecordedChange::What what) {
  return what == RecordedChange::What::ValueWritten || what == RecordedChange::What::ValueDeleted ||
         what == RecordedChange::What::KeyCreated;
}

}  // namespace tvk::lifecycle
