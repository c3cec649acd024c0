#pragma once
// The engine layer's own component types, registered with the component
// registry when it is first used, so that every scene and object template can
// name them without an Install call. Add a platform component here.
namespace corvid {

class ComponentRegistry;
void RegisterPlatformComponents(ComponentRegistry& registry);
// The UI element kinds: "RectTransform", "Text", "Slider", "Button", "Dropdown" (platform/ui).
void RegisterUiElementComponents(ComponentRegistry& registry);
// Cameras, virtual cameras, tile layers, sprites and lines, and the 2D body (graphics_components.cpp).
void RegisterGraphicsComponents(ComponentRegistry& registry);

}  // namespace corvid
