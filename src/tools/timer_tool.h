#pragma once
// Named step timers for measuring build and start-up steps: each SetStep
// closes the previous step; Stop adds the total and writes the report as
// indented JSON ({"lst": [{"StepName": .., "UsedTime": ms}, ..]}).
// Main thread only.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvid::AssistTools {

struct timeToolInfo {
  std::string StepName;
  int64_t UsedTime = 0;  // milliseconds
};

struct timeToolInfoLst {
  std::vector<timeToolInfo> lst;
};

// A stopwatch that can be stopped and restarted; the clock can be replaced in tests.
class StopWatch {
 public:
  using Clock = std::chrono::steady_clock;
  void Restart();
  void Stop();
  int64_t ElapsedMilliseconds() const;

  // Tests: a clock that returns this value (milliseconds) instead of the steady clock.
  static void SetFakeNow(int64_t* now_ms);

 private:
  int64_t Now() const;
  int64_t start_ = 0;
  int64_t stopped_at_ = 0;
  bool running_ = false;
};

class TimerTool {
 public:
  explicit TimerTool(std::string name);

  void SetStep(const std::string& strStep);
  void Stop();
  void Reset();
  void SetOutputFileName(const std::string& strFileName) { m_OutputFileName = strFileName; }

  const std::string& Name() const { return m_Name; }
  const timeToolInfoLst& Records() const { return m_RecLst; }
  bool IsOver() const { return m_Over; }

  std::string m_Name;
  std::string m_OutputFileName;
  StopWatch m_StopWatch;
  timeToolInfoLst m_RecLst;
  std::string m_CurStep;
  bool m_Over = false;

 private:
  void RecordCurrentStep();
};

class TimerToolManager {
 public:
  // None (and a console line) when the name is taken, also by a removed timer.
  static TimerTool* NewTimerTool(const std::string& Name);
  static TimerTool* GetTimer(const std::string& key);
  // Clears the timer but keeps the key.
  static void RemoveTimer(const std::string& key);
  static std::map<std::string, std::unique_ptr<TimerTool>>& timerDic();
};

}  // namespace corvid::AssistTools
