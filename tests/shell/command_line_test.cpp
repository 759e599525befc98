/*
 * Feeds argument lists to ParseCommandLine and compares the parsed line, the error text and the
 * arguments set aside, then checks which wizard button belongs to an environment and a release.
 * The parser's answer to an unknown argument depends on the mode: unattended, verifying and
 * uninstalling runs refuse it, while the wizard collects it in ignored and goes on. Most cases
 * stand in tables walked by a loop. The tables of argument lists label a failure with
 * args.front(), so a case there needs at least one argument.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace tvk {
namespace {

// Switch names match in any case after "/" or "--", while values keep theirs. Double and single
// quotes around a value are removed, and a value may itself begin with a slash, as /medium=/tmp/m
// does.
TEST(CommandLineTest, SwitchesAreCaseInsensitiveInBothSpellings) {
  const CommandLineResult r = ParseCommandLine(
      {"3", "/verysilent", "--RELEASE=2024", "/Owner=\"Biuro Łęg\"", "--dir='C:\\CAD 2024'",
       "/LOG=run.log", "/medium=/tmp/m", "/REINSTALLALL", "--force", "/backup=cancel",
       "/SuppressMsgBoxes", "--silent"});
  // The fields below are worth reading only after a successful parse, so a refused line ends the
  // test here and prints its error.
  ASSERT_TRUE(r.ok()) << r.error;
  const CommandLine& c = r.line;
  EXPECT_EQ(c.environment, "3");
  // The two silent modes are separate flags: giving both sets both, and neither clears the other.
  EXPECT_TRUE(c.verySilent);
  EXPECT_TRUE(c.silent);
  EXPECT_TRUE(c.suppressMsgBoxes);
  EXPECT_TRUE(c.reinstallAll);
  EXPECT_TRUE(c.force);
  EXPECT_FALSE(c.help);
  EXPECT_EQ(c.backup, BackupAnswer::Cancel);
  EXPECT_EQ(c.release, "2024");
  EXPECT_EQ(c.owner, "Biuro Łęg");
  EXPECT_EQ(c.dir, "C:\\CAD 2024");
  EXPECT_EQ(c.log, "run.log");
  EXPECT_EQ(c.medium, "/tmp/m");
  // The wizard receives the leading plain argument alone; no switch is passed on to it.
  EXPECT_EQ(c.WizardArguments(), std::vector<std::string>{"3"});
}

// A value that was not given is nullopt, which differs from one given as empty. The backup answer
// has no such state and starts as Yes.
TEST(CommandLineTest, DefaultsWithoutSwitches) {
  const CommandLineResult r = ParseCommandLine({});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.line.Unattended());
  EXPECT_FALSE(r.line.NoMessageBoxes());
  EXPECT_EQ(r.line.backup, BackupAnswer::Yes);
  EXPECT_FALSE(r.line.environment.has_value());
  EXPECT_FALSE(r.line.owner.has_value());
  EXPECT_TRUE(r.line.WizardArguments().empty());
}

TEST(CommandLineTest, ModesAndHelp) {
  EXPECT_TRUE(ParseCommandLine({"/?"}).line.help);
  EXPECT_TRUE(ParseCommandLine({"/HELP"}).line.help);
  EXPECT_TRUE(ParseCommandLine({"--help"}).line.help);
  // The two modes differ in what may still appear: both run unattended, but /SILENT alone keeps
  // message boxes and counts as showing something.
  const CommandLine very = ParseCommandLine({"/VERYSILENT"}).line;
  EXPECT_TRUE(very.Unattended());
  EXPECT_TRUE(very.NoMessageBoxes());
  const CommandLine silent = ParseCommandLine({"/SILENT"}).line;
  EXPECT_TRUE(silent.Unattended());
  EXPECT_FALSE(silent.NoMessageBoxes());
  EXPECT_FALSE(silent.NothingShown());
  // A rehearsal runs as /VERYSILENT does, also beside /SILENT.
  for (const auto& args : {std::vector<std::string>{"--plan"}, std::vector<std::string>{"/SILENT", "/Plan"}}) {
    const CommandLine plan = ParseCommandLine(args).line;
    EXPECT_TRUE(plan.plan);
    EXPECT_TRUE(plan.Unattended());
    EXPECT_TRUE(plan.NothingShown());
    EXPECT_TRUE(plan.NoMessageBoxes());
  }
  EXPECT_FALSE(very.plan);
  // An empty owner is a value of its own: the owner field is emptied.
  EXPECT_EQ(ParseCommandLine({"/OWNER="}).line.owner, "");
  // The quotes are removed first, so an empty quoted value gives the same empty owner as /OWNER=
  // does.
  EXPECT_EQ(ParseCommandLine({"/OWNER=\"\""}).line.owner, "");
  // A quote that is not closed is part of the value.
  EXPECT_EQ(ParseCommandLine({"/OWNER=\"Firma"}).line.owner, "\"Firma");
  // An empty first argument reaches the wizard (which counts it as 0).
  EXPECT_EQ(ParseCommandLine({"", "/SILENT"}).line.environment, "");
  // /VERIFY with or without the installation's name (quoted or not).
  const CommandLine verify = ParseCommandLine({"/verify"}).line;
  // Without "=" the name stays nullopt and the switch is still accepted; an empty name after "="
  // is an error, listed among the bad lines below.
  EXPECT_TRUE(verify.verify);
  EXPECT_EQ(verify.verifyName, std::nullopt);
  // Verifying does not count as unattended, although it refuses unknown arguments as an unattended
  // run does.
  EXPECT_FALSE(verify.Unattended());
  const CommandLine named = ParseCommandLine({"--VERIFY=\"Tervo_K V17 AutoCAD 2024\""}).line;
  EXPECT_TRUE(named.verify);
  EXPECT_EQ(named.verifyName, "Tervo_K V17 AutoCAD 2024");
}

// The error is compared as a whole, so a case holds the full message, including the switch as the
// user typed it.
struct BadLine {
  std::vector<std::string> args;
  std::string error;
};

// The error is an exact text, so changed wording in the parser needs the same change in this
// table.
TEST(CommandLineTest, BadCommandLinesNameTheFault) {
  // The first unknown argument is the one reported, and the mode may come after it: /QUIET is
  // refused because /VERYSILENT follows. A plain argument counts as the environment only in first
  // place, so "3" after /SILENT is superfluous. Messages repeat an unknown switch as typed, while
  // the hint for a missing value uses the upper-case form: --log is answered with /LOG=...
  const BadLine cases[] = {
      {{"/QUIET", "/VERYSILENT"}, "Nieznany przełącznik: /QUIET"},
      {{"3", "--releases=2024", "/SILENT", "/X"}, "Nieznany przełącznik: --releases=2024"},
      {{"3", "/X", "/VERYSILENT", "/RELEASE=2024"}, "Nieznany przełącznik: /X"},
      {{"/RELEASE"}, "Przełącznik /RELEASE wymaga wartości (/RELEASE=...)"},
      {{"--log"}, "Przełącznik --log wymaga wartości (/LOG=...)"},
      {{"/FORCE=1"}, "Przełącznik /FORCE nie przyjmuje wartości"},
      {{"3", "/PLAN=YES"}, "Przełącznik /PLAN nie przyjmuje wartości"},
      // A rehearsal is unattended: what it does not know is refused.
      {{"3", "/PLAN", "/RELEASE=2024", "/X"}, "Nieznany przełącznik: /X"},
      {{"/BACKUP=maybe"}, "Nieprawidłowa wartość /BACKUP: maybe (dozwolone: YES, NO, CANCEL)"},
      {{"3", "4", "/SILENT"}, "Nadmiarowy argument: 4"},
      {{"/SILENT", "3"}, "Nadmiarowy argument: 3"},
      // /VERIFY runs without the wizard: what it does not know is refused.
      {{"/VERIFY", "/X"}, "Nieznany przełącznik: /X"},
      {{"/VERIFY=\"\""}, "Przełącznik /VERIFY= wymaga nazwy instalacji"},
      // A malformed switch the program knows is refused in the wizard too.
      {{"3", "4", "/BACKUP=maybe"}, "Nieprawidłowa wartość /BACKUP: maybe (dozwolone: YES, NO, CANCEL)"},
      // An uninstall refuses what it does not know, with or without a window.
      {{"/UNINSTALL", "/KEEP"}, "Nieznany przełącznik: /KEEP"},
      {{"/UNINSTALL=x", "y"}, "Nadmiarowy argument: y"},
      {{"--uninstall="}, "Przełącznik /UNINSTALL= wymaga nazwy instalacji"},
      {{"/VERIFY", "/UNINSTALL"}, "Przełączników /VERIFY i /UNINSTALL nie można użyć razem"},
      // A rehearsal is of an installation only.
      {{"3", "/PLAN", "/RELEASE=2024", "/UNINSTALL"}, "Przełącznika /PLAN nie można użyć razem z /VERIFY ani z /UNINSTALL"},
      {{"/VERIFY=x", "/PLAN"}, "Przełącznika /PLAN nie można użyć razem z /VERIFY ani z /UNINSTALL"},
  };
  for (const BadLine& c : cases) {
    // The comparison does not stop the loop, so one run reports each case that differs.
    const CommandLineResult r = ParseCommandLine(c.args);
    EXPECT_EQ(r.error, c.error) << c.args.front();
  }
}

// A nullopt in the last three fields means that the parser must leave the value unset, not set it
// to an empty string.
struct UninstallCase {
  std::vector<std::string> args;
  std::optional<std::string> name;
  std::optional<std::string> environment;
  std::optional<std::string> release;
};

// /UNINSTALL takes its name when given one, quoted or not, in either
// spelling; ENV and /RELEASE are kept for choosing the installation.
TEST(CommandLineTest, UninstallWithAndWithoutAName) {
  // The last case gives no name but an environment and a release; both must come through unchanged
  // beside the uninstall flag, with the name still unset.
  const UninstallCase cases[] = {
      {{"/UNINSTALL"}, std::nullopt, std::nullopt, std::nullopt},
      {{"/uninstall=Tervo_K V17 GstarCAD 2024 x64"}, "Tervo_K V17 GstarCAD 2024 x64", std::nullopt, std::nullopt},
      {{"--Uninstall=\"Tervo_K V17 AutoCAD 2024\"", "/VERYSILENT"}, "Tervo_K V17 AutoCAD 2024", std::nullopt,
       std::nullopt},
      {{"3", "/UNINSTALL", "/RELEASE=2024"}, std::nullopt, "3", "2024"},
  };
  for (const UninstallCase& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    // Fatal, unlike the checks below it: a refused line ends the whole table, and the cases after
    // it do not run.
    ASSERT_TRUE(r.ok()) << c.args.front() << ": " << r.error;
    EXPECT_TRUE(r.line.uninstall) << c.args.front();
    EXPECT_EQ(r.line.uninstallName, c.name) << c.args.front();
    EXPECT_EQ(r.line.environment, c.environment) << c.args.front();
    EXPECT_EQ(r.line.release, c.release) << c.args.front();
  }
  // An ordinary unattended installation with the same environment and release must not turn into
  // an uninstall.
  EXPECT_FALSE(ParseCommandLine({"3", "/VERYSILENT", "/RELEASE=2024"}).line.uninstall);
}

// The ignored arguments are compared as a list, so they must keep the order and spelling of the
// command line.
struct IgnoredCase {
  std::vector<std::string> args;
  std::optional<std::string> environment;
  std::vector<std::string> ignored;
};

// The wizard uses the first argument only: unknown switches and further
// arguments are set aside for one line on standard error, not refused.
TEST(CommandLineTest, TheWizardIgnoresWhatItDoesNotKnow) {
  // In the fourth case "3" stands second, so it is set aside and the environment stays unset; /LOG
  // is known and therefore missing from the ignored list. "/3" is taken as an unknown switch, not
  // as environment 3. /SUPPRESSMSGBOXES does not make a run unattended, so /Y beside it is still
  // only ignored.
  const IgnoredCase cases[] = {
      {{"3", "4"}, "3", {"4"}},
      {{"/X"}, std::nullopt, {"/X"}},
      {{"/3"}, std::nullopt, {"/3"}},
      {{"/X", "3", "--nic", "/LOG=a.log"}, std::nullopt, {"/X", "3", "--nic"}},
      {{"3", "/SUPPRESSMSGBOXES", "/Y"}, "3", {"/Y"}},
      {{"3"}, "3", {}},
  };
  for (const IgnoredCase& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    EXPECT_TRUE(r.ok()) << c.args.front() << ": " << r.error;
    EXPECT_EQ(r.line.environment, c.environment) << c.args.front();
    EXPECT_EQ(r.line.ignored, c.ignored) << c.args.front();
    // What was set aside must not reach the wizard: it gets one argument when there is an
    // environment and none otherwise.
    EXPECT_EQ(r.line.WizardArguments().size(), c.environment ? 1u : 0u);
  }
}

// The answer is matched in any case and after its quotes are removed. Other words are refused, as
// /BACKUP=maybe is above.
TEST(CommandLineTest, BackupAnswers) {
  EXPECT_EQ(ParseCommandLine({"/BACKUP=yes"}).line.backup, BackupAnswer::Yes);
  EXPECT_EQ(ParseCommandLine({"/BACKUP=No"}).line.backup, BackupAnswer::No);
  EXPECT_EQ(ParseCommandLine({"--backup=\"CANCEL\""}).line.backup, BackupAnswer::Cancel);
}

// An empty button means that the environment has no button for that release, which is how an
// unsupported or malformed release is reported.
struct ReleaseCase {
  int environment;
  std::string release;
  std::string button;
};

TEST(CommandLineTest, ReleaseButtonOfEachEnvironment) {
  // The rows sit on both sides of each range's ends: environment 0 takes 2011 and 2024 but not
  // 2010 or 2025. Environment 2 accepts a leading V in either case or none at all, while
  // environment 3 refuses "V8". "02024", "+2024" and "2024a" would pass a lenient conversion to a
  // number, so the release must match in its exact form.
  const ReleaseCase cases[] = {
      {0, "2011", "rb2011"},       {0, "2024", "rb2024"},         {0, "2010", ""},
      {0, "2025", ""},             {0, "24", ""},                 {1, "2007", "rbLT2007"},
      {1, "2015", "rbLT2015"},     {1, "2016", "rbLT2016"},       {1, "2017", ""},
      {2, "V24", "rbBrics24"},     {2, "v13", "rbBrics13"},       {2, "25", "rbBrics25"},
      {2, "V12", ""},              {2, "V26", ""},                {2, "2024", ""},
      {3, "2024", "rbGstar2024"},  {3, "2015", "rbGstar2015"},    {3, "2025", "rbGstar2025"},
      {3, "8", "rbGstar8"},        {3, "V8", ""},                 {3, "2014", ""},
      {3, "02024", ""},            {3, "2024a", ""},              {3, "", ""},
      {3, "+2024", ""},            {4, "2017", ""},               {7, "2024", ""},
  };
  for (const ReleaseCase& c : cases) {
    // ProgramOf is also called with 4 and 7, so it has to accept numbers that have no release
    // buttons.
    EXPECT_EQ(ReleaseButtonName(ProgramOf(c.environment), c.release), c.button)
        << c.environment << " " << c.release;
  }
}

}  // namespace
}  // namespace tvk
