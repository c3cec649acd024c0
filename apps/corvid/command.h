#pragma once
// Subcommands of the corvid program. Each command_<name>.cpp registers itself
// with a static CommandRegistration; main() dispatches on the first argument.
#include <functional>
#include <string>
#include <vector>

namespace corvid::app {

// Arguments after the subcommand name. Returns the process exit status.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;     // "run", "serve", "luatext", ...
  std::string summary;  // one line for `corvid help`
  CommandFn run;
};

void RegisterCommand(Command command);
const std::vector<Command>& Commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::string summary, CommandFn run) {
    RegisterCommand({std::move(name), std::move(summary), std::move(run)});
  }
};

}  // namespace corvid::app
