// tervok-setup with a display (Qt's offscreen platform): /SILENT installs
// with its progress window instead of progress lines, and the wizard window
// with /SUPPRESSMSGBOXES logs and answers its message boxes instead of
// showing them.
#include "setup_fixture.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

TEST_F(SetupTest, SilentWithADisplayInstallsWithItsProgressWindow) {
  WithOffscreenDisplay();
  windowLimitSeconds_ = 300;
  const SetupResult r = Run({"3", "/SILENT", "/RELEASE=2024"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  EXPECT_NE(r.log.find("Strona 7 \"Finish\"\n"), std::string::npos) << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: instalacja zakończona pomyślnie (kod wyjścia 0)\n")) << r.log;
  EXPECT_NE(r.out.find("Kod wyjścia: 0 (instalacja zakończona pomyślnie)\n"), std::string::npos) << r.out;
  EXPECT_TRUE(Exists(std::string(kGstarProduct) + "\\gcad.lsp"));
  // The window shows the progress: neither progress lines nor the note
  // about a missing display.
  EXPECT_EQ(r.err.find("Postęp instalacji"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Brak ekranu"), std::string::npos) << r.err;
}

// The machine prefix cannot be used: the window's error box is not shown
// (it would wait for a person) but logged with its answer, and the program
// ends.
TEST_F(SetupTest, WindowWithSuppressedMessageBoxesLogsThemInsteadOfShowing) {
  WithOffscreenDisplay();
  windowLimitSeconds_ = 60;
  { std::ofstream(prefixDir_ / "user.reg", std::ios::binary | std::ios::trunc) << "WINEREGISTRY\n"; }
  const SetupResult r = Run({"3", "/RELEASE=2024", "/SUPPRESSMSGBOXES"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string error = "Plik rejestru nie jest poprawnym plikiem rejestru Wine: " +
                            (prefixDir_ / "user.reg").string() + ", line 1: the file is not a Wine registry file";
  const std::string entry = "[Błąd] " + error + "\nOdpowiedź: OK\n";
  EXPECT_EQ(r.log, "Dziennik instalatora Tervo_K V17 (tervok-setup)\n" + entry + "Wynik: " + error + " (kod wyjścia 1)\n");
  EXPECT_NE(r.err.find(entry), std::string::npos) << r.err;
  EXPECT_EQ(ReadHostFile(prefixDir_ / "user.reg"), "WINEREGISTRY\n");
}

}  // namespace
}  // namespace tvk::testing
