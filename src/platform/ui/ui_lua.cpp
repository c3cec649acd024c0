// The UI element kinds as the scripts see them:
//   label.text = "..."; slider.value = 0.5; button.onClick:AddListener(function() end); button:Press()
//   rt.anchorMin = Vector2(0, 1); rt.sizeDelta = Vector2(400, 80); label.color = Color(1, 0.8, 0, 1)
//   label.alignment = TextAnchor.MiddleCenter; label.overflow = TextOverflow.Ellipsis
//   image.sprite = "UI/Icons/sword.png"
#include "platform/ui/ui_lua.h"

#include <cmath>
#include <unordered_set>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_snapshot.h"

namespace corvid {

namespace {

using ClickEvent = UIEvent<>;

// The functions from here on exist so that their addresses can be template arguments of the
// registrations below.
std::string GetText(const Text& t) { return t.text(); }
void SetText(Text& t, std::string_view s) { t.SetText(s); }
void SetValue(Slider& s, float v) { s.SetValue(v); }
// SetRange takes both ends, so each setter passes the other end as it stands. The order of two
// assignments therefore matters: on a slider from 0 to 1, minValue = 5 calls SetRange(5, 1), while
// maxValue = 10 first calls SetRange(0, 10).
void SetMin(Slider& s, float v) { s.SetRange(v, s.maxValue()); }
void SetMax(Slider& s, float v) { s.SetRange(s.minValue(), v); }
// Hands out the address of the button's own event, so a script changes the live listener list and
// not a copy.
ClickEvent* OnClick(Button& b) { return &b.onClick; }
// The id travels through Lua as a double, which is exact up to 2^53; ids count up from 1, so
// RemoveListener gets the same number back. The lambda keeps its own copy of the function for as
// long as the listener is registered. Adding one function twice makes two listeners with two ids,
// and each is removed separately.
double AddListener(ClickEvent& e, LuaFunction f) {
  return static_cast<double>(e.AddListener([f] { f.Call(); }));
}
void RemoveListener(ClickEvent& e, double id) { e.RemoveListener(static_cast<uint64_t>(id)); }
void Invoke(ClickEvent& e) { e.Invoke(); }
float RectWidth(const RectTransform& r) { return r.rect().width; }
float RectHeight(const RectTransform& r) { return r.rect().height; }
void WriteSnapshot(const std::string& path) { UISnapshot::WriteFile(path); }

// A NaN or an infinity would spread through every layout below the element:
// it is ignored, with one warning per element.
bool Finite(const RectTransform& r, const char* property, Vector2 v) {
  // The vector is accepted or refused as a whole: with a NaN in x, a good y is not stored either.
  if (std::isfinite(v.x) && std::isfinite(v.y)) return true;
  // Shared by all the properties that call this function: once an element was warned about its
  // pivot, a bad sizeDelta on it is refused silently. Ids are never taken out, so the silence
  // lasts for the rest of the run.
  static std::unordered_set<int64_t> warned;
  if (warned.insert(r.InstanceId()).second) {
    const SceneObject* o = r.GetSceneObject();
    Log::Warning("RectTransform of " + (o ? o->Name() : std::string("?")) + ": " + property +
                 " is not a finite number; ignored (further ones on this element too, silently)");
  }
  return false;
}
// The member pointer is a template argument, so each Vector2 field gets a function of its own
// whose address the binder can take.
template <Vector2 RectTransform::*M>
Vector2 GetV2(const RectTransform& r) {
  return r.*M;
}
template <Vector2 RectTransform::*M>
void SetV2(RectTransform& r, Vector2 v) {
  static const char* const names[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"};
  // Finds the name for the warning by comparing M with the known fields. The last branch catches
  // whatever is left, so a further field registered through SetV2 needs its own comparison here,
  // or its warnings would say sizeDelta.
  const char* name = M == &RectTransform::anchorMin ? names[0] : M == &RectTransform::anchorMax ? names[1]
                     : M == &RectTransform::pivot ? names[2] : M == &RectTransform::anchoredPosition ? names[3]
                     : names[4];
  if (Finite(r, name, v)) r.*M = v;
}
// The offsets are reached through methods, not stored fields, so the GetV2 and SetV2 templates
// don't fit them; their setters repeat the Finite check.
Vector2 OffsetMin(const RectTransform& r) { return r.offsetMin(); }
Vector2 OffsetMax(const RectTransform& r) { return r.offsetMax(); }
void SetOffsetMin(RectTransform& r, Vector2 v) {
  if (Finite(r, "offsetMin", v)) r.SetOffsetMin(v);
}
void SetOffsetMax(RectTransform& r, Vector2 v) {
  if (Finite(r, "offsetMax", v)) r.SetOffsetMax(v);
}
std::string SpritePath(const UIImage& i) { return i.spritePath(); }
void SetSpritePath(UIImage& i, const std::string& path) { i.SetSpritePath(path); }
Color ImageColor(const UIImage& i) { return i.color; }
void SetImageColor(UIImage& i, Color c) { i.color = c; }

}  // namespace

void RegisterUiLuaClasses(LuaBinder& b) {
  // A picture of the UI as it stands, as a PNG file (the file is the script's to name).
  struct UISnapshotScript {};
  // The empty struct only gives the binder a type to hang the name on; WriteSnapshot takes no
  // object.
  b.Class<UISnapshotScript>("UISnapshot").Function<&WriteSnapshot>("WriteFile", "path");
  // The names are listed by hand, here and for TextOverflow: a new enumerator stays unknown to
  // scripts until it is added to its list.
  b.Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                     {"UpperCenter", TextAnchor::UpperCenter},
                                     {"UpperRight", TextAnchor::UpperRight},
                                     {"MiddleLeft", TextAnchor::MiddleLeft},
                                     {"MiddleCenter", TextAnchor::MiddleCenter},
                                     {"MiddleRight", TextAnchor::MiddleRight},
                                     {"LowerLeft", TextAnchor::LowerLeft},
                                     {"LowerCenter", TextAnchor::LowerCenter},
                                     {"LowerRight", TextAnchor::LowerRight}});
  b.Enum<TextOverflow>("TextOverflow", {{"Wrap", TextOverflow::Wrap},
                                         {"Ellipsis", TextOverflow::Ellipsis},
                                         {"Overflow", TextOverflow::Overflow}});
  // The Vector2 setters here all pass through Finite. Width and height have a getter alone,
  // because they follow from the layout; a script resizes through sizeDelta, the anchors or the
  // offsets.
  b.Class<RectTransform>("RectTransform")
      .Base<Component>()
      .Property<&GetV2<&RectTransform::anchorMin>, &SetV2<&RectTransform::anchorMin>>("anchorMin")
      .Property<&GetV2<&RectTransform::anchorMax>, &SetV2<&RectTransform::anchorMax>>("anchorMax")
      .Property<&GetV2<&RectTransform::pivot>, &SetV2<&RectTransform::pivot>>("pivot")
      .Property<&GetV2<&RectTransform::anchoredPosition>, &SetV2<&RectTransform::anchoredPosition>>("anchoredPosition")
      .Property<&GetV2<&RectTransform::sizeDelta>, &SetV2<&RectTransform::sizeDelta>>("sizeDelta")
      .Property<&OffsetMin, &SetOffsetMin>("offsetMin")
      .Property<&OffsetMax, &SetOffsetMax>("offsetMax")
      .Property<&RectWidth>("width")
      .Property<&RectHeight>("height");
  // Only the text goes through a setter. The other entries name the members themselves, so code
  // that must run when one of them changes would need a Property instead.
  b.Class<Text>("Text")
      .Base<Component>()
      .Property<&GetText, &SetText>("text")
      .Field<&Text::fontSize>("fontSize")
      .Field<&Text::color>("color")
      .Field<&Text::alignment>("alignment")
      .Field<&Text::overflow>("overflow")
      .Field<&Text::richText>("richText");
  b.Class<UIImage>("Image")
      .Base<Component>()
      .Property<&ImageColor, &SetImageColor>("color")
      .Property<&SpritePath, &SetSpritePath>("sprite")
      .Field<&UIImage::preserveAspect>("preserveAspect");
  b.Class<Slider>("Slider")
      .Base<Component>()
      .Property<&Slider::value, &SetValue>("value")
      .Property<&Slider::minValue, &SetMin>("minValue")
      .Property<&Slider::maxValue, &SetMax>("maxValue")
      .Property<&Slider::normalizedValue>("normalizedValue");
  // Registered as a class of its own so that button.onClick yields something with methods: OnClick
  // returns the event, then AddListener wraps the Lua function. The type is UIEvent<>, so other
  // events without arguments would share this class.
  b.Class<ClickEvent>("ButtonClickedEvent")
      .Method<&AddListener>("AddListener", "func")
      .Method<&RemoveListener>("RemoveListener", "id")
      .Method<&ClickEvent::RemoveAllListeners>("RemoveAllListeners")
      .Method<&Invoke>("Invoke");
  b.Class<Button>("Button")
      .Base<Component>()
      .Field<&Button::interactable>("interactable")
      .Property<&OnClick>("onClick")
      .Method<&Button::Press>("Press");
}

}  // namespace corvid
