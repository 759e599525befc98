#include "install/sources.h"

namespace tvk {
namespace {

std::string AcadReleaseName(int tag) {
  if (tag == 0) return "_acx00";
  if (tag >= 1 && tag <= 3) return "_acx04";
  if (tag >= 4 && tag <= 6) return "_acx07";
  if (tag == 7) return "_acx10";
  if (tag == 8) return "_acx11";
  if (tag == 9) return "_acx12";
  if (tag >= 10 && tag <= 11) return "_acx13";
  if (tag >= 12 && tag <= 13) return "_acx15";
  if (tag >= 14 && tag <= 21) return "_acx" + std::to_string(AcadYear(tag) % 100);
  return "";
}

std::string LtReleaseName(int tag) {
  if (tag >= 0 && tag <= 1) return "_acx04";
  if (tag >= 2 && tag <= 4) return "_acx07";
  if (tag >= 5 && tag <= 6) return "_acx10";
  if (tag == 7) return "_acx12";
  if (tag >= 8 && tag <= 9) return "_acx13";
  if (tag == 10) return "_acx15";
  return "";
}

std::string GstarReleaseName(int tag) {
  if (tag >= 1 && tag <= 3) return "_acxG1" + std::to_string(tag - 1);
  if (tag >= 5 && tag <= 15) return "_acxG" + std::to_string(tag + 10);
  return "";
}

std::string GstarLibraryFolder(int tag) {
  if (tag == 4) return "x64\\_dllG8";
  if (tag >= 5 && tag <= 6) return "x64\\_dllG16";
  if (tag >= 7 && tag <= 9) return "x64\\_dllG";
  if (tag >= 10 && tag <= 12) return "x64\\_dllG20";
  if (tag >= 13 && tag <= 15) return "x64\\_dllG23";
  return "x86\\_dllG";
}

}  // namespace

std::string ReleaseName(const InstallerState& st) {
  switch (st.Srodowisko) {
    case kAutoCAD: return AcadReleaseName(st.AcadTag);
    case kAutoCADLT: return LtReleaseName(st.LtTag);
    case kBricsCAD:
      return st.BricsTag >= 1 && st.BricsTag <= 16 ? "_acxB" + std::to_string(st.BricsTag + 9) : "";
    case kGstarCAD: return GstarReleaseName(st.GstarTag);
    case kZwCAD: return st.ZwTag == 0 ? "_acxZ17" : "";
    default: return "";
  }
}

std::string LibraryFolder(const InstallerState& st) {
  switch (st.Srodowisko) {
    case kAutoCAD:
    case kAutoCADLT: return "x64\\_dllA";
    case kBricsCAD: return "x64\\_dllB";
    case kZwCAD: return "x64\\_dllZ";
    default: return GstarLibraryFolder(st.GstarTag);
  }
}

std::string MenuSubfolder(const InstallerState& st) {
  switch (st.Srodowisko) {
    case kAutoCAD: return st.AcadTag >= 7 ? "_ac" : "_ac9";
    case kBricsCAD: return "_br";
    case kGstarCAD: return "_gs";
    default: return "";
  }
}

std::string FasFolder(const InstallerState& st, bool extender) {
  switch (st.Srodowisko) {
    case kAutoCAD: return "_fasA";
    case kAutoCADLT: return extender ? "_fasLE" : "_fasLC";
    case kBricsCAD: return "_fasB";
    case kGstarCAD: return "_fasG";
    default: return "_fasZ";
  }
}

const std::array<std::string_view, 102> OldLspNames = {
    "#atrtxt", "#biez", "#buzest", "#cokno", "#czol", "#digwa", "#drogi", "#dzwe", "#dzwy",
    "#dzzest", "#EGiB", "#genark", "#genpkr", "#genwsp", "#genwsu", "#gwar", "#inter", "#jwar",
    "#kat", "#klwe", "#klwy", "#layout", "#maskuzb", "#mennap", "#miary", "#mras", "#ng_gra",
    "#ng_ska", "#nwar", "#obbd", "#obk1", "#opisuzb", "#opwa", "#parod", "#parpkt", "#parska",
    "#parwar", "#polig", "#powi", "#ppkr", "#precws", "#profil", "#proj", "#przes", "#pwspol",
    "#raster", "#rengne", "#renum", "#rskal", "#sekcja", "#sp", "#spadek", "#tbieg", "#tools",
    "#trans", "#typ", "#ustyp", "#uzwar", "#war", "#wspol", "#wykdz", "#wykkl", "#wymien",
    "xPodst", "xResStr", "xUtils", "xStand", "xUtNext", "xPunkty", "xLinks", "xDelphi", "xVlax",
    "xC", "xEwid", "xDzial", "xBud", "xMess", "xBudow", "xUzbrUt", "xKomunik", "xPokryc",
    "xSelect", "xRzezba", "xUzbroj", "xStruct", "xEdycja", "xSkal", "xZmop", "xDoApply",
    "xArkusz", "xWykaz", "xRenum", "xWarstwy", "xKart", "xDodatki", "xXref", "xLayout",
    "xExtrim", "xK1", "xWtwice", "xMpzp", "xD19"};

}  // namespace tvk
