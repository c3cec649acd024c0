// `corvid serve DIR --port P [--bind ADDRESS]`: a development content server
// for a folder, until interrupted (Ctrl-C or SIGTERM).
#include <cstdio>
#include <string>

#include "command.h"
#include "hotupdate/content_server.h"
#include "platform/log.h"

namespace corvid::app {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: corvid serve DIR --port P [--bind 127.0.0.1] [--quiet]\n");
  return 2;
}

int RunServe(const std::vector<std::string>& args) {
  HotUpdate::ContentServer::Options options;
  bool have_port = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--port" || a == "--bind") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "--bind") {
        options.bind = v;
        continue;
      }
      char* end = nullptr;
      const long port = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage();
      options.port = static_cast<uint16_t>(port);
      have_port = true;
    } else if (a == "--quiet") {
      options.log_requests = false;
    } else if (!a.empty() && a[0] != '-' && options.root.empty()) {
      options.root = a;
    } else {
      return Usage();
    }
  }
  if (options.root.empty() || !have_port) return Usage();

  StopSignals stop;  // before any thread starts

  const int log_id = Log::SubscribeStderr();
  HotUpdate::ContentServer server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "corvid serve: %s\n", error.c_str());
    Log::Unsubscribe(log_id);
    return 1;
  }
  std::fprintf(stderr, "serving %s on %s\n", options.root.c_str(), server.BaseUrl().c_str());
  stop.Wait();
  server.Stop();
  Log::Unsubscribe(log_id);
  return 0;
}

const CommandRegistration kServe("serve", "a development content server for a folder (GET ranges, HEAD)",
                                 RunServe);

}  // namespace
}  // namespace corvid::app
