#pragma once
// DebugReportManager: starts the crash-reporting agent when its scene starts.
// The two ids are the reporting service's application ids (build settings);
// the Android one is used on every platform. Main thread only.
#include <string>

#include "platform/core/component.h"

namespace corvid {

class DebugReportManager : public Component {
 public:
  std::string AppIdForIos;
  std::string AppIdForAndroid;

 protected:
  void Start() override;
};

}  // namespace corvid
