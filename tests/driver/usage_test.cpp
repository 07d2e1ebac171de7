#include <cstdlib>
#include <fstream>

#include "apps/vtflow/drive/drive_options.h"
#include "apps/vtflow/messages.h"
#include "apps/vtflow/window/run_command.h"
#include "tests/driver/driver_test.h"

namespace veltrane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(Usage, WrongUseIsStatusTwoAndOneLineThatNamesIt) {
  struct Wrong {
    std::vector<std::string> arguments;
    const char* named;
  };
  const Wrong wrong[] = {
      {{}, "command"},
      {{"drive"}, "--company"},
      {{"drive", "--company"}, "--company"},
      {{"drive", "--company", ""}, "--company: must not be empty"},
      {{"drive", "--company", "a", "stray"}, "stray"},
      {{"drive", "--company", "a", "--flow"}, "--flow"},
      {{"drive", "--company", "a", "--timeout", "soon"}, "\"soon\""},
      {{"drive", "--company", "a", "--timeout", "nan"}, "\"nan\""},
      {{"drive", "--company", "a", "--timeout", "inf"}, "\"inf\""},
      {{"drive", "--company", "a", "--timeout", "0"}, "--timeout"},
      {{"drive", "--company", "a", "--timeout", "-1"}, "--timeout"},
      {{"drive", "--company", "a", "--timeout", "1000000"}, "--timeout"},
      {{"drive", "--company", "a", "--prop", "key"}, "--prop"},
      {{"drive", "--company", "a", "--prop", "=1"}, "--prop"},
      {{"drive", "--company", "a", "--prop", "a=1", "b=2"}, "b=2"},
      {{"drive", "--company", "a", "--theme", "labelTextColor"}, "--theme"},
      {{"drive", "--company", "a", "--theme", "shade=#fff"}, "shade"},
      {{"drive", "--company", "a", "--theme", "labelTextColor=red"}, "labelTextColor must be"},
      {{"drive", "--company", "a", "--theme", "labelTextColor="}, "not \"\""},
      {{"drive", "--company", "a", "--theme", "labelTextColor=#12345"}, "\"#12345\""},
      {{"drive", "--company", "a", "--theme", "labelTextColor=#12345g"}, "\"#12345g\""},
      {{"drive", "--company", "a", "--base-url", ""}, "--base-url"},
      {{"drive", "--company", "a", "--base-url", "localhost:443/v1"}, "--base-url"},
      {{"drive", "--company", "a", "--base-url", "http://host.example/v1"}, "host.example"},
      {{"drive", "--company", "a", "--base-url", "https://user:word@localhost/v1"}, "--base-url"},
      {{"drive", "--company", "a", "--production-url", "ftp://localhost/v1"}, "--production-url"},
      {{"drive", "--company", "a", "--sandbox-url", "https://localhost/v1?a=b"}, "--sandbox-url"},
      {{"drive", "--company", "a", "--store", "/"}, "is a folder"},
      {{"drive", "--company", "a", "--store", "/dev/null"}, "no regular file"},
      {{"drive", "--company", "a", "--store", "/dev/null/settings.db"}, "no folder"},
      {{"drive", "--company", "a", "--store", "/proc/none/settings.db"}, "cannot write"},
      {{"drive", "--company", "a", "--screen", "390"}, "--screen"},
      {{"drive", "--company", "a", "--screen", "1000000000x1@1"}, "--screen"},
      {{"drive", "--company", "a", "--user-verification", "perhaps"}, "--user-verification"},
      {{"drive", "--company", "a", "--camera", "/nowhere/at/all.png"}, "--camera"},
      {{"drive", "--company", "a", "--camera", "/dev/zero"},
       "/dev/zero is neither a file nor a folder"},
      {{"drive", "--company", "a", "--ca", "/nowhere/at/all.pem"}, "no file"},
      {{"drive", "--company", "a", "--ca", "/dev/null"}, "no PEM certificate"},
      {{"drive", "--company", "a", "--ca", "/"}, "is a folder"},
      {{"serve", "--port", "70000"}, "\"70000\""},
      {{"serve", "--port", "1.5"}, "\"1.5\""},
      {{"serve", "--port", "80.0"}, "\"80.0\""},
      {{"serve", "--state", "/dev/null/state"}, "no folder"},
      {{"serve", "--flows", "/nowhere/at/all"}, "--flows"},
      {{"doctor", "--base-url", "ftp://localhost"}, "--base-url"},
      {{"doctor", "--ca", "/dev/null"}, "no PEM certificate"},
      {{"passkeys", "list", "stray"}, "stray"},
      {{"passkeys", "delete"}, "ID"},
      {{"passkeys", "delete", ""}, "must not be empty"},
  };
  for (const auto& [arguments, named] : wrong) {
    const auto outcome = runTool(arguments);
    EXPECT_EQ(outcome.status, 2) << named;
    EXPECT_THAT(outcome.errors, HasSubstr(named));
    const auto help = arguments.empty() ? "vtflow" : "vtflow " + arguments.front();
    EXPECT_THAT(outcome.errors, HasSubstr("(see " + help + " --help)"));
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    EXPECT_THAT(outcome.text, IsEmpty()) << named;
  }
}

