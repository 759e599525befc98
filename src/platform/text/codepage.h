// Text encodings: UTF-8 (the program's text), UTF-16 (the hives, shell
// links) and the ANSI code page of the machine (files the CAD programs and
// the product read). The code page is HKLM\System\CurrentControlSet\Control
// \Nls\CodePage "ACP" of the current machine (1252 when unset).
//
// This floor knows no machine: the machine (platform/prefix) registers the
// function that reads its code page, once, when the program starts.
#pragma once

#include <string>
#include <string_view>

namespace tvk::platform {

// Gives the code page the machine in use names, or 0 when it names none
// (or none that is a number above 0).
using AnsiCodePageSource = int (*)();
void SetAnsiCodePageSource(AnsiCodePageSource source);
// The registered source's code page; 1252 when it gives 0 or none is set.
int AnsiCodePage();
// While one lives (they may nest), AnsiCodePage() asks the source once and
// gives that answer: for one step of work that converts many texts, during
// which the machine's code page does not change. One thread, as the work
// that converts.
class AnsiCodePageHold {
 public:
  AnsiCodePageHold();
  ~AnsiCodePageHold();
  AnsiCodePageHold(const AnsiCodePageHold&) = delete;
  AnsiCodePageHold& operator=(const AnsiCodePageHold&) = delete;
};
// UTF-8 -> ANSI bytes; a character the code page cannot hold becomes '?'.
std::string ToAnsi(std::string_view utf8);
std::string ToAnsi(std::string_view utf8, int codePage);
// ANSI bytes -> UTF-8.
std::string FromAnsi(std::string_view ansi);
std::string FromAnsi(std::string_view ansi, int codePage);

// Lossless for valid input; an invalid UTF-8 byte becomes U+FFFD, a lone
// surrogate is encoded as its three-byte form (WTF-8) so it round-trips.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Letters A to Z (only) to lower case / upper case; everything else kept.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
// Case-insensitive comparison of UTF-8 texts as Wine compares names: each
// UTF-16 unit lowered with the table the registry uses (casefold.h).
bool SameTextNoCase(std::string_view a, std::string_view b);
// Order of names without regard to case (the same folding, per UTF-16
// unit; the shorter name first on a common prefix): <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);
// A key that is equal for two names exactly when SameTextNoCase holds for
// them: each character folded as SameTextNoCase folds it.
std::u32string FoldNoCase(std::string_view text);

}  // namespace tvk::platform
