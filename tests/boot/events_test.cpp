/*
 * Checks the two ways native code sends events to scripts: EventSystem with its single callback,
 * and EventManager with a list of listeners per event. Recording functions stand in for Lua
 * functions and keep the arguments of each call, while fake tables serve as owners. Both classes
 * are static, so what a test registers has to be removed before the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/event_manager.h"
#include "boot/event_system.h"
#include "support/script_fakes.h"

namespace corvid {
namespace {

using FakeTable = test::FakeScriptRef;
using Recorder = test::RecordingFunction;

// std::get throws when the value holds another type, so a wrong type fails the test as well as a
// wrong text.
std::string Str(const ScriptValue& v) { return std::get<std::string>(v); }

TEST(EventSystemTest, SendsAllValuesInOrderOnlyWhileACallbackIsSet) {
  auto fn = std::make_shared<Recorder>();
  Engine::EventSystem::Send("EID_NETWORK_EVENT", "lost");  // no callback yet: dropped
  Engine::EventSystem::SetLuaFunction(fn);
  Engine::EventSystem::Send("EID_NETWORK_EVENT", std::string("game"), "close", "reset by peer");
  Engine::EventSystem::Send("EID_NETWORK_DEBUG_ENABLE", true);
  Engine::EventSystem::Send("EID_NETWORK_EVENT", "game", "error", static_cast<const char*>(nullptr));
  Engine::EventSystem::Shutdown();
  Engine::EventSystem::Send("EID_NETWORK_EVENT", "after");
  // Five sends, three calls: the first came before the callback was set and the last after
  // Shutdown.
  ASSERT_EQ(fn->calls.size(), 3u);
  // Index 0 is the event name, so index 3 is the third value sent.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(fn->calls[2][3]));  // a null text arrives as nil
  ASSERT_EQ(fn->calls[0].size(), 4u);
  EXPECT_EQ(Str(fn->calls[0][0]), "EID_NETWORK_EVENT");
  EXPECT_EQ(Str(fn->calls[0][3]), "reset by peer");
  EXPECT_EQ(std::get<bool>(fn->calls[1][1]), true);
  EXPECT_EQ(fn.use_count(), 1);  // Shutdown released the reference
}

class EventManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { Client::EventManager::Clear(); }
};

TEST_F(EventManagerTest, FiresListenersInOrderWithOwnerAndArguments) {
  auto owner = std::make_shared<FakeTable>();
  auto f = std::make_shared<Recorder>();
  auto g = std::make_shared<Recorder>();
  Client::EventManager::RegisterLuaEvent("EVT_TRIGGER_LINK", f, owner);
  Client::EventManager::RegisterLuaEvent("EVT_TRIGGER_LINK", g, nullptr);
  Client::EventManager::RegisterLuaEvent("EVT_TRIGGER_LINK", f, owner);  // twice: called twice
  Client::EventManager::FireScriptEvent("EVT_TRIGGER_LINK", "12", "shop");
  Client::EventManager::FireScriptEvent("NOBODY", "x", "y");
  // f was registered twice and g once. The event without listeners adds no call.
  ASSERT_EQ(f->calls.size(), 2u);
  ASSERT_EQ(g->calls.size(), 1u);
  const auto& call = f->calls[0];
  // Four values: the owner, the event name, then the two arguments.
  ASSERT_EQ(call.size(), 4u);
  EXPECT_EQ(std::get<ScriptRefPtr>(call[0]).get(), owner.get());
  EXPECT_EQ(Str(call[1]), "EVT_TRIGGER_LINK");
  EXPECT_EQ(Str(call[2]), "12");
  EXPECT_EQ(Str(call[3]), "shop");
}

TEST_F(EventManagerTest, UnregisterRemovesFirstMatchOnly) {
  auto t = std::make_shared<FakeTable>();
  auto other = std::make_shared<FakeTable>();
  auto f = std::make_shared<Recorder>();
  Client::EventManager::RegisterLuaEvent("A", f, t);
  Client::EventManager::RegisterLuaEvent("A", f, t);
  Client::EventManager::RegisterLuaEvent("B", f, t);
  EXPECT_TRUE(Client::EventManager::IsListeningEvent(t, "A"));
  EXPECT_FALSE(Client::EventManager::IsListeningEvent(other, "A"));
  EXPECT_FALSE(Client::EventManager::UnregisterLuaEvent("A", f, other));
  // Takes one match from each event: A goes from two listeners to one, B from one to none. The
  // second A listener is left for the single call below.
  Client::EventManager::UnregisterLuaEvents(t);
  EXPECT_EQ(Client::EventManager::ListenerCount("A"), 1u);
  EXPECT_EQ(Client::EventManager::ListenerCount("B"), 0u);
  EXPECT_TRUE(Client::EventManager::UnregisterLuaEvent("A", f, t));
  EXPECT_FALSE(Client::EventManager::IsListeningEvent(t, "A"));
}

TEST_F(EventManagerTest, ChangesDuringFiringTakeEffectNextTime) {
  auto t = std::make_shared<FakeTable>();
  auto late = std::make_shared<Recorder>();
  auto adder = std::make_shared<Recorder>();
  adder->onCall = [late, t](std::span<const ScriptValue>) {
    Client::EventManager::RegisterLuaEvent("E", late, t);
    return true;
  };
  Client::EventManager::RegisterLuaEvent("E", adder, t);
  Client::EventManager::FireScriptEvent("E", std::vector<std::string>{});
  EXPECT_EQ(late->calls.size(), 0u);
  Client::EventManager::FireScriptEvent("E", std::vector<std::string>{});
  // The second firing reaches the late listener added by the first. It also makes adder register
  // late again, but that one waits too, so the count is 1 and not 2.
  EXPECT_EQ(late->calls.size(), 1u);
}

}  // namespace
}  // namespace corvid
