#pragma once
// Dropdown: a choice among text options. `value` is the index of the chosen
// option (0 with the first option; an empty list has none). Setting a value
// clamps it to the options and, when it changes, calls onValueChanged;
// adding the first options chooses the first without a call, as a fresh
// drop-down shows its first entry.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class Dropdown : public Component {
 public:
  struct OptionData {
    std::string text;
  };

  const std::vector<OptionData>& options() const { return options_; }
  void AddOptions(const std::vector<std::string>& labels);
  void ClearOptions();

  int value() const { return value_; }
  void SetValue(int index);
  // The chosen option's text; "" when there are no options.
  std::string captionText() const;

  UIEvent<int> onValueChanged;

 private:
  std::vector<OptionData> options_;
  int value_ = 0;
};

}  // namespace corvid
