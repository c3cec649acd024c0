#pragma once
// DebugUtil: shows a message while the SDK login is tested: to the log and on
// the labels of the scene objects "showMsgText" and "showMsgText2" (a label is
// any component that handles the "SetText" message). Main thread only.
#include <string_view>

namespace corvid {

class DebugUtil {
 public:
  static void ShowMsg(std::string_view data);
};

}  // namespace corvid
