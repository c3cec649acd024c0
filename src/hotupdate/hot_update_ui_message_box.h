#pragma once
// HotUpdate.HotUpdateUIMessageBox: the update's message box: a title, a
// message and as many buttons as the box has slots (set in the scene). Each
// ShowBox replaces the buttons' click handlers. A shown box is reported to
// the host screen, which prints it and can press its buttons. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace corvid {

class Text;
class Button;

namespace HotUpdate {

class HotUpdateUIMessageBox : public Component {
 public:
  struct BtnData {
    std::function<void()> callback;  // may be empty
    std::string text;                // the label
    bool isHideOnClick = true;
  };

  Handle<Text> textTitle;
  Handle<Text> textCotnent;               // the message
  std::vector<Handle<Button>> btnList;    // the button slots, in order
  std::vector<Handle<Text>> textList;     // each slot's label

  // Sets title and message; slot i shows btnDatas[i] (its label, and one
  // click handler: hide the box when isHideOnClick, then the callback), the
  // slots beyond the data hide; then the box shows. Data beyond the slots is
  // not shown.
  void ShowBox(std::string_view title, std::string_view content, const std::vector<BtnData>& btnDatas);
  void Hide();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Report();
  std::vector<std::string> labels_;  // of the shown slots
  std::vector<size_t> slots_;        // their indices in btnList
  bool has_box_ = false;             // ShowBox ran
  uint64_t shown_id_ = 0;            // reported to the host screen, 0 for none
};

}  // namespace HotUpdate
}  // namespace corvid
