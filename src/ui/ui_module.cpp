/*
 * Connects the UI classes to the rest of the program in three ways: a service slot that gets a
 * named scene object out of a container, a Lua registrar that describes the classes to scripts,
 * and component registrations that name the fields scene data can fill. InstallUiModule wires up
 * all three. The Lua list and the component list are independent, so a member added to one does
 * not appear in the other. Small adapter functions stand between the binder and members that it is
 * not given directly, such as the script callbacks.
 */
#include "ui/ui_module.h"

#include "boot/lua_script_value.h"
#include "boot/service_hooks.h"
#include "platform/render/camera.h"
#include "platform/core/component_registry.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"
#include "platform/core/scene_object.h"
#include "ui/object_container.h"
#include "ui/ui_markers.h"
#include "ui/ui_window.h"
#include "ui/widgets.h"

namespace corvid {

namespace {

// The scripts' TransformExtensions table (a class with static functions only).
struct TransformExtensionsScript {};

// --- script views of the pointer data and the containers ---
Vector2 PointerPosition(const PointerEventData& d) { return d.position; }
Vector2 PointerPressPosition(const PointerEventData& d) { return d.pressPosition; }
Vector2 PointerDelta(const PointerEventData& d) { return d.delta; }
int PointerId(const PointerEventData& d) { return d.pointerId; }
bool PointerDragging(const PointerEventData& d) { return d.dragging; }

std::vector<std::string> ObjectContainerNames(const ObjectContainer& c) { return c.AllNames(); }
// FindObject is overloaded with a template, so its address alone does not name one function; this
// wrapper picks the untyped overload.
Object* ContainerFindObject(SceneObjectContainer& c, const std::string& name) { return c.FindObject(name); }
Vector2 CircleForce(const ScrollCircle& c) { return c.ForceVector(); }
ScriptFunctionPtr GetDown(ScrollCircle& c) { return c.onPointerDown; }
// The function is taken by value and moved in, so an assignment from a script replaces the
// callback held before.
void SetDown(ScrollCircle& c, ScriptFunctionPtr f) { c.onPointerDown = std::move(f); }
ScriptFunctionPtr GetUp(ScrollCircle& c) { return c.onPointerUp; }
void SetUp(ScrollCircle& c, ScriptFunctionPtr f) { c.onPointerUp = std::move(f); }
// The member pointer is a template argument, so each callback gets a distinct plain function that
// the binder can take, and one template serves them all.
template <ScriptFunctionPtr PointerEventHandler::*M>
ScriptFunctionPtr GetHandler(PointerEventHandler& h) { return h.*M; }
template <ScriptFunctionPtr PointerEventHandler::*M>
void SetHandler(PointerEventHandler& h, ScriptFunctionPtr f) { h.*M = std::move(f); }
template <ScriptFunctionPtr DragIcon::*M>
ScriptFunctionPtr GetDrag(DragIcon& h) { return h.*M; }
template <ScriptFunctionPtr DragIcon::*M>
void SetDrag(DragIcon& h, ScriptFunctionPtr f) { h.*M = std::move(f); }
// Starts from the component's own Transform, so a script can pass whichever component it holds.
Transform* FindExFrom(Component& c, const std::string& path) { return TransformExtensions::FindEx(c.GetTransform(), path); }

void RegisterUiLua(LuaBinder& b) {
  // These properties are given getters and no setters: scripts read the pointer data but are
  // offered no way to write it.
  b.Class<PointerEventData>("PointerEventData")
      .Property<&PointerPosition>("position")
      .Property<&PointerPressPosition>("pressPosition")
      .Property<&PointerDelta>("delta")
      .Property<&PointerId>("pointerId")
      .Property<&PointerDragging>("dragging");
  // Writing the sortingOrder field only stores the number. SetSoringOrder also runs RefreshOrder,
  // which carries it to the canvas, the sorting group and the child layers.
  b.Class<UIWindow>("UIWindow")
      .Base<Component>()
      .Field<&UIWindow::sortingOrder>("sortingOrder")
      .Field<&UIWindow::sortingLayerID>("sortingLayerID")
      .Field<&UIWindow::depth>("depth")
      .Method<&UIWindow::SetSoringOrder>("SetSoringOrder", "depth, order")
      .Method<&UIWindow::GetSortingOrder>("GetSortingOrder")
      .Method<&UIWindow::AddUILayer>("AddUILayer", "layer")
      .Method<&UIWindow::RemoveUILayer>("RemoveUILayer", "layer");
  // A new layerDiff shows only after RefreshOrder. With the window at 100, setting 5 and
  // refreshing puts the layer at 105.
  b.Class<UILayer>("UILayer")
      .Base<Component>()
      .Field<&UILayer::layerDiff>("layerDiff")
      .Method<&UILayer::Setup>("Setup")
      .Method<&UILayer::RefreshOrder>("RefreshOrder");
  // FindObject gives an entry of whatever kind, while FindSceneObject logs an error for one that
  // is not a scene object. Both fill the map themselves, so calling TryInitObjects first is
  // optional.
  b.Class<SceneObjectContainer>("SceneObjectContainer")
      .Base<Component>()
      .Method<&SceneObjectContainer::TryInitObjects>("TryInitObjects")
      .Method<&ContainerFindObject>("FindObject", "name")
      .Method<&SceneObjectContainer::FindSceneObject>("FindSceneObject", "name")
      .Method<&SceneObjectContainer::GetNames>("GetNames");
  // AllNames is a property here, yet each read builds a new list; a script that loops should read
  // it once and keep the result.
  b.Class<ObjectContainer>("ObjectContainer")
      .Base<Component>()
      .Method<&ObjectContainer::Query>("Query", "name")
      .Property<&ObjectContainerNames>("AllNames");
  b.Class<ScrollCircle>("ScrollCircle")
      .Base<Component>()
      .Property<&CircleForce>("ForceVector")
      .Property<&GetDown, &SetDown>("onPointerDown")
      .Property<&GetUp, &SetUp>("onPointerUp");
  b.Class<PageScrollView>("PageScrollView")
      .Base<Component>()
      .Field<&PageScrollView::MoveSpeed>("MoveSpeed")
      .Field<&PageScrollView::Timer>("Timer")
      .Field<&PageScrollView::StartMovePos>("StartMovePos")
      .Field<&PageScrollView::CurrentIndex>("CurrentIndex")
      .Field<&PageScrollView::IsAutoScroll>("IsAutoScroll")
      .Field<&PageScrollView::AutoTime>("AutoTime")
      .Field<&PageScrollView::Autotimer>("Autotimer")
      .Method<&PageScrollView::Init>("Init")
      .Method<&PageScrollView::scrolltopage>("scrolltopage", "page");
  // Names PageScrollView as its base, so only the two scales and ListenScale are listed here.
  b.Class<ScalePageView>("ScalePageView")
      .Base<PageScrollView>()
      .Field<&ScalePageView::currentScale>("currentScale")
      .Field<&ScalePageView::otherScale>("otherScale")
      .Method<&ScalePageView::ListenScale>("ListenScale");
  b.Class<SpriteSwitcher>("SpriteSwitcher")
      .Base<Component>()
      .Field<&SpriteSwitcher::curIndex>("curIndex")
      .Method<&SpriteSwitcher::Switch>("Switch", "index");
  // uiCamera belongs to the class, not to an instance: one value serves all selectors.
  b.Class<TextSelector>("TextSelector")
      .Base<Component>()
      .Method<&TextSelector::SetLinkCallback>("SetLinkCallback", "callback")
      .StaticProperty<&TextSelector::uiCamera>("uiCamera");
  // The getter and setter of a property must name the same member; a mismatch would compile, but
  // read one callback and write another.
  b.Class<PointerEventHandler>("PointerEventHandler")
      .Base<Component>()
      .Field<&PointerEventHandler::id>("id")
      .Property<&GetHandler<&PointerEventHandler::onPointerDown>, &SetHandler<&PointerEventHandler::onPointerDown>>(
          "onPointerDown")
      .Property<&GetHandler<&PointerEventHandler::onPointerClick>, &SetHandler<&PointerEventHandler::onPointerClick>>(
          "onPointerClick")
      .Property<&GetHandler<&PointerEventHandler::onPointerUp>, &SetHandler<&PointerEventHandler::onPointerUp>>(
          "onPointerUp");
  b.Class<DragIcon>("DragIcon")
      .Base<Component>()
      .Field<&DragIcon::autoCreateDragIcon>("autoCreateDragIcon")
      .Property<&GetDrag<&DragIcon::onBeginDrag>, &SetDrag<&DragIcon::onBeginDrag>>("onBeginDrag")
      .Property<&GetDrag<&DragIcon::onDrag>, &SetDrag<&DragIcon::onDrag>>("onDrag")
      .Property<&GetDrag<&DragIcon::onEndDrag>, &SetDrag<&DragIcon::onEndDrag>>("onEndDrag");
  b.Class<LoopHorizontalScrollRectEx>("LoopHorizontalScrollRectEx")
      .Base<Component>()
      .Method<&LoopHorizontalScrollRectEx::SetRefreshCallback>("SetRefreshCallback", "func")
      .Method<&LoopHorizontalScrollRectEx::RefillCells>("RefillCells")
      .Method<&LoopHorizontalScrollRectEx::RefreshCells>("RefreshCells")
      .Field<&LoopHorizontalScrollRectEx::totalCount>("totalCount");
  // Offers scripts the same names as the horizontal class above, so a change to one list belongs
  // in the other too.
  b.Class<LoopVerticalScrollRectEx>("LoopVerticalScrollRectEx")
      .Base<Component>()
      .Method<&LoopVerticalScrollRectEx::SetRefreshCallback>("SetRefreshCallback", "func")
      .Method<&LoopVerticalScrollRectEx::RefillCells>("RefillCells")
      .Method<&LoopVerticalScrollRectEx::RefreshCells>("RefreshCells")
      .Field<&LoopVerticalScrollRectEx::totalCount>("totalCount");
  b.Class<TransformExtensionsScript>("TransformExtensions").Function<&FindExFrom>("FindEx", "component, path");
}

// Fills the service slot for both container classes. The two differ on an entry that is not a
// scene object: ObjectContainer gives null silently through the cast, while SceneObjectContainer
// logs an error first. A component of neither class gives null.
SceneObject* ContainerGet(Component& container, std::string_view name) {
  if (auto* c = dynamic_cast<ObjectContainer*>(&container)) return dynamic_cast<SceneObject*>(c->Query(name));
  if (auto* c = dynamic_cast<SceneObjectContainer*>(&container)) return c->FindSceneObject(name);
  return nullptr;
}

void RegisterComponents() {
  auto& r = ComponentRegistry::Instance();
  // sortingLayerID is open to scripts but is not a field here, because UIWindow::Awake derives it
  // from the parent object's name.
  r.Register<UIWindow>("UIWindow").Field("sortingOrder", &UIWindow::sortingOrder).Field("depth", &UIWindow::depth);
  r.Register<UILayer>("UILayer").Field("layerDiff", &UILayer::layerDiff);
  r.Register<SceneObjectContainer>("SceneObjectContainer")
      .Custom("allObjects", [](SceneObjectContainer& c, JsonView v, FieldContext& ctx) {
        // {"name": "path/from/root", ...}: entries in the order written.
        if (!v.IsObject()) ctx.Fail("expected an object of names and object paths");
        for (size_t i = 0; i < v.Size(); ++i) {
          if (!v.MemberValue(i).IsString()) ctx.Fail("expected an object path");
          // The entry goes in at once with an empty handle, which fixes its name and place before
          // the object is known. Starting from an empty list, the third member takes index 2.
          c.allObjects.push_back({std::string(v.MemberName(i)), nullptr});
          // An index rather than a pointer or reference, since later push_backs may move the
          // vector's elements.
          const size_t index = c.allObjects.size() - 1;
          // The deferred callback may outlive the container; through the handle it can find out
          // that the container is gone.
          Handle<SceneObjectContainer> self(&c);
          // The data holds a path, not an object, so the handle is filled in by a callback. That
          // has to happen before TryInitObjects first runs: it copies the handles into the map
          // once, and one filled later would stay empty there.
          ctx.Defer(std::string(v.MemberValue(i).GetString()), [self, index](SceneObject* o) {
            if (SceneObjectContainer* s = self.Get(); s && index < s->allObjects.size()) s->allObjects[index].sceneObject = o;
          });
        }
      });
  r.Register<ObjectContainer>("ObjectContainer");
  r.Register<UIChildrenDict>("UIChildrenDict");
  r.Register<LuaWindow>("LuaWindow")
      .Field<std::string>("windowName", &LuaWindow::windowName)
      .Field<bool>("isControl", &LuaWindow::isControl)
      .Field<bool>("genBindingCode", &LuaWindow::genBindingCode)
      .Field<std::string>("controlName", &LuaWindow::controlName);
  // The marker classes from here to RedpointWindow have no data of their own, so a name is all
  // they register.
  r.Register<EditorBindingBase>("EditorBindingBase");
  r.Register<EditorBindingButton>("EditorBindingButton");
  r.Register<EditorBindingContainer>("EditorBindingContainer");
  r.Register<EditorBindingSceneObject>("EditorBindingSceneObject");
  r.Register<EditorBindingImage>("EditorBindingImage");
  r.Register<EditorBindingText>("EditorBindingText");
  r.Register<TweenWindow>("TweenWindow");
  r.Register<RedpointWindow>("RedpointWindow");
  // The two classes of the nested namespace are registered under dotted names, unlike the others.
  r.Register<DataBinding::DataBinding>("DataBinding.DataBinding")
      .Field("binding", &DataBinding::DataBinding::binding)
      .Field("refresh", &DataBinding::DataBinding::refresh)
      .Field("testData", &DataBinding::DataBinding::testData);
  r.Register<DataBinding::TextBinding>("DataBinding.TextBinding");
  r.Register<UIEditor>("UIEditor").Field("mainCanvas", &UIEditor::mainCanvas);
  // rectTransform may be left out of the data; Awake then takes the object's own.
  r.Register<UIRebuildUpdate>("UIRebuildUpdate").Field("rectTransform", &UIRebuildUpdate::rectTransform);
  r.Register<ScrollCircle>("ScrollCircle").Field<Handle<RectTransform>>("content", &ScrollCircle::content);
  // Timer, StartMovePos, CurrentIndex and Autotimer are bound for scripts but are not fields here.
  r.Register<PageScrollView>("PageScrollView")
      .Field("MoveSpeed", &PageScrollView::MoveSpeed)
      .Field("IsAutoScroll", &PageScrollView::IsAutoScroll)
      .Field("AutoTime", &PageScrollView::AutoTime)
      .Field("scroltype", &PageScrollView::scroltype);
  // Unlike the Lua binding, this names no base class, so IsAutoScroll is listed again for this
  // class.
  r.Register<ScalePageView>("ScalePageView")
      .Field("currentScale", &ScalePageView::currentScale)
      .Field("otherScale", &ScalePageView::otherScale)
      .Field<bool>("IsAutoScroll", &ScalePageView::IsAutoScroll);
  r.Register<CircleImage>("CircleImage").Field<Color>("color", &CircleImage::color);
  r.Register<DragIcon>("DragIcon").Field("autoCreateDragIcon", &DragIcon::autoCreateDragIcon).Field("dragParent", &DragIcon::dragParent);
  r.Register<TextSelector>("TextSelector");
  r.Register<SpriteSwitcher>("SpriteSwitcher").Field("target", &SpriteSwitcher::target);
  // Only the id comes from data; the three callbacks are script functions, which scripts assign
  // through the Lua properties.
  r.Register<PointerEventHandler>("PointerEventHandler").Field("id", &PointerEventHandler::id);
  r.Register<EventTriggerListener>("EventTriggerListener")
      .Field("ignoreDragginClick", &EventTriggerListener::ignoreDragginClick)
      .Field("ignoreLongTimePress", &EventTriggerListener::ignoreLongTimePress);
  // The data gives the content, the cell size and a starting totalCount; scripts can change
  // totalCount and supply the refresh callback.
  r.Register<LoopHorizontalScrollRectEx>("LoopHorizontalScrollRectEx")
      .Field<Handle<RectTransform>>("content", &LoopHorizontalScrollRectEx::content)
      .Field<Vector2>("cellSize", &LoopHorizontalScrollRectEx::cellSize)
      .Field<int>("totalCount", &LoopHorizontalScrollRectEx::totalCount);
  r.Register<LoopVerticalScrollRectEx>("LoopVerticalScrollRectEx")
      .Field<Handle<RectTransform>>("content", &LoopVerticalScrollRectEx::content)
      .Field<Vector2>("cellSize", &LoopVerticalScrollRectEx::cellSize)
      .Field<int>("totalCount", &LoopVerticalScrollRectEx::totalCount);
}

}  // namespace

void InstallUiModule() {
  static bool installed = false;
  // Stands above the guard, so each call fills the slot again; storing the same pointer twice
  // changes nothing.
  Services().object_container_get = &ContainerGet;
  AddLuaRegistrar("ui", &RegisterUiLua);  // a second add is ignored
  // What follows runs once per process, on the first call.
  if (installed) return;
  installed = true;
  RegisterComponents();
  RegisterScriptAnyType<PointerEventData>();
  RegisterScriptAnyType<Vector2>();
  RegisterScriptAnyType<Handle<SceneObject>>();
}

}  // namespace corvid
