// The scripts' side: a Lua `_OnEvent` that talks to the game server through
// the registered `Network` class, with events delivered on the main thread.
#include <gtest/gtest.h>

#include "boot/event_system.h"
#include "boot/lua_script_value.h"
#include "boot/service_hooks.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "boot/game_thread_queue.h"
#include "devtools/game_server.h"
#include "network/network.h"
#include "network/network_module.h"
#include "network/socket_client.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_registrar.h"
#include "platform/lua/lua_state.h"

namespace corvid {
namespace {

// Runs a Lua handler against a live game server through the registered `Network` class and
// compares everything the handler saw as one text. The fixture loads this script and installs its
// `_OnEvent` as the event function. Network events wait in GameThreadQueue until a test calls
// Update, which runs the handler on the test's own thread. The handler records each event and
// answers some of them, so pumping the queue is also what moves the conversation forward.
constexpr const char* kScript = R"(
events = {}
function _OnEvent(id, name, what, reason)
  local shown = what
  if type(what) == "string" then shown = what:gsub("%z", "<0>") end
  events[#events + 1] = table.concat({id, tostring(name), type(what), tostring(shown), tostring(reason)}, " ")
  if id == "EID_NETWORK_EVENT" and what == "open" then
    Network.Send(name, "hi\0there")
  elseif id == "EID_NETWORK_MESSAGE" then
    Network.SendPing(name)
  end
end
function Summary() return table.concat(events, "\n") end
)";

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallNetworkModule();
    InstallNetworkModule();  // idempotent
    GameThreadQueue::Init();
    LuaBinder binder(state_.L());
    RegisterNetworkLua(binder);
    // In the raw literal `\0` stays two characters, so the C string is not cut short and Lua's
    // parser makes the zero byte. This must run before GetFunction below can find `_OnEvent`.
    ASSERT_TRUE(state_.DoString(kScript, "network_test"));
    Engine::EventSystem::SetLuaFunction(std::make_shared<LuaScriptFunction>(state_.GetFunction("_OnEvent")));
  }
  void TearDown() override {
    // Connections go first, while the event system and the queue they report through are still up.
    for (const auto& name : Network::ServerNames()) Network::Disconnect(name);
    Engine::EventSystem::Shutdown();
    GameThreadQueue::Shutdown();
  }
  // "?" stands for a failed call, so it cannot pass for the empty text of a script that saw no
  // events.
  std::string Summary() { return state_.GetFunction("Summary").Invoke<std::string>().value_or("?"); }
  // Compares the whole text. Events are only ever appended, so a wrong or surplus one already
  // recorded can't be undone and the wait ends in false after five seconds.
  bool WaitForSummary(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Summary() != text) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      GameThreadQueue::Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Destroyed only after TearDown has run, so the Lua state outlives the shutdown of the event
  // system that was given one of its functions.
  LuaState state_;
};

TEST_F(ScriptTest, ConnectMessagePingAndServerClose) {
  GameServerOptions options;
  options.close_after = 2;  // the message and the ping
  GameServer server(options);
  server.Start();
  ASSERT_TRUE(state_.DoString("Network.Connect('127.0.0.1', " + std::to_string(server.port()) + ", 'game')"));
  // The open makes the script send, the echo makes it ping, and the pong gets no answer, so the
  // server's count of two ends the chain. Columns are id, name, type of the value, value and
  // reason.
  const std::string expected =
      "EID_NETWORK_EVENT game string open nil\n"
      "EID_NETWORK_MESSAGE game string hi<0>there nil\n"
      "EID_NETWORK_EVENT game string pong nil\n"
      "EID_NETWORK_EVENT game string close bytesRead < 1";
  EXPECT_TRUE(WaitForSummary(expected)) << Summary();
  // Exactly one close: nothing more arrives.
  for (int i = 0; i < 50; ++i) {
    GameThreadQueue::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Summary(), expected);
}

TEST_F(ScriptTest, DisconnectWhileConnectingSendsNoEvent) {
  // A listener whose accept queue is full leaves the next connect waiting.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back into `a`.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  ASSERT_TRUE(state_.DoString("Network.Connect('127.0.0.1', " + std::to_string(ntohs(a.sin_port)) + ", 'game')"));
  // Must be weak: a shared pointer held here would keep the client alive and the wait below could
  // never see it expire.
  std::weak_ptr<SocketClient> pending = Network::Find("game");
  ASSERT_TRUE(state_.DoString("Network.Disconnect('game')"));
  // The connect's completion holds the last reference: once it is gone,
  // whatever it queued is in the queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pending.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Without this, a timeout would let the empty summary pass before the connect had finished.
  ASSERT_TRUE(pending.expired());
  GameThreadQueue::Update();
  EXPECT_EQ(Summary(), "");
  ::close(filler);
  ::close(listener);
}

TEST_F(ScriptTest, DebugSwitchAndBootSlots) {
  ASSERT_TRUE(Services().network_enable_debug_info);
  ASSERT_TRUE(Services().network_init && Services().network_shutdown);
  // Once through the service hook and once from Lua. The test calls no Update before the check, so
  // neither event may depend on it pumping the queue.
  Services().network_enable_debug_info(true);
  ASSERT_TRUE(state_.DoString("Network.EnableDebugInfo(false)"));
  // The flag is the only value after the name.
  EXPECT_EQ(Summary(), "EID_NETWORK_DEBUG_ENABLE true nil nil nil\nEID_NETWORK_DEBUG_ENABLE false nil nil nil");
  bool registered = false;
  for (const auto& r : LuaRegistrars()) registered |= r.name == "network";
  EXPECT_TRUE(registered);
  // A wrong argument is a Lua error, not a crash.
  EXPECT_FALSE(state_.DoString("Network.Connect('127.0.0.1', 'x', 'game')"));
}

}  // namespace
}  // namespace corvid
