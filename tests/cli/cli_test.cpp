// The command line as people use it: help for every subcommand on standard
// output with exit 0, a bad word named in one line with exit 2, the version
// with the libraries linked.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/corvid_command.h"

namespace corvid {
namespace {

using test_support::CommandResult;
using test_support::RunCorvid;

// Runs the corvid program through RunCorvid and checks its exit status and its two output streams.
// Subcommands() reads the names from the "commands:" listing of `corvid help`, and the first two
// tests loop over what it returns, so a command added to that listing is tested without a change
// here. Commands nested under "map" and "skill" are not found that way and are written out by
// hand. The version tests compare against fixed tables of libraries, fonts and licences.
std::vector<std::string> Subcommands() {
  const CommandResult r = RunCorvid("help");
  std::vector<std::string> names;
  bool listing = false;
  for (const auto& line : r.Lines()) {
    if (line == "commands:") {
      listing = true;
      continue;
    }
    // A name runs from column 2 to the next blank: in "  serve   text" the blank is at 7, so 7 - 2
    // = 5 characters give "serve". With no blank the count is huge and substr stops at the line's
    // end. The size check skips blank lines, but any longer line after the heading counts as a
    // command.
    if (listing && line.size() > 2) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

TEST(CommandLineTest, EverySubcommandAnswersHelpOnStandardOutput) {
  const std::vector<std::string> names = Subcommands();
  // Without this floor an unreadable listing would give no names, and the loop below would pass
  // having checked nothing.
  ASSERT_GE(names.size(), 10u);
  for (const auto& name : names) {
    for (const char* flag : {"-h", "--help"}) {
      const CommandResult r = RunCorvid(name + " " + flag);
      EXPECT_EQ(r.status, 0) << name << " " << flag << ": " << r.err;
      // rfind with position 0 can match only at the start, so this asks whether the output begins
      // with the usage line.
      EXPECT_EQ(r.out.rfind("usage: corvid " + name, 0), 0u) << name << " " << flag << ": " << r.out;
      EXPECT_NE(r.out.find("--help"), std::string::npos) << name;
    }
    const CommandResult via_help = RunCorvid("help " + name);
    EXPECT_EQ(via_help.status, 0) << name;
    EXPECT_EQ(via_help.out, RunCorvid(name + " --help").out) << name;
  }
}

TEST(CommandLineTest, ABadOptionIsNamedInOneLineThatPointsAtTheHelp) {
  // Subcommands of subcommands point at their own help.
  std::vector<std::pair<std::string, std::string>> runs;  // arguments, the help command
  for (const auto& name : Subcommands()) runs.emplace_back(name, name);
  // Here the help command has two words, so the hint must read "see 'corvid help map generate'"
  // and not stop at "map".
  for (const char* sub : {"map generate", "map minimap", "skill check", "skill fmt", "skill edit", "skill play"})
    runs.emplace_back(sub, sub);
  for (const auto& [args, help] : runs) {
    const CommandResult r = RunCorvid(args + " --no-such-option");
    EXPECT_EQ(r.status, 2) << args;
    // If there is no newline this takes the whole text, and the exact comparison two lines down
    // then fails.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first.find("--no-such-option"), std::string::npos) << args << ": " << r.err;
    // Equality, not a search: the error output must be the one line and the hint, with nothing
    // before, between or after.
    EXPECT_EQ(r.err, first + "\nsee 'corvid help " + help + "'\n") << args;
    EXPECT_TRUE(r.out.empty()) << args;
    // What it points at is there.
    const CommandResult shown = RunCorvid("help " + help);
    EXPECT_EQ(shown.status, 0) << help;
    EXPECT_EQ(shown.out.rfind("usage: corvid " + help, 0), 0u) << help << ": " << shown.out;
  }
  // Bad words at each level, and "skill" with no word after it. Two newlines mean one line for the
  // fault and one for the hint.
  for (const char* args : {"no-such-command", "help no-such-command", "map no-such", "skill"}) {
    const CommandResult r = RunCorvid(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << args << ": " << r.err;
    EXPECT_NE(r.err.find("see 'corvid help"), std::string::npos) << args << ": " << r.err;
  }
}

TEST(CommandLineTest, TheVersionNamesTheLibrariesLinked) {
  for (const char* flag : {"--version", "version"}) {
    const CommandResult r = RunCorvid(flag);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("corvid ", 0), 0u) << r.out;
    for (const char* lib : {"LuaJIT ", "libcurl ", "libzip ", "SQLite ", "libpng ", "FreeType ", "libsodium ",
                            "libnoise ", "zstd "})
      EXPECT_NE(r.out.find("\n  " + std::string(lib)), std::string::npos) << lib << "\n" << r.out;
  }
  // A word the version command does not know is a usage error too, not ignored.
  EXPECT_EQ(RunCorvid("--version --bogus").status, 2);
}

TEST(CommandLineTest, TheVerboseVersionNamesEachLibraryAndFontWithItsLicence) {
  const CommandResult r = RunCorvid("--version --verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(RunCorvid("--version").out, 0), 0u) << "the plain version first";
  EXPECT_NE(r.out.find("fonts:\n  "), std::string::npos) << r.out;
  // Every library and font linked has its row in the table: name, how it is linked, licence.
  const struct {
    const char* name;
    const char* licence;
  } rows[] = {
      {"LuaJIT", "MIT"},         {"libcurl", "curl"},           {"libzip", "BSD-3-Clause"},
      {"SQLite", "public domain"}, {"libsodium", "ISC"},        {"libpng", "libpng-2.0"},
      {"FreeType", "FreeType License"}, {"libnoise", "LGPL-2.1-or-later"}, {"zlib", "Zlib"},
      {"OpenSSL", "Apache-2.0"}, {"msgpack-c", "BSL-1.0"},      {"protobuf", "BSD-3-Clause"},
      {"pugixml", "MIT"},        {"RapidJSON", "MIT"},          {"asio", "BSL-1.0"},
      {"lua-cjson", "MIT"},      {"LPeg", "MIT"},               {"LuaSocket", "MIT"},
      {"zstd", "BSD-3-Clause"},  {"DejaVu Sans", "Bitstream Vera"}, {"WenQuanYi Micro Hei", "Apache-2.0"},
  };
  for (const auto& row : rows) {
    // The leading newline and bar tie the name to the start of a table row, so a mention elsewhere
    // in the text does not count.
    const size_t at = r.out.find("\n| " + std::string(row.name));
    ASSERT_NE(at, std::string::npos) << row.name;
    // Cuts out the row alone, so the licence must stand beside its own name. With the newline
    // found at 10 and the next at 26, the row starts at 11 and is 26 - 10 - 1 = 15 characters
    // long.
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(row.licence), std::string::npos) << line;
  }
  // How the LGPL's terms are met for libnoise: it is loaded as a shared library a user may replace.
  EXPECT_NE(r.out.find("libnoise is linked dynamically"), std::string::npos);
  EXPECT_NE(r.out.find("Portions of this software are copyright (C) 1996-2022 The FreeType Project"), std::string::npos);
}

}  // namespace
}  // namespace corvid
