#pragma once
// The engine's own component kinds, known to every scene and object template
// without an Install call (the registry adds them when it is first used):
// "RectTransform", "Text", "Slider", "Button". An engine service that brings
// a component kind adds its line to RegisterEngineComponents.
namespace corvid {

class ComponentRegistry;

void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace corvid
