/*
 * Cuts delimiter-separated folder lists into items and reduces a list to one expanded folder.
 * ExpandListEnvVar drives the work: SplitList yields the items, ExpandFirstReference swaps one
 * %NAME% for what GetEnvVar returns, and the result overwrites the caller's text. Nothing is kept
 * between calls.
 */
#include "discovery/envlist.h"

#include "platform/text/codepage.h"
#include "platform/prefix/environment.h"

namespace tvk {
namespace {

// Removes blanks and control characters at both ends.
std::string Trim(std::string_view text) {
  // The casts keep UTF-8 bytes from 0x80 up from comparing as negative and being trimmed as
  // blanks.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Position of `needle` in `text` ignoring the case of the letters A to Z.
std::size_t FindNoCase(std::string_view text, std::string_view needle) {
  const std::string lowerText = platform::AsciiLower(text);
  const std::string lowerNeedle = platform::AsciiLower(needle);
  return lowerText.find(lowerNeedle);
}

// The item with its first %NAME% reference replaced by the variable's value.
std::string ExpandFirstReference(const std::string& item) {
  // For "%APPDATA%\X" open is 0 and close is 8, so name is the 7 characters between. Without a
  // second percent sign name runs to the end, the rebuilt reference is not found and the item
  // comes back unchanged.
  const std::size_t open = item.find('%');
  const std::size_t close = item.find('%', open + 1);
  const std::string name =
      item.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const std::string reference = "%" + name + "%";
  const std::size_t at = FindNoCase(item, reference);
  if (at == std::string::npos) return item;
  std::string expanded = item;
  expanded.replace(at, reference.size(), GetEnvVar(name));
  return expanded;
}

}  // namespace

TLista SplitList(std::string_view text, char delimiter) {
  TLista items;
  std::string rest(text);
  if (delimiter == ' ') rest = Trim(rest);
  while (rest.find(delimiter) != std::string::npos) {
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t closing = rest.find('"', 1);
      if (closing != std::string::npos) {
        items.push_back(rest.substr(1, closing - 1));
        rest.erase(0, closing + 1);
        const std::size_t d = rest.find(delimiter);
        if (d != std::string::npos) rest.erase(0, d + 1);
      }
    }
    const std::size_t d = rest.find(delimiter);
    if (d == std::string::npos) {
      items.emplace_back();
    } else {
      items.push_back(Trim(std::string_view(rest).substr(0, d)));
      rest.erase(0, d + 1);
    }
    // Drops the rest of a run of blanks, so "a   b" gives "a" and "b" without empty items between
    // them.
    if (delimiter == ' ') rest = Trim(rest);
  }
  items.push_back(Trim(rest));
  return items;
}

std::string GetEnvVar(std::string_view name) {
  return platform::GetEnvVar(name).value_or(std::string());
}

void ExpandListEnvVar(std::string& text, std::string_view marker) {
  if (text.empty()) return;
  for (const std::string& item : SplitList(text, ';')) {
    if (item.find(marker) == std::string::npos || item.find('%') == std::string::npos) continue;
    // No break: a later match overwrites an earlier one. The items are copies made before the
    // loop, so changing text does not disturb it.
    text = ExpandFirstReference(item);
  }
}

}  // namespace tvk