TEST(Usage, AWordThatNobodyKnowsIsToldBeforeWhatIsMissing) {
  struct Wrong {
    std::vector<std::string> arguments;
    const char* told;
  };
  const Wrong wrong[] = {
      {{"drive", "--flwo", "x"}, "there is no option \"--flwo\"; did you mean --flow? (see"},
      {{"drive", "--time-out", "3"}, "option \"--time-out\"; did you mean --timeout? (see"},
      {{"drive", "--timeouts=3"}, "did you mean --timeout?"},
      {{"drive", "--time", "3"}, "did you mean --timeout?"},
      {{"drive", "--policy-id", "--company"}, "did you mean --policy?"},
      {{"drive", "--pro", "a=1"}, "did you mean --prop?"},
      {{"drive", "--verbose"}, "there is no option \"--verbose\" (see"},
      {{"drive", "-x"}, "there is no option \"-x\" (see"},
      {{"drive", "--company", "--flow", "x"}, "--company: needs a value before --flow (see"},
      {{"drive", "--company", "a", "--prop", "--theme", "x"}, "--prop: needs a value before"},
      {{"--company", "a", "drive"}, "--company belongs behind \"drive\" (see"},
      {{"drive", "--company", "a", "--company", "b"}, "--company is given more than once (see"},
      {{"drive", "--company", "a", "--sandbox=perhaps"}, "--sandbox takes no value (see"},
      {{"doctor", "--rpid", "x"}, "did you mean --rp-id?"},
      {{"serve", "--prot", "3"}, "did you mean --port?"},
      {{"serve", "8443"}, "\"8443\" is not expected (see"},
      {{"servr"}, "vtflow: there is no command \"servr\"; did you mean serve? (see vtflow --help)"},
      {{"fly", "--help"}, "\"fly\", but run, drive, serve, doctor and passkeys (see"},
      {{"passkeys", "lst"}, "there is no command \"lst\"; did you mean list? (see"},
      {{"passkeys"}, "a command is required: list, delete or reset (see"},
      {{"passkeys", "delete", "--yess"}, "did you mean --yes?"},
  };
  for (const auto& [arguments, told] : wrong) {
    const auto outcome = runTool(arguments);
    EXPECT_EQ(outcome.status, 2) << told;
    EXPECT_THAT(outcome.errors, HasSubstr(told));
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << told;
  }
  const auto secret = runTool({"drive", "--company", "a", "--access-tokn=planted"}).errors;
  EXPECT_THAT(secret, HasSubstr("did you mean --access-token?"));
  EXPECT_THAT(secret, Not(HasSubstr("planted")));
}

