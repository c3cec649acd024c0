#pragma once
// Subcommands of the corvid program. Each command_<name>.cpp registers itself
// with a static CommandRegistration; main() dispatches on the first argument.
#include <pthread.h>

#include <csignal>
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

// For the server subcommands: SIGINT and SIGTERM blocked from construction
// on (construct it before any thread starts, so every thread inherits the
// mask), then taken synchronously by Wait.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // Returns the signal that arrived.
  int Wait() {
    int signal = 0;
    sigwait(&set_, &signal);
    return signal;
  }
  // SIGINT is a person pressing Ctrl-C: 130 as shells report it, so that a
  // script sees the interruption; SIGTERM is an orderly stop: 0.
  static int ExitStatus(int signal) { return signal == SIGINT ? 128 + SIGINT : 0; }

 private:
  sigset_t set_;
};

}  // namespace corvid::app
