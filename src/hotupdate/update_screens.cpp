/*
 * Holds the update screens as one fixed scene text and builds the fallback boot scene around it.
 * UpdateScreensJson hands out the objects as a bare run of JSON elements, and DefaultBootSceneJson
 * puts the launcher's object before them and closes the array and the scene after them. Within the
 * text, components name the objects they drive by slash-separated path, so names and paths have to
 * change together: the controller on "HotUpdate" points at the screens, and the screens point at
 * their own children. No state is kept, and both functions give the same text at each call.
 */
#include "hotupdate/update_screens.h"

namespace corvid {

// The result is not a JSON document by itself: it is a run of objects with commas between them, no
// enclosing brackets and no comma after the last. A caller has to supply the brackets, and a comma
// in front when another object comes first, as DefaultBootSceneJson does. The view points into a
// string literal, so it stays valid for the whole run and its holder has nothing to free.
std::string_view UpdateScreensJson() {
  // The literal ends at the first closing parenthesis directly followed by a double quote, so a
  // text value such as "Retry (2)" would cut it short. A comment written inside would become part
  // of the JSON. Renaming an object means changing the paths that go through it: "Button1" stands
  // in btnList and again in textList, whose entries follow the same order. The message box buttons
  // are 200 wide at x offsets -220, 0 and 220, which leaves gaps of 20. Both titles share one
  // place and size and start inactive.
  return R"(
    {"name": "UILoading", "layer": 5, "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "GameUILoading", "fields": {
        "textLoadingProgress": "UILoading/TextProgress", "textLoadingTips": "UILoading/TextTips",
        "sliderLoadingProgress": "UILoading/Slider", "titleDomestic": "UILoading/TitleDomestic",
        "titleOversea": "UILoading/TitleOversea", "Tips": "UILoading/Tips"}}],
     "children": [
      {"name": "TitleDomestic", "active": false, "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -160], "sizeDelta": [800, 120]}},
        {"type": "Text", "fields": {"text": "Corvid", "fontSize": 64}}]},
      {"name": "TitleOversea", "active": false, "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -160], "sizeDelta": [800, 120]}},
        {"type": "Text", "fields": {"text": "Corvid", "fontSize": 64}}]},
      {"name": "Tips", "active": false, "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 0], "anchoredPosition": [0, 40], "sizeDelta": [-80, 60]}},
        {"type": "Text", "fields": {"text": "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", "fontSize": 20}}]},
      {"name": "Slider", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.1, 0], "anchorMax": [0.9, 0], "anchoredPosition": [0, 140], "sizeDelta": [0, 24]}},
        {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 0}}]},
      {"name": "TextTips", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.1, 0], "anchorMax": [0.9, 0], "anchoredPosition": [0, 180], "sizeDelta": [0, 40]}},
        {"type": "Text", "fields": {"fontSize": 24}}]},
      {"name": "TextProgress", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.9, 0], "anchorMax": [0.9, 0], "anchoredPosition": [60, 140], "sizeDelta": [100, 40]}},
        {"type": "Text", "fields": {"fontSize": 24}}]}
     ]},
    {"name": "UpdateRoot", "layer": 5, "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
     "children": [
      {"name": "MessageBox", "active": false, "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [720, 420]}},
        {"type": "HotUpdate.HotUpdateUIMessageBox", "fields": {
          "textTitle": "UpdateRoot/MessageBox/Title", "textCotnent": "UpdateRoot/MessageBox/Content",
          "btnList": ["UpdateRoot/MessageBox/Button1", "UpdateRoot/MessageBox/Button2", "UpdateRoot/MessageBox/Button3"],
          "textList": ["UpdateRoot/MessageBox/Button1/Label", "UpdateRoot/MessageBox/Button2/Label", "UpdateRoot/MessageBox/Button3/Label"]}}],
       "children": [
        {"name": "Title", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "anchoredPosition": [0, -40], "sizeDelta": [-40, 60]}},
          {"type": "Text", "fields": {"fontSize": 32}}]},
        {"name": "Content", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "anchoredPosition": [0, 20], "sizeDelta": [-60, -180]}},
          {"type": "Text", "fields": {"fontSize": 24}}]},
        {"name": "Button1", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [-220, 50], "sizeDelta": [200, 64]}},
          {"type": "Button"}],
         "children": [{"name": "Label", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}, {"type": "Text", "fields": {"fontSize": 24}}]}]},
        {"name": "Button2", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 50], "sizeDelta": [200, 64]}},
          {"type": "Button"}],
         "children": [{"name": "Label", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}, {"type": "Text", "fields": {"fontSize": 24}}]}]},
        {"name": "Button3", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [220, 50], "sizeDelta": [200, 64]}},
          {"type": "Button"}],
         "children": [{"name": "Label", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}, {"type": "Text", "fields": {"fontSize": 24}}]}]}
       ]},
      {"name": "Announcement", "active": false, "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [900, 600]}},
        {"type": "HotUpdate.HotUpdateUIAnnouncement", "fields": {"textContent": "UpdateRoot/Announcement/Content"}}],
       "children": [
        {"name": "Content", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-60, -60]}},
          {"type": "Text", "fields": {"fontSize": 24}}]}
       ]}
     ]},
    {"name": "DebugRoot", "layer": 5, "active": false, "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
     "children": [
      {"name": "Versions", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [-120, -80], "sizeDelta": [400, 56]}},
        {"type": "Dropdown"}]},
      {"name": "Select", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [180, -80], "sizeDelta": [160, 56]}},
        {"type": "Button"}],
       "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "安装", "fontSize": 24}}]}]},
      {"name": "Delete", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [360, -80], "sizeDelta": [160, 56]}},
        {"type": "Button"}],
       "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "清空", "fontSize": 24}}]}]},
      {"name": "Enter", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [540, -80], "sizeDelta": [160, 56]}},
        {"type": "Button"}],
       "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "进入游戏", "fontSize": 24}}]}]},
      {"name": "Version", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -150], "sizeDelta": [800, 56]}},
        {"type": "Text", "fields": {"fontSize": 24}}]}
     ]},
    {"name": "HotUpdate", "components": [
      {"type": "HotUpdateProxyDebug", "fields": {
        "uiLoading": "UILoading", "uiMessageBox": "UpdateRoot/MessageBox", "uiAnnouncement": "UpdateRoot/Announcement",
        "DebugRoot": "DebugRoot", "versionDropDown": "DebugRoot/Versions",
        "selectBtn": "DebugRoot/Select", "deleteBtn": "DebugRoot/Delete", "ForceEnterBtn": "DebugRoot/Enter",
        "curVersion": "DebugRoot/Version"}}]}
)";
}

// The scene holds five objects: "Launcher" with its three components, then the four of
// UpdateScreensJson. The text is assembled anew for each call and returned by value, so the caller
// owns it and may change it without touching the shared literal. An object added to the screens
// appears here too, with no change to this function.
std::string DefaultBootSceneJson() {
  // The pieces form valid JSON only together. The first ends with the comma after the launcher's
  // object, so at least one object has to follow, since JSON allows no comma before a closing
  // bracket; the last piece closes the "objects" array and then the scene. The view goes through a
  // std::string so that + has a string on both sides.
  return std::string(R"({
  "name": "boot",
  "objects": [
    {"name": "Launcher", "components": [
      {"type": "Launcher"}, {"type": "Startup"}, {"type": "DebugReportManager"}]},)") +
         std::string(UpdateScreensJson()) + "\n  ]\n}\n";
}

}  // namespace corvid
