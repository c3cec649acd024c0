// `corvid serve DIR --port P [options]`: a development content server
// for a folder, until interrupted (Ctrl-C or SIGTERM).
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "options.h"
#include "devtools/content_server.h"
#include "devtools/release_reports.h"
#include "platform/core/log.h"

namespace corvid::app {
namespace {

// Runs a content server in the foreground: options are parsed, signal handling is set up, the
// optional report store is opened, and the server starts and then serves until a signal arrives.
// The order matters, because the server is built from options that already point at the store, and
// shutdown runs in reverse, with the server stopped before logging is detached. A failed start
// returns 1 without waiting for a signal.
int RunServe(const std::vector<std::string>& args) {
  HotUpdate::ContentServer::Options options;
  // Port 0 is a valid request, so a separate flag records that --port was given; testing the port
  // against 0 would refuse it.
  bool have_port = false;
  OptionSet set("corvid serve DIR --port P [options]",
                "A development content server for a folder: GET with byte ranges, HEAD, validators\n"
                "(ETag, Last-Modified), paths confined to the folder; until interrupted.");
  set.Positional("DIR", "the folder to serve", [&](const std::string& v) { options.root = v; });
  set.Value("--port", "P", "the port to listen on; 0 takes a free one", [&](const std::string& v) {
    // The bounds 0 to 65535 are exactly the range of uint16_t, so the cast loses nothing.
    options.port = static_cast<uint16_t>(OptionSet::ParseInteger("--port", v, 0, 65535));
    have_port = true;
  });
  set.Value("--bind", "ADDRESS", "the address to listen on (default 127.0.0.1)",
            [&](const std::string& v) { options.bind = OptionSet::ParseAddress("--bind", v, false); });
  set.Value("--rate", "BYTES_PER_SECOND",
            "pace the answers' bodies, all together, to this many bytes a second, as a slow network would "
            "(2500000 is 20 Mbit/s)",
            [&](const std::string& v) {
              // The accepted range is 1 to 2^40 (1099511627776), so a zero or negative rate does
              // not reach the unsigned cast.
              options.rate = static_cast<uint64_t>(OptionSet::ParseInteger("--rate", v, 1, int64_t{1} << 40));
            });
  set.Flag("--quiet", "no log line per request", [&] { options.log_requests = false; });
  HotUpdate::ReleaseReports::Options reports;
  set.Value("--reports", "FILE.sqlite",
            "take clients' update reports at POST /_reports into this SQLite file, and answer the release "
            "dashboard at /_releases",
            [&](const std::string& v) { reports.path = v; });
  set.Value("--reports-rate", "N", "report posts a second per client address (default 5, bursts of 4 x N)",
            [&](const std::string& v) {
              reports.posts_a_second = static_cast<double>(OptionSet::ParseInteger("--reports-rate", v, 1, 1000000));
              // The burst follows the rate: --reports-rate 10 gives a burst of 40. Without the
              // option both fields keep their defaults.
              reports.burst = 4 * reports.posts_a_second;
            });
  set.Epilog("It prints \"serving DIR on http://ADDRESS:PORT\" on standard output once it listens.\n"
             "Exit status 0 after SIGTERM, 130 after SIGINT (Ctrl-C), 1 when it cannot listen, 2 for a bad\n"
             "command line.");
  set.Parse(args);
  if (!have_port) set.Fail("--port P is required");

  StopSignals stop;  // before any thread starts

  const int log_id = Log::SubscribeStderr();
  // Declared before the server so that it is destroyed after it: the server's options carry only a
  // raw pointer to the store.
  std::unique_ptr<HotUpdate::ReleaseReports> store;
  if (!reports.path.empty()) {
    store = HotUpdate::ReleaseReports::Open(reports);
    options.reports = store.get();
  }
  HotUpdate::ContentServer server(options);
  if (const Status started = server.Start(); !started) {
    std::fprintf(stderr, "corvid serve: %s\n", started.error().c_str());
    Log::Unsubscribe(log_id);
    return 1;
  }
  // Scripts that asked for port 0 read the address from this line.
  std::printf("serving %s on %s\n", options.root.c_str(), server.BaseUrl().c_str());
  // Standard output is usually block-buffered when piped; without the flush a script waiting for
  // the address could hang while Wait blocks below.
  std::fflush(stdout);
  const int signal = stop.Wait();
  // Stopping before unsubscribing lets messages logged during the shutdown still reach standard
  // error.
  server.Stop();
  Log::Unsubscribe(log_id);
  return StopSignals::ExitStatus(signal);
}

const CommandRegistration kServe("serve", "a development content server for a folder (GET ranges, HEAD)",
                                 RunServe);

}  // namespace
}  // namespace corvid::app
