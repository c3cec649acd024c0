/*
 * Checks the queue through which other threads hand actions to the game thread. Dispatch may be
 * called from several threads, and Update runs what is waiting on the thread that calls it. The
 * queue is static, so the fixture opens it before each test and shuts it down afterwards.
 */
#include "boot/game_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"

namespace corvid {
namespace {

class GameThreadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { GameThreadQueue::Init(); }
  void TearDown() override { GameThreadQueue::Shutdown(); }
};

TEST_F(GameThreadQueueTest, RunsActionsInDispatchOrderInOneFrame) {
  std::vector<int> ran;
  std::thread a([&] { GameThreadQueue::Dispatch([&] { ran.push_back(1); }); });
  // Joining before the next thread starts fixes the order of dispatch, which would otherwise be up
  // to the scheduler.
  a.join();
  std::thread b([&] { GameThreadQueue::Dispatch([&] { ran.push_back(2); }); });
  b.join();
  GameThreadQueue::Dispatch([&] { ran.push_back(3); });
  GameThreadQueue::Update();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // A second Update runs nothing, so actions leave the queue once run.
  GameThreadQueue::Update();
  EXPECT_EQ(ran.size(), 3u);
}

TEST_F(GameThreadQueueTest, ActionDispatchedByAnActionRunsNextFrame) {
  int outer = 0, inner = 0;
  GameThreadQueue::Dispatch([&] {
    ++outer;
    GameThreadQueue::Dispatch([&] { ++inner; });
  });
  GameThreadQueue::Update();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  GameThreadQueue::Update();
  EXPECT_EQ(inner, 1);
}

TEST_F(GameThreadQueueTest, ThrowingActionIsLoggedAndOthersRun) {
  LogCapture log;
  int good = 0;
  GameThreadQueue::Dispatch([&] { ++good; });
  GameThreadQueue::Dispatch([] { throw std::runtime_error("boom"); });
  GameThreadQueue::Dispatch([&] { ++good; });
  GameThreadQueue::Update();
  EXPECT_EQ(good, 2);
  const auto errors = log.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 tests only the start of the message, since the stack text after it
  // varies.
  EXPECT_EQ(errors[0].rfind("GameThreadQueue receive a exception.\n error=boom \n stack=", 0), 0u) << errors[0];
}

TEST_F(GameThreadQueueTest, DropsWithWarningOutsideItsLifetime) {
  GameThreadQueue::Dispatch([] {});
  GameThreadQueue::Shutdown();  // pending actions go with the list
  // Capturing starts after Shutdown, so the one warning counted belongs to the late Dispatch.
  LogCapture log;
  bool ran = false;
  GameThreadQueue::Dispatch([&] { ran = true; });
  GameThreadQueue::Init();
  GameThreadQueue::Update();
  EXPECT_FALSE(ran);
  EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
}

TEST_F(GameThreadQueueTest, ManyProducersLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kEach = 20000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // t and i are copied because the action runs after the loop has moved on. Only Update's
      // thread touches seen, so it needs no lock.
      for (int i = 0; i < kEach; ++i) GameThreadQueue::Dispatch([&seen, t, i] { seen[t].push_back(i); });
      done.fetch_add(1);
    });
  }
  while (done.load() < kThreads) GameThreadQueue::Update();
  for (auto& th : threads) th.join();
  // Picks up actions dispatched after the loop's last Update but before the last thread reported
  // done.
  GameThreadQueue::Update();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kEach});
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

}  // namespace
}  // namespace corvid