TEST(Usage, AFolderWithoutAFlowIsNothingToServe) {
  const ScratchFolder folder;
  const auto outcome = runTool({"serve", "--flows", folder.path().c_str()});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_THAT(outcome.errors, HasSubstr("there is no flow"));
  EXPECT_THAT(outcome.errors, HasSubstr(folder.path().string()));
}

// What a store finds damaged it moves aside: a file that never was one must not come to it.
TEST(Usage, AFileThatHoldsSomethingElseIsNoStore) {
  const ScratchFolder folder;
  const auto file = folder.path() / "notes.txt";
  for (const char* const text : {"a text\n", "SQLite format 2 and much more"}) {
    std::ofstream(file) << text;
    for (const char* const option : {"--store", "--credentials"}) {
      const auto outcome = runTool({"drive", "--company", "a", option, file.c_str()});
      EXPECT_EQ(outcome.status, 2) << text;
      EXPECT_THAT(outcome.errors, HasSubstr("notes.txt\" holds something else"));
    }
    EXPECT_EQ(std::filesystem::file_size(file), std::string_view(text).size());
  }
}

TEST(Usage, HelpThatCannotBeWrittenIsNoSuccess) {
  for (const std::string command : {"", "drive", "serve", "run"}) {
#ifndef VTFLOW_HAS_WINDOW
    if (command == "run") continue;
#endif
    const auto line = std::string(VTFLOW_PROGRAM) + ' ' + command + " --help > /dev/full 2>&1";
    EXPECT_NE(std::system(line.c_str()), 0) << command;
  }
}

TEST(Usage, MessagesAreReasons) {
  EXPECT_EQ(tool::asReason("Cannot listen on 127.0.0.1:443.\n"), "cannot listen on 127.0.0.1:443");
  EXPECT_EQ(tool::asReason("PEM file\nis missing"), "PEM file is missing");
  EXPECT_EQ(tool::asReason("--flow is required"), "--flow is required");
  EXPECT_EQ(tool::asReason("A command is required"), "a command is required");
  EXPECT_EQ(tool::asReason(""), "");
}

TEST(Usage, HelpAndVersionAreThereForEachCommand) {
  EXPECT_THAT(runTool({"--help"}).text, HasSubstr("drive"));
  EXPECT_THAT(runTool({"drive", "--help"}).text, HasSubstr("--user-verification"));
  EXPECT_THAT(runTool({"serve", "--help"}).text, HasSubstr("--flows"));
  EXPECT_THAT(runTool({"--version"}).text, HasSubstr("vtflow "));
  for (const char* const option : {"--help", "--version"}) EXPECT_EQ(runTool({option}).status, 0);
}

TEST(Usage, ScreenSizesAreReadStrictly) {
  const auto size = tool::parseScreenSize("390.5x844@2");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 390.5);
  EXPECT_EQ(size->height, 844);
  EXPECT_EQ(size->scale, 2);
  for (const char* const text : {"", "x@", "390x844", "390x844@", "390x844@0", "-1x844@2",
                                 "390x844@2x", " 390x844@2", "infx844@2", "390,844@2"}) {
    EXPECT_FALSE(tool::parseScreenSize(text)) << text;
  }
}

TEST(Usage, TheWindowProgramIsLookedForWhereItCanBe) {
  const ScratchFolder folder;
  const auto bin = folder.path() / "bin";
  const auto libexec = folder.path() / "libexec";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(libexec / "vtflow-window");  // A folder is no program.
  EXPECT_FALSE(tool::findWindowProgram(bin));
  std::filesystem::copy_file("/bin/true", bin / "vtflow-window");
  const auto found = tool::findWindowProgram(bin);
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::filesystem::equivalent(*found, bin / "vtflow-window"));
}

}  // namespace
}  // namespace veltrane::testing
