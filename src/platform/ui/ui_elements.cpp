/*
 * The slider and dropdown bring a new value into range, drop it if nothing changed, and write the
 * field before raising onValueChanged, so listeners read the new value back. Text raises no event:
 * a changed string increments version_ instead.
 */
#include <algorithm>
#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace corvid {

void Text::SetText(std::string_view text) {
  if (text == text_) return;
  text_.assign(text);
  ++version_;
}

void Slider::SetValue(float value) {
  if (std::isnan(value)) return;  // a NaN would stick: every later comparison fails
  const float v = std::clamp(value, min_, max_);
  if (v == value_) return;
  value_ = v;
  onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

void Slider::SetRange(float min_value, float max_value) {
  if (std::isnan(min_value) || std::isnan(max_value)) return;
  min_ = std::min(min_value, max_value);
  max_ = std::max(min_value, max_value);
  // Clamps the old value into the new bounds: 8 under a new range of 0 to 5 becomes 5, and
  // listeners are told.
  SetValue(value_);
}

bool Button::Press() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void Dropdown::AddOptions(const std::vector<std::string>& labels) {
  for (const auto& label : labels) options_.push_back({label});
}

void Dropdown::ClearOptions() {
  options_.clear();
  // No event is raised here, and index 0 is valid again once options are added.
  value_ = 0;
}

void Dropdown::SetValue(int index) {
  if (options_.empty()) return;
  const int v = std::clamp(index, 0, static_cast<int>(options_.size()) - 1);
  if (v == value_) return;
  value_ = v;
  onValueChanged.Invoke(value_);
}

std::string Dropdown::captionText() const {
  return options_.empty() ? std::string() : options_[static_cast<size_t>(value_)].text;
}

}  // namespace corvid
