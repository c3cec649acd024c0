// The UI element kinds as the scripts see them:
//   label.text = "..."; slider.value = 0.5; button.onClick:AddListener(function() end); button:Press()
#include "platform/ui/ui_lua.h"

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_snapshot.h"

namespace corvid {

namespace {

using ClickEvent = UIEvent<>;

std::string GetText(const Text& t) { return t.text(); }
void SetText(Text& t, std::string_view s) { t.SetText(s); }
void SetValue(Slider& s, float v) { s.SetValue(v); }
void SetMin(Slider& s, float v) { s.SetRange(v, s.maxValue()); }
void SetMax(Slider& s, float v) { s.SetRange(s.minValue(), v); }
ClickEvent* OnClick(Button& b) { return &b.onClick; }
double AddListener(ClickEvent& e, LuaFunction f) {
  return static_cast<double>(e.AddListener([f] { f.Call(); }));
}
void RemoveListener(ClickEvent& e, double id) { e.RemoveListener(static_cast<uint64_t>(id)); }
void Invoke(ClickEvent& e) { e.Invoke(); }
float RectWidth(const RectTransform& r) { return r.rect().width; }
float RectHeight(const RectTransform& r) { return r.rect().height; }
void WriteSnapshot(const std::string& path) { UISnapshot::WriteFile(path); }

}  // namespace

void RegisterUiLuaClasses(LuaBinder& b) {
  // A picture of the UI as it stands, as a PNG file (the file is the script's to name).
  struct UISnapshotScript {};
  b.Class<UISnapshotScript>("UISnapshot").Function<&WriteSnapshot>("WriteFile", "path");
  b.Class<RectTransform>("RectTransform")
      .Base<Component>()
      .Property<&RectWidth>("width")
      .Property<&RectHeight>("height");
  b.Class<Text>("Text")
      .Base<Component>()
      .Property<&GetText, &SetText>("text")
      .Field<&Text::fontSize>("fontSize")
      .Field<&Text::richText>("richText");
  b.Class<Slider>("Slider")
      .Base<Component>()
      .Property<&Slider::value, &SetValue>("value")
      .Property<&Slider::minValue, &SetMin>("minValue")
      .Property<&Slider::maxValue, &SetMax>("maxValue")
      .Property<&Slider::normalizedValue>("normalizedValue");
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
