#include "hotupdate/hot_update_ui_message_box.h"

#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/host_screen.h"
#include "platform/ui/text.h"

namespace corvid::HotUpdate {

namespace {
// Raised before use, so the first id is 1 and 0 can stand for nothing reported.
uint64_t g_last_box_id = 0;
}  // namespace

void HotUpdateUIMessageBox::ShowBox(std::string_view title, std::string_view content,
                                    const std::vector<BtnData>& btnDatas) {
  if (Text* t = textTitle.Get()) t->SetText(title);
  if (Text* t = textCotnent.Get()) t->SetText(content);
  labels_.clear();
  slots_.clear();
  const Handle<HotUpdateUIMessageBox> self(this);
  for (size_t i = 0; i < btnList.size(); ++i) {
    Button* button = btnList[i].Get();
    if (button == nullptr) continue;
    if (i >= btnDatas.size()) {
      button->GetSceneObject()->SetActive(false);
      continue;
    }
    const BtnData& data = btnDatas[i];
    button->GetSceneObject()->SetActive(true);
    if (i < textList.size()) {
      if (Text* label = textList[i].Get()) label->SetText(data.text);
    }
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([self, data] {
      // Hiding comes before the callback, so a box that the callback opens on this same object
      // stays up.
      if (data.isHideOnClick) {
        if (HotUpdateUIMessageBox* box = self.Get()) box->Hide();
      }
      if (data.callback) data.callback();
    });
    labels_.push_back(data.text);
    // Unset entries of btnList are skipped, so positions in labels_ can differ from button
    // indexes. With btnList[0] unset, the host's button 0 maps to btnList[1].
    slots_.push_back(i);
  }
  has_box_ = true;
  SceneObject* object = GetSceneObject();
  if (object->ActiveInHierarchy() && IsActiveAndEnabled()) {
    Report();  // already up: the new content is a new showing
  } else {
    object->SetActive(true);  // OnEnable reports it
  }
}

void HotUpdateUIMessageBox::Hide() { GetSceneObject()->SetActive(false); }

void HotUpdateUIMessageBox::OnEnable() {
  if (has_box_) Report();
}

void HotUpdateUIMessageBox::OnDisable() {
  if (shown_id_ != 0) HostScreen::Current().BoxHidden(shown_id_);
  shown_id_ = 0;
}

void HotUpdateUIMessageBox::Report() {
  HostScreen& screen = HostScreen::Current();
  if (shown_id_ != 0) screen.BoxHidden(shown_id_);
  shown_id_ = ++g_last_box_id;
  BoxView view;
  if (const Text* t = textTitle.Get()) view.title = t->text();
  if (const Text* t = textCotnent.Get()) view.content = t->text();
  view.buttons = labels_;
  view.press = [self = Handle<HotUpdateUIMessageBox>(this), slots = slots_](size_t index) {
    HotUpdateUIMessageBox* box = self.Get();
    if (box == nullptr || index >= slots.size() || slots[index] >= box->btnList.size()) return;
    // Presses the real button, so a press from the host runs the listeners set in ShowBox.
    if (Button* button = box->btnList[slots[index]].Get()) button->Press();
  };
  screen.BoxShown(shown_id_, view);
}

}  // namespace corvid::HotUpdate
