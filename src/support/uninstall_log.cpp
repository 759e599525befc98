#include "support/uninstall_log.h"

#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"

namespace tvk {
namespace {

[[noreturn]] void ThrowNotOpen() {
  throw platform::IoError(platform::kErrorAccessDenied, "Plik \"Uninstall.dat\" nie jest otwarty.");
}

}  // namespace

std::string EncodeUninstallRecord(std::int32_t kind, std::string_view path) {
  std::string rec(kUninstallRecordSize, '\0');
  const auto k = static_cast<std::uint32_t>(kind);
  for (int i = 0; i < 4; ++i) rec[static_cast<std::size_t>(i)] = static_cast<char>((k >> (8 * i)) & 0xFF);
  std::string ansi = platform::ToAnsi(path);
  if (ansi.size() > 255) ansi.resize(255);
  rec[4] = static_cast<char>(static_cast<unsigned char>(ansi.size()));
  ansi.copy(rec.data() + 5, ansi.size());
  return rec;
}

std::vector<UninstallRecord> DecodeUninstallLog(std::string_view bytes, UninstallText text) {
  std::vector<UninstallRecord> records;
  for (std::size_t at = 0; bytes.size() - at >= kUninstallRecordSize; at += kUninstallRecordSize) {
    const std::string_view rec = bytes.substr(at, kUninstallRecordSize);
    std::uint32_t k = 0;
    for (int i = 0; i < 4; ++i) k |= std::uint32_t{static_cast<unsigned char>(rec[static_cast<std::size_t>(i)])} << (8 * i);
    // The length byte is at most 255, so the text always lies inside the
    // record's 255 text bytes.
    const std::string_view stored = rec.substr(5, static_cast<unsigned char>(rec[4]));
    records.push_back({static_cast<std::int32_t>(k),
                       text == UninstallText::Utf8 ? platform::FromAnsi(stored) : std::string(stored)});
  }
  return records;
}

void AppendUninstallRecord(platform::File& log, std::int32_t kind, std::string_view path) {
  if (!log.is_open())
    ThrowNotOpen();
  try {
    log.Write(EncodeUninstallRecord(kind, path));
  } catch (const platform::IoError&) {
    // What was written of this record goes again: the uninstaller reads
    // whole records only, and one torn record would shift all after it.
    try {
      const std::uint64_t at = log.Tell();
      log.TruncateTo(at - at % kUninstallRecordSize);
    } catch (const platform::IoError&) {
      // The write's own error is the one to report.
    }
    throw;
  }
  platform::ChangeJournal& journal = platform::Machine::Current().journal();
  if (journal.recording()) {
    platform::Change record;
    record.kind = platform::ChangeKind::LogRecord;
    record.path = log.path();
    record.text = std::string(path);
    record.number = kind;
    journal.Note(std::move(record));
  }
}

UninstallLog::~UninstallLog() {
  if (!file_) return;
  try {
    file_->Close();
  } catch (...) {
    // The run is already failing or finished; the descriptor is gone.
  }
}

void UninstallLog::Create(const std::string& path) { file_.emplace(platform::File::CreateAlways(path)); }

void UninstallLog::Append(std::int32_t kind, std::string_view path) {
  if (!file_)
    ThrowNotOpen();
  AppendUninstallRecord(*file_, kind, path);
}

void UninstallLog::Close() {
  file_->Flush();
  platform::File log = std::move(*file_);
  file_.reset();
  log.Close();
}

}  // namespace tvk
