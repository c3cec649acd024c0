#pragma once
// Text: a UI element that shows a line or block of text, in its colour and
// size, placed in its rectangle by `alignment`, broken between words or cut
// as `overflow` says. Whoever shows the
// screen (a renderer, the terminal host) watches Version(), which changes on
// every change of the text, so that an unchanged label costs a comparison.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/render/font.h"

namespace corvid {

class Text : public Component {
 public:
  const std::string& text() const { return text_; }
  void SetText(std::string_view text);
  // Bumped by every SetText that changes the text.
  uint64_t Version() const { return version_; }

  int fontSize = 14;
  // Light grey: readable on the dark ground that the snapshot draws on.
  Color color{0.9f, 0.91f, 0.93f, 1.0f};
  TextAnchor alignment = TextAnchor::UpperLeft;
  TextOverflow overflow = TextOverflow::Wrap;
  bool richText = true;  // markup such as <color=#f00> is the renderer's to read

 private:
  std::string text_;
  uint64_t version_ = 0;
};

}  // namespace corvid
