#pragma once
// A subcommand's command line, declared once: each option with its help text,
// so that parsing, `-h`/`--help` and the usage shown after a bad word all come
// from the same table and cannot drift apart.
//
//   OptionSet o("corvid serve DIR --port P [options]", "A development content server.");
//   o.Positional("DIR", "the folder to serve", [&](const std::string& v) { root = v; });
//   o.Value("--port", "P", "the TCP port; 0 takes a free one", [&](const std::string& v) { ... });
//   o.Flag("--quiet", "no line per request", [&] { quiet = true; });
//   o.Parse(args);   // throws UsageError naming the bad word, or HelpRequested
//
// main() catches both: help goes to standard output with exit 0, a usage error
// is one line naming the word and one pointing at the help ("see 'corvid help
// serve'"), to standard error with exit 2.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid::app {

// A command line that does not parse. `help_command` is what follows
// "corvid help" to show the subcommand's options ("map generate"); empty when
// the thrower does not know it (main then names the subcommand it ran).
class UsageError : public Error {
 public:
  explicit UsageError(const std::string& message, std::string help_command = {})
      : Error(message), help_command_(std::move(help_command)) {}
  const std::string& help_command() const { return help_command_; }

 private:
  std::string help_command_;
};

// `-h` or `--help` was given; `help` is the text to print.
class HelpRequested : public Error {
 public:
  explicit HelpRequested(const std::string& help) : Error(help) {}
  std::string help() const { return what(); }
};

class OptionSet {
 public:
  using ValueFn = std::function<void(const std::string& value)>;

  // `synopsis`: "corvid serve DIR --port P [options]"; `about`: a paragraph.
  OptionSet(std::string synopsis, std::string about);

  // "--fast": takes no value.
  OptionSet& Flag(std::string name, std::string help, std::function<void()> on);
  // "--port P": takes the next word (or "--port=P"). `on` may throw
  // UsageError with a message; it is reported with the usage.
  OptionSet& Value(std::string name, std::string metavar, std::string help, ValueFn on);
  // As Value, and may be given more than once (each is handed to `on`).
  OptionSet& Repeated(std::string name, std::string metavar, std::string help, ValueFn on);
  // Words that are not options, in order. The last positional may be
  // `many` (it takes every remaining word). "-" is a word, not an option.
  OptionSet& Positional(std::string metavar, std::string help, ValueFn on, bool required = true,
                        bool many = false);
  // A closing paragraph (examples, exit status).
  OptionSet& Epilog(std::string text);

  // Parses `args`. Options given twice that are not Repeated are errors;
  // "--" ends the options.
  void Parse(const std::vector<std::string>& args) const;

  std::string Help() const;
  // The words of the synopsis that name the subcommand: "map generate" for
  // "corvid map generate --width W ...".
  std::string HelpCommand() const;
  [[noreturn]] void Fail(const std::string& message) const;

  // Helpers for option values.
  static int64_t ParseInteger(const std::string& option, const std::string& text, int64_t min,
                              int64_t max);
  static double ParseNumber(const std::string& option, const std::string& text);
  // A numeric IPv4 address ("127.0.0.1"), or IPv6 too when `ipv6`; returns it.
  static std::string ParseAddress(const std::string& option, const std::string& text, bool ipv6);

 private:
  struct Option {
    std::string name, metavar, help;
    ValueFn on_value;
    std::function<void()> on_flag;
    bool repeated = false;
  };
  struct Word {
    std::string metavar, help;
    ValueFn on;
    bool required = true, many = false;
  };
  const Option* Find(const std::string& name) const;

  std::string synopsis_, about_, epilog_;
  std::vector<Option> options_;
  std::vector<Word> words_;
};

}  // namespace corvid::app
