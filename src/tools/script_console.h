#pragma once
// ScriptConsole: a development console on a POSIX terminal. Every engine log
// message is echoed to its output; each line typed at the ">" prompt is a
// console command ("--help", "--packet show|hide", "--loglevel LEVEL") or a
// Lua chunk run in the game's state ("`expr" or "'expr" prints the value).
// A reader thread reads the input; the lines are handled on the main thread
// through GameThreadQueue. Text is in the terminal's own encoding, or in GBK
// (converted with iconv) when that code page is asked for.
#include <string>
#include <string_view>

namespace corvid {

class ScriptConsole {
 public:
  struct Options {
    int input_fd = 0;   // standard input
    int output_fd = 1;  // standard output
    std::string code_page;  // "" the terminal's own; "GBK" converts both ways
    bool echo_log = true;   // write every log message to the output
    // At the end of the input (Ctrl-D) the console ends with a line saying so;
    // the game goes on, or quits when this is set.
    bool exit_quits = false;
  };

  // Starts the console once (a second call does nothing); false when it
  // could not start (the reason is logged).
  static bool Init(const Options& options);
  static bool Init() { return Init(Options{}); }
  // Stops the reader, waiting for it to leave ("Waiting for console exit").
  static void Shutdown();
  static bool IsInit();

  // Main thread: one trimmed input line.
  static void OnConsoleInput(const std::string& content);
  static void OnConsoleCommand(const std::string& content);
  static const std::string& HelpText();
  // Writes text (encoded for the console) to the output.
  static void WriteConsole(std::string_view content);
};

}  // namespace corvid
