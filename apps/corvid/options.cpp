/*
 * Matches a command line against declared options and words, and builds the help text from the
 * same declarations. Flag, Value, Repeated and Positional each store a callback, so they must be
 * called before Parse, which runs the callbacks in command-line order. Mistakes leave as
 * UsageError and a help request as HelpRequested, for the caller to print. The number and address
 * helpers serve the callbacks: their errors carry no help command, and Parse adds it.
 */
#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace corvid::app {

OptionSet::OptionSet(std::string synopsis, std::string about)
    : synopsis_(std::move(synopsis)), about_(std::move(about)) {}

OptionSet& OptionSet::Flag(std::string name, std::string help, std::function<void()> on) {
  // An option has either a value callback or a flag callback, and Parse tells the two kinds apart
  // by whether on_flag is set.
  options_.push_back({std::move(name), "", std::move(help), nullptr, std::move(on), false});
  return *this;
}

OptionSet& OptionSet::Value(std::string name, std::string metavar, std::string help, ValueFn on) {
  options_.push_back({std::move(name), std::move(metavar), std::move(help), std::move(on), nullptr, false});
  return *this;
}

OptionSet& OptionSet::Repeated(std::string name, std::string metavar, std::string help, ValueFn on) {
  options_.push_back({std::move(name), std::move(metavar), std::move(help), std::move(on), nullptr, true});
  return *this;
}

// Words are filled in the order declared. One with `many` set keeps taking values and is never
// left, so it has to be the last.
OptionSet& OptionSet::Positional(std::string metavar, std::string help, ValueFn on, bool required,
                                 bool many) {
  words_.push_back({std::move(metavar), std::move(help), std::move(on), required, many});
  return *this;
}

OptionSet& OptionSet::Epilog(std::string text) {
  epilog_ = std::move(text);
  return *this;
}

const OptionSet::Option* OptionSet::Find(const std::string& name) const {
  for (const auto& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

// Takes the leading subcommand names from the synopsis: "corvid skill edit FILE [--set ..." gives
// "skill edit", as the capitals in FILE end the scan.
std::string OptionSet::HelpCommand() const {
  std::string out;
  size_t at = synopsis_.rfind("corvid ", 0) == 0 ? 7 : 0;
  while (at < synopsis_.size()) {
    const size_t end = std::min(synopsis_.find(' ', at), synopsis_.size());
    const std::string word = synopsis_.substr(at, end - at);
    // Subcommand names are lower-case words; a metavariable, an option or a
    // choice of modes ("fmt|to-json") ends them.
    if (word.empty() || word[0] == '-' ||
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos)
      break;
    out += (out.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out;
}

// Always throws; Parse relies on that when it uses a looked-up option right after the null test.
void OptionSet::Fail(const std::string& message) const { throw UsageError(message, HelpCommand()); }

void OptionSet::Parse(const std::vector<std::string>& args) const {
  // Looked for first and in any position, so a help request wins over mistakes elsewhere and no
  // callback has run by then.
  for (const auto& a : args)
    if (a == "-h" || a == "--help") throw HelpRequested(Help());
  std::set<std::string> seen;
  size_t word = 0;
  size_t taken = 0;  // values the current positional has had (a `many` one keeps taking)
  bool options_done = false;
  auto take_word = [&](const std::string& value) {
    if (word >= words_.size()) Fail("unexpected argument '" + value + "'");
    const Word& w = words_[word];
    try {
      w.on(value);
    } catch (const UsageError& e) {
      Fail(e.what());
    }
    if (w.many) {
      ++taken;
    } else {
      ++word;
    }
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than two characters and so counts as a word, which lets it stand for
    // standard input. After "--" everything is a word.
    if (options_done || a.size() < 2 || a[0] != '-') {
      take_word(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    std::string name = a, inline_value;
    bool has_inline = false;
    // Only the first '=' splits: `--set=a.b=3` is option `--set` with value `a.b=3`.
    if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      inline_value = a.substr(eq + 1);
      has_inline = true;
    }
    const Option* o = Find(name);
    if (!o) Fail("unknown option '" + name + "'");
    if (!o->repeated && !seen.insert(o->name).second) Fail("option '" + o->name + "' given twice");
    try {
      if (o->on_flag) {
        if (has_inline) Fail("option '" + o->name + "' takes no value");
        o->on_flag();
      } else {
        if (!has_inline) {
          if (i + 1 >= args.size()) Fail("option '" + o->name + "' needs a value " + o->metavar);
          // The next argument is taken as it is, even with a leading '-', so `--spread -2` passes
          // "-2".
          inline_value = args[++i];
        }
        o->on_value(inline_value);
      }
    } catch (const UsageError& e) {
      // An error that already names its help command, such as one from Fail above, goes on
      // unchanged; one from a callback gets it added.
      if (!e.help_command().empty()) throw;
      Fail(e.what());
    }
  }
  for (size_t w = word; w < words_.size(); ++w) {
    // A `many` word stays current after taking values, so `taken` shows that it was satisfied.
    if (w == word && words_[w].many && taken > 0) continue;
    if (words_[w].required) Fail("missing " + words_[w].metavar);
  }
}

std::string OptionSet::Help() const {
  std::string out = "usage: " + synopsis_ + "\n";
  if (!about_.empty()) out += "\n" + about_ + "\n";
  auto row = [&out](const std::string& left, const std::string& help) {
    std::string line = "  " + left;
    // Help starts at column 26; a left part of 24 characters or more gets a line of its own.
    if (line.size() < 26) line.resize(26, ' ');
    else line += "\n" + std::string(26, ' ');
    // Continuation lines of a help text line up under its first line.
    std::string text;
    for (char c : help) {
      text += c;
      if (c == '\n') text += std::string(26, ' ');
    }
    out += line + text + "\n";
  };
  if (!words_.empty()) {
    out += "\narguments:\n";
    for (const auto& w : words_) row(w.metavar, w.help);
  }
  out += "\noptions:\n";
  for (const auto& o : options_) {
    std::string left = o.name + (o.metavar.empty() ? "" : " " + o.metavar);
    row(left, o.help + (o.repeated ? " (repeatable)" : ""));
  }
  row("-h, --help", "show this help and exit");
  if (!epilog_.empty()) out += "\n" + epilog_ + "\n";
  return out;
}

int64_t OptionSet::ParseInteger(const std::string& option, const std::string& text, int64_t min,
                                int64_t max) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be used up, so "12x" is refused, as are an empty text, a leading space or
  // '+', and a number too large for 64 bits.
  if (text.empty() || ec != std::errc() || p != end || value < min || value > max)
    throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  return value;
}

double OptionSet::ParseNumber(const std::string& option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // from_chars also accepts "inf" and "nan", hence the test for a finite value.
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(value))
    throw UsageError(option + " needs a number, not '" + text + "'");
  return value;
}

std::string OptionSet::ParseAddress(const std::string& option, const std::string& text, bool ipv6) {
  unsigned char address[16];
  // Only the form is checked: the parsed bytes are dropped and the text is returned unchanged.
  // Host names are refused, not looked up.
  if (::inet_pton(AF_INET, text.c_str(), address) == 1) return text;
  if (ipv6 && ::inet_pton(AF_INET6, text.c_str(), address) == 1) return text;
  throw UsageError(option + " needs " + (ipv6 ? "an IPv4 or IPv6" : "an IPv4") + " address, not '" + text + "'");
}

}  // namespace corvid::app
