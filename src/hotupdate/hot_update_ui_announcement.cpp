/*
 * Keeps the host screen in step with the panel: SetText reports only while the panel is active,
 * and text set earlier waits for OnEnable, which skips empty text.
 */
#include "hotupdate/hot_update_ui_announcement.h"

#include "platform/ui/host_screen.h"
#include "platform/ui/text.h"

namespace corvid::HotUpdate {

void HotUpdateUIAnnouncement::SetText(std::string_view text) {
  Text* t = textContent.Get();
  if (t == nullptr) return;
  t->SetText(text);
  if (IsActiveAndEnabled()) HostScreen::Current().AnnouncementShown(text);
}

void HotUpdateUIAnnouncement::OnEnable() {
  if (const Text* t = textContent.Get(); t != nullptr && !t->text().empty())
    HostScreen::Current().AnnouncementShown(t->text());
}

}  // namespace corvid::HotUpdate
