#pragma once
// The reference game server for development and tests (`corvid gameserver`):
// speaks the frame format, answers a ping with a pong, echoes every message
// frame and logs its connections. Serves on a thread of its own; Start and
// Stop from one controlling thread.
#include <cstdint>
#include <memory>
#include <string>

namespace corvid {

struct GameServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;                  // 0: any free port (see GameServer::port)
  uint64_t close_after = 0;      // close a connection after this many frames; 0: never
  bool pong_on_connect = false;  // send a pong unasked as soon as a client connects
  bool echo = true;              // echo message frames (off: only count them)
  // A client that sends without reading: past this many unsent bytes its
  // connection is not read until they drain, and it is closed when they have
  // not drained for `stall_timeout_ms`.
  size_t max_unsent = 1 << 20;
  int stall_timeout_ms = 30000;
};

class GameServer {
 public:
  explicit GameServer(GameServerOptions options);
  ~GameServer();  // stops
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds, listens and starts serving. Throws std::system_error when the
  // address cannot be bound.
  void Start();
  // Closes the listener and every connection; returns when the thread ended.
  void Stop();

  uint16_t port() const;  // the port listened on, once started
  uint64_t connections() const;  // accepted so far
  uint64_t frames() const;       // received so far, over all connections

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
