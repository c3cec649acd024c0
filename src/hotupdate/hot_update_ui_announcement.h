#pragma once
// HotUpdate.HotUpdateUIAnnouncement: the announcement panel (the server's
// maintenance notice). Its text is reported to the host screen when set
// while the panel shows, and when the panel comes up. Main thread.
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace corvid {

class Text;

namespace HotUpdate {

class HotUpdateUIAnnouncement : public Component {
 public:
  Handle<Text> textContent;

  void SetText(std::string_view text);

 protected:
  void OnEnable() override;
};

}  // namespace HotUpdate
}  // namespace corvid
