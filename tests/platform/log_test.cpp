// The log's subscribers, changing while a message is handed out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace corvid {
namespace {

TEST(LogTest, SubscribersMayComeAndGoWhileAMessageIsHandedOut) {
  std::vector<std::string> seen;
  std::vector<int> later;
  int once = 0;
  // Unsubscribes itself on its first message and subscribes a few more (enough
  // to move the list), which start with the next message.
  once = Log::Subscribe([&](LogLevel, std::string_view text) {
    seen.push_back("once:" + std::string(text));
    Log::Unsubscribe(once);
    for (int i = 0; i < 16; ++i)
      later.push_back(Log::Subscribe([&seen, i](LogLevel, std::string_view t) {
        if (i == 0) seen.push_back("later:" + std::string(t));
      }));
  });
  LogCapture capture;
  Log::Info("first");
  Log::Info("second");
  for (int id : later) Log::Unsubscribe(id);
  Log::Info("third");
  EXPECT_EQ(seen, (std::vector<std::string>{"once:first", "later:second"}));
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace corvid
