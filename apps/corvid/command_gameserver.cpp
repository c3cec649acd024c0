// `corvid gameserver --port P [--bind 127.0.0.1] [options]`: the reference game
// server. Echoes message frames, answers pings with pongs and logs connections
// until interrupted (Ctrl-C or SIGTERM).
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command.h"
#include "options.h"
#include "devtools/game_server.h"
#include "platform/core/log.h"

namespace corvid::app {
namespace {

// Turns the command line into GameServerOptions, starts a GameServer with them and then keeps the
// calling thread blocked in StopSignals::Wait until SIGINT or SIGTERM arrives. The signal that
// ends the wait also decides the exit status, after the server has been stopped. A failed start
// returns 1 without waiting.
int RunGameServer(const std::vector<std::string>& args) {
  GameServerOptions options;
  // Port 0 is a valid request, so the number alone cannot show whether --port was given.
  bool have_port = false;
  OptionSet set("corvid gameserver --port P [options]",
                "The reference game server: echoes message frames, answers pings with pongs and logs\n"
                "connections until interrupted (Ctrl-C or SIGTERM).");
  set.Value("--port", "P", "the port to listen on; 0 takes a free one, printed at start", [&](const std::string& v) {
    options.port = static_cast<int>(OptionSet::ParseInteger("--port", v, 0, 65535));
    have_port = true;
  });
  set.Value("--bind", "ADDRESS", "the address to listen on (default 127.0.0.1)",
            [&](const std::string& v) { options.bind = OptionSet::ParseAddress("--bind", v, true); });
  set.Value("--close-after", "N", "close each connection after N received frames", [&](const std::string& v) {
    options.close_after = static_cast<unsigned long long>(OptionSet::ParseInteger("--close-after", v, 1, INT64_MAX));
  });
  set.Flag("--pong-on-connect", "send a pong unasked to every new connection", [&] { options.pong_on_connect = true; });
  set.Flag("--no-echo", "count message frames instead of echoing them", [&] { options.echo = false; });
  set.Epilog("It prints \"gameserver listening on ADDRESS:PORT\" on standard output once it listens.\n"
             "Exit status 0 after SIGTERM, 130 after SIGINT (Ctrl-C), 1 when it cannot listen, 2 for a bad\n"
             "command line.");
  set.Parse(args);
  if (!have_port) set.Fail("--port P is required");

  // A signal that arrives during startup stays pending until Wait takes it, so it still leads to
  // Stop instead of killing the process.
  StopSignals stop;  // before any thread starts

  const int log_id = Log::SubscribeStderr();
  GameServer server(options);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvid gameserver: cannot listen on %s:%d: %s\n", options.bind.c_str(),
                 options.port, e.what());
    Log::Unsubscribe(log_id);
    return 1;
  }
  // Scripts and tests that asked for port 0 read the port from this line.
  std::printf("gameserver listening on %s:%u\n", options.bind.c_str(), server.port());
  // Standard output to a pipe is fully buffered: without the flush a reading script would not see
  // the line while Wait blocks.
  std::fflush(stdout);
  const int signal = stop.Wait();
  // Stopped before the log is unsubscribed, so that lines logged during the stop still reach
  // standard error.
  server.Stop();
  Log::Unsubscribe(log_id);
  return StopSignals::ExitStatus(signal);
}

// Constructed during static initialization, which puts the command in the list before main()
// dispatches.
const CommandRegistration registration("gameserver", "the reference game server for development and tests",
                                       RunGameServer);

}  // namespace
}  // namespace corvid::app
