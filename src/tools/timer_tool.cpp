/*
 * Times named steps: SetStep closes the step in progress and opens the next, and TimerTool::Stop
 * closes the last one, appends the total and saves the list as JSON. Durations come from a
 * StopWatch held by the timer, while the fake clock pointer is shared by all watches. The manager
 * owns the timers in one map keyed by name and hands out plain pointers, which may be null.
 */
#include "tools/timer_tool.h"

#include <cstdio>

#include "boot/client_util.h"
#include "boot/json.h"

namespace corvid::AssistTools {

void FromJson(JsonView v, timeToolInfo& out) {
  ReadMember(v, "StepName", out.StepName);
  ReadMember(v, "UsedTime", out.UsedTime);
}
void ToJson(JsonWriter& w, const timeToolInfo& in) {
  w.StartObject().Key("StepName").String(in.StepName).Key("UsedTime").Int(in.UsedTime).EndObject();
}
void FromJson(JsonView v, timeToolInfoLst& out) { ReadMember(v, "lst", out.lst); }
void ToJson(JsonWriter& w, const timeToolInfoLst& in) {
  w.StartObject().Key("lst");
  // The corvid:: prefix is needed because the ToJson overloads in this namespace hide the outer
  // ones from a plain call.
  corvid::ToJson(w, in.lst);
  w.EndObject();
}

namespace {
int64_t* g_fake_now = nullptr;
}

void StopWatch::SetFakeNow(int64_t* now_ms) { g_fake_now = now_ms; }

int64_t StopWatch::Now() const {
  // The value is read afresh on each call, so a test moves time by changing its variable, which
  // must outlive its use here.
  if (g_fake_now) return *g_fake_now;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void StopWatch::Restart() {
  start_ = Now();
  running_ = true;
}

void StopWatch::Stop() {
  if (!running_) return;
  stopped_at_ = Now();
  running_ = false;
}

int64_t StopWatch::ElapsedMilliseconds() const { return (running_ ? Now() : stopped_at_) - start_; }

TimerTool::TimerTool(std::string name) : m_Name(std::move(name)), m_OutputFileName(m_Name + "_timer.json") {}

void TimerTool::RecordCurrentStep() {
  if (m_CurStep.empty()) return;
  m_RecLst.lst.push_back({m_CurStep, m_StopWatch.ElapsedMilliseconds()});
  std::printf("%s  Finished\n", m_CurStep.c_str());
}

void TimerTool::SetStep(const std::string& strStep) {
  if (m_Over) return;
  // The watch stops first so that printing is not timed, and the old name is recorded before it is
  // replaced. With SetStep("a") at 1000, SetStep("b") at 1250 and Stop at 1300, the list gets a
  // 250, b 50 and a total of 300.
  m_StopWatch.Stop();
  RecordCurrentStep();
  m_CurStep = strStep;
  m_StopWatch.Restart();
}

void TimerTool::Stop() {
  if (m_Over) return;
  m_StopWatch.Stop();
  RecordCurrentStep();
  int64_t total = 0;
  for (const auto& r : m_RecLst.lst) total += r.UsedTime;
  m_RecLst.lst.push_back({"Total Used Time", total});
  std::printf("timer %s: report written to %s\n", m_Name.c_str(), m_OutputFileName.c_str());
  std::fflush(stdout);
  ClientUtil::WriteFile(m_OutputFileName, Json::SaveTo(m_RecLst));
  m_Over = true;
}

void TimerTool::Reset() {
  m_Over = false;
  m_RecLst.lst.clear();
}

std::map<std::string, std::unique_ptr<TimerTool>>& TimerToolManager::timerDic() {
  static std::map<std::string, std::unique_ptr<TimerTool>> timers;
  return timers;
}

TimerTool* TimerToolManager::NewTimerTool(const std::string& Name) {
  auto& dic = timerDic();
  if (dic.count(Name)) {
    std::printf("timer name %s is already taken\n", Name.c_str());
    return nullptr;
  }
  auto& slot = dic[Name];
  slot = std::make_unique<TimerTool>(Name);
  return slot.get();
}

TimerTool* TimerToolManager::GetTimer(const std::string& key) {
  auto& dic = timerDic();
  const auto it = dic.find(key);
  if (it == dic.end()) {
    std::printf("no timer named %s\n", key.c_str());
    return nullptr;
  }
  return it->second.get();
}

void TimerToolManager::RemoveTimer(const std::string& key) {
  auto& dic = timerDic();
  const auto it = dic.find(key);
  if (it == dic.end()) {
    std::printf("no timer named %s\n", key.c_str());
    return;
  }
  // The object is destroyed, so pointers handed out earlier dangle. The key stays with a null
  // value, which GetTimer then returns without printing anything.
  it->second.reset();
}

}  // namespace corvid::AssistTools
