/*
 * Keeps one connection per server name and passes work both ways between the game and its sockets.
 * Connect, Disconnect and the send calls run on the main thread and look the SocketClient up by
 * name in one shared map. Coming back, EnqueueEvent picks a handler by event kind, and the handler
 * queues a closure on GameThreadQueue that raises an event through Engine::EventSystem. That
 * return path never touches the map; it carries only the name and the event's data.
 */
#include "network/network.h"

#include <map>

#include "boot/event_system.h"
#include "boot/game_thread_queue.h"
#include "network/socket_client.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

// Main thread only. Never destroyed: at exit, connections still registered
// must not be torn down after the socket workers' context.
std::map<std::string, std::shared_ptr<SocketClient>>& m_SocketMap() {
  static auto* map = new std::map<std::string, std::shared_ptr<SocketClient>>();
  return *map;
}

}  // namespace

// Nothing to set up, as the map is created on first use; Shutdown leaves registered connections
// open.
void Network::Init() {}
void Network::Shutdown() {}

void Network::Connect(const std::string& ip, int port, const std::string& serverName) {
  // A name maps to at most one connection, so the old one is closed and unregistered before its
  // replacement is made.
  if (m_SocketMap().count(serverName) != 0) {
    Disconnect(serverName);
    Log::Warning("Socket(" + serverName + "/" + ip + ":" + std::to_string(port) +
                 ") already exist, auto close");
  }
  auto socket = std::make_shared<SocketClient>(serverName);
  // Registered before Init and ConnectServer, so the name can already be found, sent to or
  // disconnected while the connection is being made.
  m_SocketMap()[serverName] = socket;
  socket->Init();
  socket->ConnectServer(ip, port);
}

void Network::Disconnect(const std::string& serverName) {
  auto& map = m_SocketMap();
  const auto it = map.find(serverName);
  if (it == map.end()) return;
  // Closed even while it is still connecting: once unregistered nobody could
  // close it, and it would go on reporting under a name that is no longer its.
  it->second->Close(1000, "disconnect");
  map.erase(it);
}

void Network::Send(const std::string& serverName, std::string_view data) {
  const auto socket = Find(serverName);
  if (!socket) {
    Log::Warning("Socket(" + serverName + ") was not exist when send message");
    return;
  }
  socket->Send(data);
}

void Network::Send(const std::string& serverName, const Bytes& data) {
  Send(serverName, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void Network::SendPing(const std::string& serverName) {
  const auto socket = Find(serverName);
  if (!socket) {
    Log::Warning("Socket(" + serverName + ") was not exist when send ping message");
    return;
  }
  socket->Ping();
}

void Network::SendPong(const std::string& serverName) {
  const auto socket = Find(serverName);
  if (!socket) {
    Log::Warning("Socket(" + serverName + ") was not exist when send pong message");
    return;
  }
  socket->Pong();
}

std::shared_ptr<SocketClient> Network::Find(const std::string& serverName) {
  auto& map = m_SocketMap();
  const auto it = map.find(serverName);
  return it == map.end() ? nullptr : it->second;
}

// A snapshot in the map's sorted order, so the caller may disconnect servers while looping over
// it.
std::vector<std::string> Network::ServerNames() {
  std::vector<std::string> names;
  for (const auto& [name, socket] : m_SocketMap()) names.push_back(name);
  return names;
}

// Open, Ping and Pong pass no data onward, and kinds without a case are dropped.
void Network::EnqueueEvent(const std::string& serverName, SocketClient* /*socket*/,
                           SocketEvent event_id, EventData data) {
  switch (event_id) {
    case SocketEvent::Open: OnConnectOpen(serverName); break;
    case SocketEvent::Error: OnError(serverName, std::move(data)); break;
    case SocketEvent::Close: OnConnectClose(serverName, std::move(data)); break;
    case SocketEvent::Message: OnMessageArrived(serverName, std::move(data)); break;
    case SocketEvent::Ping: OnPing(serverName); break;
    case SocketEvent::Pong: OnPong(serverName); break;
    default: break;
  }
}

namespace {

// Keeps absent text apart from empty text: none gives a default ScriptValue, "" gives a value
// built from the empty text.
ScriptValue OptionalText(Network::EventData text) {
  if (!text) return ScriptValue{};
  return ScriptValue{std::move(*text)};
}

// `what` is captured as a bare pointer and read later, so it must outlive the queued closure; the
// callers pass string literals.
void DispatchNetworkEvent(const std::string& serverName, const char* what) {
  GameThreadQueue::Dispatch([serverName, what] {
    Engine::EventSystem::Send("EID_NETWORK_EVENT", serverName, what);
  });
}

void DispatchNetworkEvent(const std::string& serverName, const char* what, Network::EventData reason) {
  // mutable lets the closure move the captured reason out, so it can deliver it only once.
  GameThreadQueue::Dispatch([serverName, what, reason = std::move(reason)]() mutable {
    Engine::EventSystem::Send("EID_NETWORK_EVENT", serverName, what, OptionalText(std::move(reason)));
  });
}

}  // namespace

void Network::OnConnectOpen(const std::string& serverName) { DispatchNetworkEvent(serverName, "open"); }
void Network::OnError(const std::string& serverName, EventData reason) {
  DispatchNetworkEvent(serverName, "error", std::move(reason));
}
void Network::OnConnectClose(const std::string& serverName, EventData reason) {
  DispatchNetworkEvent(serverName, "close", std::move(reason));
}
void Network::OnPing(const std::string& serverName) { DispatchNetworkEvent(serverName, "ping"); }
void Network::OnPong(const std::string& serverName) { DispatchNetworkEvent(serverName, "pong"); }

void Network::OnMessageArrived(const std::string& serverName, EventData payload) {
  GameThreadQueue::Dispatch([serverName, payload = std::move(payload)]() mutable {
    Engine::EventSystem::Send("EID_NETWORK_MESSAGE", serverName, OptionalText(std::move(payload)));
  });
}

void Network::EnableDebugInfo(bool enabled) {
  // Goes straight to the event system on the calling thread, not through GameThreadQueue like the
  // events above.
  Engine::EventSystem::Send("EID_NETWORK_DEBUG_ENABLE", enabled);
}

}  // namespace corvid
