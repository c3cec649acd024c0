#include "platform/component_registry.h"
#include "platform/platform_components.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace corvid {

namespace {

float ReadNumber(JsonView v, FieldContext& ctx) {
  if (!v.IsNumber()) ctx.Fail("expected a number");
  return static_cast<float>(v.GetDouble());
}

}  // namespace

void RegisterUiElementComponents(ComponentRegistry& registry) {
  registry.Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  registry.Register<Text>("Text")
      .Custom("text", [](Text& t, JsonView v, FieldContext& ctx) {
        if (!v.IsString()) ctx.Fail("expected a string");
        t.SetText(v.GetString());
      })
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("richText", &Text::richText);
  registry.Register<Slider>("Slider")
      .Custom("minValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(ReadNumber(v, ctx), s.maxValue()); })
      .Custom("maxValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(s.minValue(), ReadNumber(v, ctx)); })
      .Custom("value", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetValue(ReadNumber(v, ctx)); });
  registry.Register<Button>("Button").Field("interactable", &Button::interactable);
  registry.Register<Dropdown>("Dropdown").Custom("options", [](Dropdown& d, JsonView v, FieldContext& ctx) {
    if (!v.IsArray()) ctx.Fail("expected an array of texts");
    std::vector<std::string> labels;
    for (size_t i = 0; i < v.Size(); ++i) {
      if (!v[i].IsString()) ctx.Fail("expected an array of texts");
      labels.emplace_back(v[i].GetString());
    }
    d.AddOptions(labels);
  });
}

}  // namespace corvid
