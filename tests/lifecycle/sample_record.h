// A record with a change of every kind, values of every type and texts that
// need escaping in JSON, for tests of the record's document.
#pragma once

#include <string>
#include <utility>

#include "lifecycle/record.h"

namespace tvk::lifecycle {

inline InstallationRecord SampleRecord(std::string name) {
  using platform::Before;
  using platform::RegRoot;
  using platform::RegType;
  using What = RecordedChange::What;
  InstallationRecord r;
  r.programVersion = "17.25.04.2";
  r.name = std::move(name);
  // The values are given by position, so a change in the order of the plan's fields changes what
  // they mean here.
  r.plan = {3, "GstarCAD", "2024", "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\",
            "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\", "Pracownia Łęg", true, false, false,
            true, false, true};
  r.result = "aborted";
  r.message = "Przerwano";
  r.cutShort = {"C:\\medium\\a do C:\\b"};
  r.writtenAt = "2026-12-18T04:00:00.000+01:00";
  RecordedChange value;
  value.what = What::ValueWritten;
  value.root = RegRoot::CurrentUser;
  value.key = "Software\\Velmark\\TervoK";
  value.name = "Owner";
  value.type = RegType::Sz;
  // Mixes non-ASCII letters, quotes, a tab, a control character, a slash and a backslash, so that
  // the writer has to escape some and keep the others.
  value.text = "Łęg \"x\"\t\x01/\\";
  value.before = Before::Present;
  value.beforeType = RegType::Binary;
  // The length is given because the first byte is zero; without it the string would end up empty.
  value.beforeData = std::string("\0\xff\x01", 3);
  RecordedChange dword = value;
  dword.name = "";
  dword.type = RegType::Dword;
  dword.text.clear();
  // The largest 32-bit value, which a signed 32-bit number could not hold.
  dword.number = 4294967295;
  dword.before = Before::Absent;
  dword.beforeType = RegType::None;
  dword.beforeData.clear();
  RecordedChange key;
  key.what = What::KeyCreated;
  key.key = "Software\\Nowy";
  key.before = Before::Absent;
  RecordedChange file;
  file.what = What::FileWritten;
  file.hostPath = "/p/drive_c/Program Files/TervoK V17/a.dat";
  file.windowsPath = "C:\\Program Files\\TervoK V17\\a.dat";
  // As long as a SHA-256 digest in hexadecimal: 64 digits.
  file.sha256 = std::string(64, 'a');
  file.size = 19944;
  file.before = Before::Absent;
  RecordedChange replaced = file;
  replaced.hostPath = "/p/drive_c/Program Files/TervoK V17/b.ini";
  replaced.windowsPath = "C:\\Program Files\\TervoK V17\\b.ini";
  replaced.before = Before::Present;
  replaced.beforeData = "[a]\r\nb=1\r\n";
  RecordedChange outside = file;
  outside.hostPath = "/elsewhere/c.txt";
  // A file with no Windows path, digest or size, so the document also has to carry these when
  // empty.
  outside.windowsPath = "";
  outside.sha256.clear();
  outside.size = 0;
  RecordedChange folder;
  folder.what = What::FolderCreated;
  folder.hostPath = "/p/drive_c/Program Files/TervoK V17";
  folder.windowsPath = "C:\\Program Files\\TervoK V17";
  RecordedChange moved = folder;
  moved.what = What::Moved;
  moved.target = "/p/drive_c/Program Files/TervoK V17_";
  RecordedChange removed = file;
  removed.what = What::Removed;
  removed.sha256.clear();
  removed.size = 0;
  removed.before = Before::Present;
  removed.beforeData = "bytes";
  // Copied from value, so it keeps that one's before-image of three binary bytes; only the new
  // type and text are emptied.
  RecordedChange deleted = value;
  deleted.what = What::ValueDeleted;
  deleted.type = RegType::None;
  deleted.text.clear();
  // Tests rely on this order: one takes changes[4] as a written file, another keeps the first five
  // entries. Add new entries at the end.
  r.changes = {value, dword, key, folder, file, replaced, outside, moved, removed, deleted};
  return r;
}

}  // namespace tvk::lifecycle
