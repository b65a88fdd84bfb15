// With no window system to reach, the program says what is missing on
// standard error and exits with 1 (the toolkit alone would abort silently).
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <fstream>
#include <sstream>

#include "forms/PlatformFailure.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// The toolkit's messages when each platform it tried failed, as Qt 6 words them.
const QString kXcbFailed = QStringLiteral(
    "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
const QString kWaylandFailed = QStringLiteral(
    "Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found.");
// Says "find" where the other two say "load", and the cases below expect a different answer for
// it: a platform that can't be found is blamed on QT_QPA_PLATFORM, while one found but not loaded
// is reported as a failed connection or start.
const QString kBogusMissing =
    QStringLiteral("Could not find the Qt platform plugin \"bogus\" in \"\"");

// One call of Describe: the messages logged, oldest first, the variables set, and the whole text
// expected back.
struct DescribeCase {
  const char* name;
  QStringList messages;
  // A variable left out here is unset, which is not the same input as one set to an empty string;
  // for DISPLAY both must give the same answer.
  std::vector<std::pair<const char*, const char*>> environment;
  const char* said;
};

void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

// The order of the messages decides the order of the reasons. In EachPlatformTriedInTurn four
// messages give two reasons joined by "; ", Wayland first because its plugin failed first; the
// connection messages add no reason of their own. A relative WAYLAND_DISPLAY is joined to
// XDG_RUNTIME_DIR, wayland-0 standing in when it is unset, and an absolute one is used as it is.
const DescribeCase kDescribeCases[] = {
    {"NoDisplayVariable", {kXcbFailed}, {}, "no X display (DISPLAY is not set)"},
    {"EmptyDisplayVariable", {kXcbFailed}, {{"DISPLAY", ""}}, "no X display (DISPLAY is not set)"},
    {"WrongDisplay",
     {kXcbFailed},
     {{"DISPLAY", ":42"}},
     "cannot connect to the X display :42 (DISPLAY)"},
    {"NoCompositorAtTheDefaultSocket",
     {kWaylandFailed},
     {{"XDG_RUNTIME_DIR", "/run/user/5"}},
     "no Wayland compositor at /run/user/5/wayland-0 (WAYLAND_DISPLAY)"},
    {"NoCompositorAtANamedSocket",
     {kWaylandFailed},
     {{"XDG_RUNTIME_DIR", "/run/user/5"}, {"WAYLAND_DISPLAY", "wayland-3"}},
     "no Wayland compositor at /run/user/5/wayland-3 (WAYLAND_DISPLAY)"},
    {"NoCompositorAtAnAbsoluteSocket",
     {kWaylandFailed},
     {{"WAYLAND_DISPLAY", "/tmp/w"}},
     "no Wayland compositor at /tmp/w (WAYLAND_DISPLAY)"},
    {"NoRuntimeFolder", {kWaylandFailed}, {}, "no Wayland compositor (XDG_RUNTIME_DIR is not set)"},
    {"EachPlatformTriedInTurn",
     {QStringLiteral("Failed to create wl_display (No such file or directory)"), kWaylandFailed,
      QStringLiteral("could not connect to display :9"), kXcbFailed},
     {{"DISPLAY", ":9"}},
     "no Wayland compositor (XDG_RUNTIME_DIR is not set); "
     "cannot connect to the X display :9 (DISPLAY)"},
    {"UnknownPlatform", {kBogusMissing}, {}, "no window system \"bogus\" (QT_QPA_PLATFORM)"},
    {"OtherPlatformFailed",
     {QStringLiteral("Could not load the Qt platform plugin \"eglfs\" in \"\" even though it was "
                     "found.")},
     {},
     "the window system \"eglfs\" did not start"},
    {"NothingToGoBy", {QStringLiteral("something else")}, {}, "no window system could be reached"},
};

class DescribeTest : public ::testing::TestWithParam<DescribeCase> {};

// The environment starts out empty rather than as a copy of this process's own, so the display of
// the machine running the tests can't change the result.
TEST_P(DescribeTest, SaysWhatIsMissing) {
  QProcessEnvironment environment;
  for (const auto& [name, value] : GetParam().environment)
    environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
  EXPECT_EQ(forms::PlatformFailure::Describe(GetParam().messages, environment),
            QString::fromUtf8(GetParam().said));
}

// The case names go to googletest unchanged, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DescribeTest, ::testing::ValuesIn(kDescribeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The program itself, started as a shell would with each environment.
struct StartCase {
  const char* name;
  // Arguments of env(1) before the program; @ stands for a fresh folder.
  std::vector<std::string> env;
  // An @ here becomes the same folder as in env, so the message can be checked against a path
  // known only at run time.
  const char* said;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Each -u drops a variable the test run may have inherited; without it a desktop session would let
// the program open its window. The Wayland case can leave DISPLAY alone because it names its
// platform outright.
const StartCase kStartCases[] = {
    {"NoDisplay",
     {"-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY"},
     "no X display (DISPLAY is not set)"},
    {"WrongDisplay",
     {"-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", "DISPLAY=:1977"},
     "cannot connect to the X display :1977 (DISPLAY)"},
    {"WaylandWithoutCompositor",
     {"-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=@"},
     "no Wayland compositor at @/wayland-0 (WAYLAND_DISPLAY)"},
};

// Puts folder in place of each @. The search goes on after the inserted text, so an @ within the
// folder's own path is not replaced again, which would never end. With "/tmp/a", "@/wayland-0"
// becomes "/tmp/a/wayland-0" and the search resumes at index 6.
std::string Replaced(std::string text, const std::string& folder) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

class StartTest : public ::testing::TestWithParam<StartCase> {};

// Runs the real program through env, which replaces itself with it, so the exit status is the
// program's own.
TEST_P(StartTest, SaysWhatIsMissingAndExitsWithOne) {
  // A new folder has no wayland-0 socket in it, which is what makes the compositor unreachable.
  const TempDir folder;
  std::vector<std::string> argv = {"env"};
  for (const std::string& arg : GetParam().env) argv.push_back(Replaced(arg, folder.path()));
  // Must come after the options and assignments: env takes the first argument that is neither as
  // the command to run.
  argv.push_back(MUSIC_PROGRAM);
  ChildProcess::Options options;
  options.stderrPath = folder.file("stderr");
  EXPECT_EQ(ChildProcess::run(argv, options), 1);
  std::ifstream in(folder.file("stderr"));
  std::stringstream said;
  said << in.rdbuf();
  // The last line is ours; libwayland may have had a word of its own before it.
  EXPECT_TRUE(said.str().ends_with(
      "Music: cannot open the window: " + Replaced(GetParam().said, folder.path()) + "\n"))
      << said.str();
  // Qt's own fatal message suggests reinstalling the application; finding that word would mean its
  // text reached the user as well.
  EXPECT_EQ(said.str().find("Reinstalling"), std::string::npos) << said.str();
}

INSTANTIATE_TEST_SUITE_P(Environments, StartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The command `music` is a link to the program file: the title, which the
// message begins with, comes from the file the link leads to, not from the
// link's own name ("music").
TEST(Command, ALinkNamedInLowerCaseKeepsTheProgramsTitle) {
  const TempDir folder;
  const std::string link = folder.file("music");
  // Without the link env would find no command and the later checks would fail for the wrong
  // reason, so the test stops here.
  ASSERT_EQ(ChildProcess::run({"ln", "-s", MUSIC_PROGRAM, link}, {}), 0);
  ChildProcess::Options options;
  options.stderrPath = folder.file("stderr");
  // PATH holds just the folder with the link, so env can resolve "music" to nothing else, and the
  // program is started under the lower-case name.
  EXPECT_EQ(ChildProcess::run({"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "-u",
                               "WAYLAND_DISPLAY", "PATH=" + folder.path(), "music"},
                              options),
            1);
  std::ifstream in(folder.file("stderr"));
  std::stringstream said;
  said << in.rdbuf();
  // Compares the whole output, so an extra line from the toolkit fails the test too.
  EXPECT_EQ(said.str(), "Music: cannot open the window: no X display (DISPLAY is not set)\n");
}

}  // namespace
