/*
 * Finds the command named by the first argument, runs it and turns the outcome into an exit
 * status. Commands reach one shared list through RegisterCommand, which Overview prints and
 * FindCommand searches. main answers general help and version requests itself and sends the rest
 * through RunCommand, where exceptions become messages. The status is 0 for help and version, 2
 * for a wrong command line, 1 for another exception, and otherwise what the command returned.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <sodium.h>

#include "command.h"
#include "options.h"
#include "platform/app/library_versions.h"
#include "platform/render/font.h"

namespace corvid::app {

namespace {
// A static inside a function is built on first use, so a registration that runs before main finds
// the list ready whatever the order in which source files are initialised.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

void RegisterCommand(Command command) { Registry().push_back(std::move(command)); }
const std::vector<Command>& Commands() { return Registry(); }

extern const char kThirdPartyNotices[];  // THIRD_PARTY_NOTICES.md, compiled in

std::string VersionText() {
  std::string out = std::string("corvid ") + CORVID_VERSION + " (" + CORVID_BUILD_TYPE + " build)\n";
  auto libraries = LinkedLibraryVersions();
  libraries.emplace_back("libsodium", sodium_version_string());
  libraries.emplace_back("libnoise", CORVID_NOISE_VERSION);
  // Listed only when a version comes back; an empty string leaves the line out.
  if (std::string zstd = LoadedZstdVersion(); !zstd.empty()) libraries.emplace_back("zstd", zstd);
  for (const auto& [name, version] : libraries) out += "  " + name + " " + version + "\n";
  return out;
}

// The version, where the fonts are found, and the licences of what is linked.
std::string VerboseVersionText() {
  std::string out = VersionText() + "fonts:\n";
  for (const std::string& file : TextRenderer::DefaultFontFiles()) {
    std::error_code ec;
    out += "  " + file + (std::filesystem::is_regular_file(file, ec) ? "" : " (missing: text is not drawn with it)") + "\n";
  }
  return out + "\n" + kThirdPartyNotices;
}

}  // namespace corvid::app

namespace {

std::string Overview() {
  // A copy, so sorting for display leaves the registry's own order alone.
  auto commands = corvid::app::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string out =
      "usage: corvid <command> [options]\n"
      "       corvid help <command>      the command's options (also: corvid <command> --help)\n"
      "       corvid --version           the version and the libraries linked\n"
      "       corvid --version --verbose also where the fonts are found, and the licences\n\ncommands:\n";
  for (const auto& c : commands) {
    std::string line = "  " + c.name;
    // Summaries start at column 15: "  skill" has 7 characters and gets 8 spaces. A longer name
    // still gets one space.
    line.resize(std::max<size_t>(line.size() + 1, 15), ' ');
    out += line + c.summary + "\n";
  }
  return out;
}

// The pointer leads into the registry's vector, so it holds only while no further command is
// registered.
const corvid::app::Command* FindCommand(const std::string& name) {
  for (const auto& c : corvid::app::Commands())
    if (c.name == name) return &c;
  return nullptr;
}

int RunCommand(const corvid::app::Command& c, const std::vector<std::string>& args) {
  try {
    return c.run(args);
  } catch (const corvid::app::HelpRequested& h) {
    std::fputs(h.help().c_str(), stdout);
    return 0;
  } catch (const corvid::app::UsageError& e) {
    // The line and where the options are explained; the help itself is for -h.
    const std::string& named = e.help_command();
    // The hint must fit on one line; an empty, long or multi-line help command falls back to the
    // command's name.
    const bool one_line = !named.empty() && named.size() < 64 && named.find('\n') == std::string::npos;
    std::fprintf(stderr, "corvid %s: %s\nsee 'corvid help %s'\n", c.name.c_str(), e.what(),
                 one_line ? named.c_str() : c.name.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvid %s: %s\n", c.name.c_str(), e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(Overview().c_str(), stderr);
    return 2;
  }
  const std::string& first = args[0];
  // A bare "help" is answered here, which is why args[1] exists in the help branch below.
  if (first == "-h" || first == "--help" || (first == "help" && args.size() == 1)) {
    std::fputs(Overview().c_str(), stdout);
    return 0;
  }
  if (first == "--version" || first == "version") {
    const bool verbose = args.size() == 2 && (args[1] == "--verbose" || args[1] == "-v");
    if (args.size() > 1 && !verbose) {
      std::fprintf(stderr, "corvid: unexpected argument '%s' after %s (only --verbose)\nsee 'corvid help'\n",
                   args[1].c_str(), first.c_str());
      return 2;
    }
    std::fputs((verbose ? corvid::app::VerboseVersionText() : corvid::app::VersionText()).c_str(), stdout);
    return 0;
  }
  if (first == "help") {
    const auto* c = FindCommand(args[1]);
    if (!c) {
      std::fprintf(stderr, "corvid help: unknown command '%s'\nsee 'corvid help'\n", args[1].c_str());
      return 2;
    }
    // `corvid help skill edit` runs the skill command with `edit --help`, so both spellings print
    // the same text.
    std::vector<std::string> rest(args.begin() + 2, args.end());
    rest.push_back("--help");
    return RunCommand(*c, rest);
  }
  const auto* c = FindCommand(first);
  if (!c) {
    std::fprintf(stderr, "corvid: unknown command '%s'\nsee 'corvid help'\n", first.c_str());
    return 2;
  }
  return RunCommand(*c, std::vector<std::string>(args.begin() + 1, args.end()));
}
