// `corvid gameserver --port P [--bind 127.0.0.1] [options]`: the reference game
// server. Echoes message frames, answers pings with pongs and logs connections
// until interrupted (Ctrl-C or SIGTERM).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "network/game_server.h"
#include "platform/log.h"

namespace corvid::app {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: corvid gameserver --port P [--bind 127.0.0.1] [--close-after N]\n"
               "                         [--pong-on-connect] [--no-echo]\n"
               "  --port P            port to listen on (0: any free port, printed at start)\n"
               "  --close-after N     close each connection after N received frames\n"
               "  --pong-on-connect   send a pong unasked to every new connection\n"
               "  --no-echo           count message frames instead of echoing them\n");
  return 2;
}

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, 10);
  return *end == '\0' && out <= max;
}

int RunGameServer(const std::vector<std::string>& args) {
  GameServerOptions options;
  bool have_port = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    unsigned long long n = 0;
    if (a == "--port" && has_value) {
      if (!ParseNumber(args[++i], 65535, n)) return Usage();
      options.port = static_cast<int>(n);
      have_port = true;
    } else if (a == "--bind" && has_value) {
      options.bind = args[++i];
    } else if (a == "--close-after" && has_value) {
      if (!ParseNumber(args[++i], ~0ull, n) || n == 0) return Usage();
      options.close_after = n;
    } else if (a == "--pong-on-connect") {
      options.pong_on_connect = true;
    } else if (a == "--no-echo") {
      options.echo = false;
    } else {
      return Usage();
    }
  }
  if (!have_port) return Usage();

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
  std::fflush(stdout);
  stop.Wait();
  server.Stop();
  Log::Unsubscribe(log_id);
  return 0;
}

const CommandRegistration registration("gameserver", "the reference game server for development and tests",
                                       RunGameServer);

}  // namespace
}  // namespace corvid::app
