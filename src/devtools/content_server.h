#pragma once
// ContentServer: a development HTTP content server for one folder, so that a
// game folder can be updated on a desktop without anything else installed
// (`corvid serve`). GET with single byte ranges (206, 416), HEAD with the
// length, 404 for what is not a file of the folder, 403 for any path that
// would leave it (".." parts, symbolic links pointing outside, checked again
// on the opened file), 405 for other methods. Answers carry an ETag and
// Last-Modified; If-None-Match and If-Modified-Since give 304, and a range
// with an If-Range that does not match is ignored (the whole file, 200).
// Keep-alive connections, each served on its own thread.
//
// Start and Stop from one thread; requests are answered on the server's own
// threads. Stop (also in the destructor) closes every connection and joins.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

class ReleaseReports;

class ContentServer {
 public:
  struct Options {
    std::string root;                 // the folder served
    std::string bind = "127.0.0.1";   // an IPv4 address to listen on
    uint16_t port = 0;                // 0 picks a free port
    bool log_requests = true;         // one information line per request
    int max_connections = 512;        // beyond it a connection gets 503 and is closed
    // A client that sends its request head slowly, or does not read its
    // answer, holds a connection only this long: the whole head must arrive
    // within `header_timeout_ms`, and every send must make progress within
    // `send_timeout_ms`.
    int header_timeout_ms = 10000;
    int send_timeout_ms = 10000;
    // Bytes a second for the bodies of all answers together, as one link
    // of that speed would carry them (0: as fast as the socket takes them).
    // For trying a client over a slow network on one machine.
    uint64_t rate = 0;
    // When set: POST "/_reports" takes clients' update reports and GET
    // "/_releases" answers the release dashboard (not owned).
    ReleaseReports* reports = nullptr;
  };

  explicit ContentServer(Options options);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds and starts accepting. A failure, with the reason, when the folder
  // is missing or the address cannot be bound.
  Status Start();
  void Stop();
  uint16_t Port() const { return port_; }
  // "http://{bind}:{port}"
  std::string BaseUrl() const;

 private:
  struct Connection;
  class Session;
  class Pacer;
  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> connection);
  void Reap();
  bool InsideRoot(const std::string& path) const;
  static std::string OpenedPath(int fd);  // the real path of an open file

  Options options_;
  std::string canonical_root_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Pacer> pacer_;  // with a rate only
  std::thread accept_thread_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace corvid::HotUpdate
