#pragma once
// Slider: a bar whose value runs from minValue to maxValue (a progress bar
// when nobody drags it). Setting a value clamps it to the range and, when it
// changes, calls onValueChanged with the new value.
#include "platform/core/component.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class Slider : public Component {
 public:
  float value() const { return value_; }
  void SetValue(float value);
  // The value as a fraction of the range (0 when the range is empty).
  float normalizedValue() const;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  // Keeps min <= max and the value inside.
  void SetRange(float min_value, float max_value);

  UIEvent<float> onValueChanged;

 private:
  float min_ = 0.0f;
  float max_ = 1.0f;
  float value_ = 0.0f;
};

}  // namespace corvid
