/*
 * Tells the component registry which UI components can be made by name and how each of their JSON
 * fields is set. Plain members are bound with Field; values that need a check, a conversion or a
 * setter go through Custom with a small function. Those functions share the readers at the top,
 * which report a value of the wrong kind through the FieldContext. The names given here are the
 * ones that data must use, so renaming one breaks the data that has it.
 */
#include "platform/core/component_registry.h"
#include "platform/platform_components.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/loop_scroll_rect.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/ui_event_system.h"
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

Vector2 ReadVector2(JsonView v, FieldContext& ctx) {
  // The size is tested before the elements are, so neither index is read from an array of another
  // length.
  if (!v.IsArray() || v.Size() != 2 || !v[size_t{0}].IsNumber() || !v[size_t{1}].IsNumber()) ctx.Fail("expected [x, y]");
  return {static_cast<float>(v[size_t{0}].GetDouble()), static_cast<float>(v[size_t{1}].GetDouble())};
}

// An enumeration by its name, or by its number.
template <class E>
E ReadNamed(JsonView v, FieldContext& ctx, std::initializer_list<const char*> names, E) {
  // The position in names is the enumerator's value, so the list must follow the enumeration's
  // order without gaps. The unnamed last parameter only tells the compiler E; its value is not
  // used. The names passed over are gathered for the error message.
  std::string all;
  int i = 0;
  for (const char* n : names) {
    if (v.IsString() && v.GetString() == n) return static_cast<E>(i);
    // The increment yields the old value, so no comma goes before the first name.
    if (i++) all += ", ";
    all += n;
  }
  // Three names accept the numbers 0 to 2; anything else falls through to the error.
  if (v.IsInt64() && v.GetInt64() >= 0 && v.GetInt64() < static_cast<int64_t>(names.size()))
    return static_cast<E>(v.GetInt64());
  ctx.Fail("expected one of " + all);
  return E{};
}

}  // namespace

void RegisterUiElementComponents(ComponentRegistry& registry) {
  // The offsets have no member of their own: their setters rewrite sizeDelta and anchoredPosition
  // using the pivot held at that moment. Each moves one corner, so the two may come in either
  // order, but a pivot changed afterwards shifts the result.
  registry.Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Custom("offsetMin", [](RectTransform& t, JsonView v, FieldContext& ctx) { t.SetOffsetMin(ReadVector2(v, ctx)); })
      .Custom("offsetMax", [](RectTransform& t, JsonView v, FieldContext& ctx) { t.SetOffsetMax(ReadVector2(v, ctx)); });
  registry.Register<Text>("Text")
      .Custom("text", [](Text& t, JsonView v, FieldContext& ctx) {
        if (!v.IsString()) ctx.Fail("expected a string");
        // Goes through SetText rather than the member, so that Version changes and whoever shows
        // the text notices.
        t.SetText(v.GetString());
      })
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Custom("alignment", [](Text& t, JsonView v, FieldContext& ctx) {
        // "MiddleCenter" and 4 give the same alignment. A new TextAnchor value needs its name at
        // the matching place here.
        t.alignment = ReadNamed(v, ctx, {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                         "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"}, t.alignment);
      })
      .Custom("overflow", [](Text& t, JsonView v, FieldContext& ctx) {
        t.overflow = ReadNamed(v, ctx, {"Wrap", "Ellipsis", "Overflow"}, t.overflow);
      })
      .Field("richText", &Text::richText);
  // Each bound is set together with the other one as it stands. The value is clamped to the range
  // of that moment: with the default 0 to 1, a value of 5 read before a maxValue of 10 ends as 1.
  registry.Register<Slider>("Slider")
      .Custom("minValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(ReadNumber(v, ctx), s.maxValue()); })
      .Custom("maxValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(s.minValue(), ReadNumber(v, ctx)); })
      .Custom("value", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetValue(ReadNumber(v, ctx)); });
  registry.Register<Button>("Button").Field("interactable", &Button::interactable);
  // Generic because Canvas and SortingGroup are set through the same method name. The registered
  // functions capture it by copy, since they are called after this function has returned.
  auto layer_name = [](auto& target, JsonView v, FieldContext& ctx) {
    if (!v.IsString()) ctx.Fail("expected a sorting layer name");
    target.SetSortingLayerName(v.GetString());
  };
  registry.Register<Canvas>("Canvas")
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Custom("sortingLayerName", [layer_name](Canvas& c, JsonView v, FieldContext& ctx) { layer_name(c, v, ctx); });
  registry.Register<SortingGroup>("SortingGroup")
      .Field("sortingOrder", &SortingGroup::sortingOrder)
      .Custom("sortingLayerName",
              [layer_name](SortingGroup& g, JsonView v, FieldContext& ctx) { layer_name(g, v, ctx); });
  registry.Register<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  // Registered without fields: data can add the component but has nothing to set on it.
  registry.Register<GraphicRaycaster>("GraphicRaycaster");
  registry.Register<RectMask2D>("RectMask2D");
  // A pointer to an inherited member has the base class's type in C++, which can defeat deduction;
  // naming the value type, as in Field<Color>, lets it convert to the registered class.
  registry.Register<UIImage>("Image")
      .Field<Color>("color", &UIImage::color)
      .Field<bool>("raycastTarget", &UIImage::raycastTarget)
      .Field("preserveAspect", &UIImage::preserveAspect)
      .Custom("sprite", [](UIImage& i, JsonView v, FieldContext& ctx) {
        if (!v.IsString()) ctx.Fail("expected an asset path");
        i.SetSpritePath(std::string(v.GetString()));
      });
  // Only the settings are exposed. Velocity and the drag state belong to the running component and
  // are not set from data.
  registry.Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate);
  registry.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Field<float>("spacing", &HorizontalLayoutGroup::spacing)
      .Field<bool>("fitContent", &HorizontalLayoutGroup::fitContent);
  registry.Register<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Field<float>("spacing", &VerticalLayoutGroup::spacing)
      .Field<bool>("fitContent", &VerticalLayoutGroup::fitContent);
  registry.Register<EventSystem>("EventSystem");
  registry.Register<Dropdown>("Dropdown").Custom("options", [](Dropdown& d, JsonView v, FieldContext& ctx) {
    if (!v.IsArray()) ctx.Fail("expected an array of texts");
    std::vector<std::string> labels;
    for (size_t i = 0; i < v.Size(); ++i) {
      if (!v[i].IsString()) ctx.Fail("expected an array of texts");
      labels.emplace_back(v[i].GetString());
    }
    // Called once after the loop, so the labels arrive together in array order; an empty array
    // passes an empty list.
    d.AddOptions(labels);
  });
}

}  // namespace corvid
