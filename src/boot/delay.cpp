#include "boot/delay.h"

#include <algorithm>

#include "boot/exception_text.h"
#include "platform/core/log.h"
#include "platform/core/time.h"

namespace corvid {

Delay* Delay::Instance = nullptr;

void Delay::Awake() { Instance = this; }

void Delay::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void Delay::Invoke(double delay, std::function<void()> action) {
  const double t = Time::GameTime() + delay;
  const auto at = std::upper_bound(m_DelayTasks.begin(), m_DelayTasks.end(), t,
                                   [](double time, const DelayTask& task) { return time < task.executeTime; });
  m_DelayTasks.insert(at, DelayTask{t, std::move(action)});
}

void Delay::Update() {
  while (!m_DelayTasks.empty() && Time::GameTime() >= m_DelayTasks.front().executeTime) {
    // The due task leaves the list before its action runs: the action may
    // schedule more tasks (a negative delay lands in front of it), and removing
    // "the first task" afterwards would then drop the new one and rerun this one.
    std::function<void()> action = std::move(m_DelayTasks.front().action);
    m_DelayTasks.erase(m_DelayTasks.begin());
    try {
      if (action) action();
    } catch (...) {
      const ExceptionText e = DescribeCurrentException();
      Log::Error(e.message + ":" + e.stack);
    }
  }
}

}  // namespace corvid
