// The manual page renders without warnings and documents every switch the
// program accepts; cmake --install puts the program, the page, the notices
// and the examples in place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The page rendered as text, with the renderer's complaints in *warnings.
bool render(const TempDir& dir, std::string* text, std::string* warnings) {
  const std::string page = VOSTREL_MANUAL;
  std::string command;
  if (access("/usr/bin/groff", X_OK) == 0) {
    command = "groff -man -Tutf8 -ww -P-cbou '" + page + "'";  // plain text
  } else if (access("/usr/bin/man", X_OK) == 0) {
    command = "MANWIDTH=80 man -l '" + page + "'";
  } else {
    return false;
  }
  int code = shell(command + " >'" + (dir / "page.txt") + "' 2>'" + (dir / "warnings.txt") + "'");
  EXPECT_EQ(code, 0) << command;
  *text = read_file(dir / "page.txt");
  *warnings = read_file(dir / "warnings.txt");
  return true;
}

const char* const kSwitches[] = {"/G:", "/I", "/E", "/K", "/O", "/S", "/T", "/8", "/LM"};

TEST(Manual, RendersAndNamesEverySwitch) {
  TempDir dir;
  std::string text, warnings;
  if (!render(dir, &text, &warnings)) {
    GTEST_SKIP() << "neither groff nor man is installed (apt-get install groff-base man-db); "
                    "the manual page is not checked";
  }
  EXPECT_EQ(warnings, "");
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONFIGURATION",
                              "EXIT STATUS", "FILES", "NOTES", "EXAMPLES"}) {
    EXPECT_NE(text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  }
  // Each switch has its own entry under OPTIONS.
  const std::string options = text.substr(text.find("\nOPTIONS\n"));
  for (const char* sw : kSwitches) {
    EXPECT_NE(options.find("\n       " + std::string(sw)), std::string::npos) << sw;
  }
  for (const char* code : {"0", "1", "2", "3"}) {
    EXPECT_NE(text.find("\n       " + std::string(code) + "      "), std::string::npos)
        << "exit code " << code;
  }
}

// The switches the usage screen shows are the ones the page documents.
TEST(Manual, CoversTheSwitchesOfTheUsageScreen) {
  TempDir dir;
  RunResult usage = run_vostrel({}, dir.path());
  std::set<std::string> shown;
  const std::regex word("(^|\\s)(/[a-z0-9]+)");
  for (auto it = std::sregex_iterator(usage.out.begin(), usage.out.end(), word);
       it != std::sregex_iterator(); ++it) {
    std::string sw = (*it)[2];
    for (char& c : sw) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    shown.insert(sw == "/G" ? "/G:" : sw);
  }
  EXPECT_EQ(shown, (std::set<std::string>(std::begin(kSwitches), std::end(kSwitches))));
}

TEST(Install, PutsTheProgramAndItsManualPage) {
  TempDir dir;
  const std::string prefix = dir / "usr";
  ASSERT_EQ(shell("'" VOSTREL_CMAKE "' --install '" VOSTREL_BINARY_DIR "' --prefix '" + prefix +
                  "' >/dev/null"),
            0);
  const std::string program = prefix + "/bin/vostrel";
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
  // The page compressed, as Debian keeps manual pages, and the notices.
  const std::string page = prefix + "/share/man/man1/vostrel.1.gz";
  EXPECT_EQ(shell("gzip -dc '" + page + "' | cmp -s - '" VOSTREL_MANUAL "'"), 0) << page;
  const std::string docs = prefix + "/share/doc/vostrel/";
  EXPECT_EQ(read_file(docs + "copyright"), read_file(VOSTREL_SOURCE_DIR "/docs/copyright"));
  EXPECT_EQ(shell("gzip -dc '" + docs + "changelog.Debian.gz' | cmp -s - '" VOSTREL_SOURCE_DIR
                  "/docs/changelog.Debian'"),
            0);
  // The examples README.md points at, the nightly job executable.
  EXPECT_EQ(read_file(docs + "examples/vostrel.cfg"),
            read_file(VOSTREL_SOURCE_DIR "/docs/examples/vostrel.cfg"));
  EXPECT_EQ(read_file(docs + "examples/nightly"), read_file(VOSTREL_SOURCE_DIR "/docs/examples/nightly"));
  EXPECT_EQ(access((docs + "examples/nightly").c_str(), X_OK), 0);
  EXPECT_EQ(shell("'" + program + "' >/dev/null"), 0) << "the installed program runs";
}

}  // namespace
}  // namespace vostrel::testing
