/*
 * Defines the fixed table of old LISP module names declared in the header, whose `extern` gives
 * this const array external linkage; without that include it would be local to this unit.
 */
#include "install/sources.h"

namespace tvk {
// The size is part of the type, so adding or removing a name means changing 102 here and in the
// header. Too many names do not compile; too few do, and leave empty entries at the end.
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
