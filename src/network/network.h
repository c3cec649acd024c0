#pragma once
// Network: the registry of game-server connections that the scripts call, one
// SocketClient per server name chosen by the scripts. Every operation runs on
// the main thread except EnqueueEvent, which the socket workers call to carry
// an event to the main thread; there it becomes one `_OnEvent` call:
//   "EID_NETWORK_EVENT", name, "open" | "ping" | "pong"
//   "EID_NETWORK_EVENT", name, "close" | "error", reason (nil for a failed connect)
//   "EID_NETWORK_MESSAGE", name, payload (a Lua string)
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/endian_bit_converter.h"
#include "network/socket_event.h"

namespace corvid {

class SocketClient;

class Network {
 public:
  // Text for Error and Close, bytes for Message, none otherwise.
  using EventData = std::optional<std::string>;

  // Nothing to do: the workers start with the first connection, and
  // connections are left as they are at shutdown.
  static void Init();
  static void Shutdown();

  // Replaces (with a warning) any connection registered under `serverName`.
  static void Connect(const std::string& ip, int port, const std::string& serverName);
  // Closes and unregisters; raises no event itself.
  static void Disconnect(const std::string& serverName);
  static void Send(const std::string& serverName, std::string_view data);
  static void Send(const std::string& serverName, const Bytes& data);
  static void SendPing(const std::string& serverName);
  static void SendPong(const std::string& serverName);
  // Any thread.
  static void EnqueueEvent(const std::string& serverName, SocketClient* socket,
                           SocketEvent event_id, EventData data);
  // The Lua event "EID_NETWORK_DEBUG_ENABLE" with `enabled`, at once.
  static void EnableDebugInfo(bool enabled);

  // The connection registered under the name, or none (tests, the console).
  static std::shared_ptr<SocketClient> Find(const std::string& serverName);
  static std::vector<std::string> ServerNames();

 private:
  static void OnConnectOpen(const std::string& serverName);
  static void OnError(const std::string& serverName, EventData reason);
  static void OnConnectClose(const std::string& serverName, EventData reason);
  static void OnMessageArrived(const std::string& serverName, EventData payload);
  static void OnPing(const std::string& serverName);
  static void OnPong(const std::string& serverName);
};

}  // namespace corvid
