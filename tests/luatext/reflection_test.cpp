// The reflection registry and dynamic values that the formats build on.
#include "platform/data/reflection.h"

#include <gtest/gtest.h>

#include "luatext/records.h"
#include "platform/data/dynamic_value.h"
#include "platform/data/dynamic_value_json.h"

namespace corvid {
namespace {

using testing::Element;
using testing::Hero;
using testing::Unit;

// A record that contains a vector of its own type, so its description must be able to refer to
// itself. The property twice has no storage: reading it doubles value, and writing it stores half,
// with integer division, so writing 7 would store 3.
struct Node {
  int value = 0;
  std::vector<Node> children;  // a type that refers to itself
  int Add(int a, const std::string& b) { return value + a + static_cast<int>(b.size()); }
  static void Reflect(RecordBuilder<Node>& b) {
    b.Name("Tests.Node").Field("value", &Node::value).Field("children", &Node::children).Method("Add", &Node::Add)
        .Property("twice", [](const Node& n) { return n.value * 2; }, [](Node& n, int v) { n.value = v / 2; });
  }
};

TEST(Reflection, DescribesRecordsWithInheritedFieldsFirst) {
  // A type is described by one TypeInfo object, so types are compared by pointer throughout these
  // tests.
  const TypeInfo* hero = TypeOf<Hero>();
  EXPECT_EQ(hero->Kind(), TypeKind::Record);
  EXPECT_EQ(hero->FullName(), "Game.Hero");
  // The short name is the last part of the full name, after a dot or a plus sign: Game.Hero gives
  // Hero, and Game.Hero+Rank gives Rank.
  EXPECT_EQ(hero->Name(), "Hero");
  EXPECT_EQ(hero->Base(), TypeOf<Unit>());
  EXPECT_TRUE(hero->IsSubclassOf(TypeOf<Unit>()));
  std::vector<std::string> names;
  // The fields of the base come first, then those of Hero in the order in which Reflect adds them.
  // Non-public and static fields are listed too; flags tell them apart.
  for (const FieldInfo& f : hero->Fields()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"hp", "name", "position", "element", "rank", "levels", "weights",
                                             "stats", "secret", "count"}));
  EXPECT_FALSE(hero->FindField("secret")->is_public);
  EXPECT_TRUE(hero->FindField("count")->is_static);
  EXPECT_EQ(TypeOf<Hero::Rank>()->FullName(), "Game.Hero+Rank");
  EXPECT_EQ(TypeOf<Hero::Rank>()->Name(), "Rank");
  EXPECT_EQ(TypeOf<Unit>()->FullName(), "testing.Unit");  // no name given: the C++ one

  EXPECT_EQ(TypeOf<std::vector<int>>()->Kind(), TypeKind::Array);
  // The element type int is the same type as int32_t here, so both names lead to one description.
  EXPECT_EQ(TypeOf<std::vector<int>>()->ElementType(), TypeOf<int32_t>());
  EXPECT_EQ(TypeOf<List<float>>()->GenericArguments(), std::vector<const TypeInfo*>{TypeOf<float>()});
  const TypeInfo* map = TypeOf<std::map<std::string, Vector3>>();
  EXPECT_EQ(map->Kind(), TypeKind::Map);
  EXPECT_EQ(map->KeyType(), TypeOf<std::string>());
  EXPECT_EQ(map->ValueType(), TypeOf<Vector3>());
  // This flag matters for comparison: boxed value types such as Vector3 are equal by content,
  // while boxed records such as Unit are equal only as the same object.
  EXPECT_TRUE(TypeOf<Vector3>()->IsValueType());
  EXPECT_FALSE(TypeOf<Unit>()->IsValueType());

  RegisterTypes<Hero>();
  TypeRegistry& registry = TypeRegistry::Instance();
  EXPECT_EQ(registry.FindByFullName("Game.Hero"), hero);
  EXPECT_EQ(registry.FindByName("Vector3"), TypeOf<Vector3>());  // engine types are always known
  // The registry is shared by the whole process and other tests may add types, so only the
  // presence of Hero is checked, not the whole list.
  auto derived = registry.TypesDerivedFrom(TypeOf<Unit>());
  EXPECT_NE(std::find(derived.begin(), derived.end(), hero), derived.end());
}

TEST(Reflection, FieldsPropertiesAndMethodsWorkTypeErased) {
  Hero hero;
  const TypeInfo* type = TypeOf<Hero>();
  // The object is passed as a plain address, so the caller must pass one of the type that the
  // description belongs to.
  type->FindField("hp")->Set(&hero, DynamicValue(7));
  type->FindField("position")->Set(&hero, DynamicValue::From(Vector3(1, 2, 3)));
  EXPECT_EQ(hero.hp, 7);
  EXPECT_EQ(type->FindField("position")->Get(&hero).AsRecord<Vector3>(), Vector3(1, 2, 3));
  // The value 7 would fit, but setting a field does not convert: an Int64 is refused for an Int32
  // field, and a plain integer for an enum field.
  EXPECT_THROW(type->FindField("hp")->Set(&hero, DynamicValue(int64_t{7})), CastError);
  EXPECT_THROW(type->FindField("element")->Set(&hero, DynamicValue(1)), CastError);

  Node node;
  node.value = 4;
  const TypeInfo* node_type = TypeOf<Node>();
  // The element type of the children is the description of Node itself, which closes the circle.
  EXPECT_EQ(node_type->FindField("children")->type->ElementType(), node_type);
  DynamicValue args[] = {DynamicValue(1), DynamicValue("abc")};
  // The arguments are unpacked in order: value 4, plus 1, plus the 3 letters of the text, gives 8.
  EXPECT_EQ(node_type->FindMethod("Add")->invoke(&node, args).As<int>(), 8);
  // A span over only the first argument: too few arguments throw instead of being filled with
  // defaults.
  EXPECT_THROW(node_type->FindMethod("Add")->invoke(&node, std::span<const DynamicValue>(args, 1)),
               std::invalid_argument);
  EXPECT_EQ(node_type->FindProperty("twice")->get(&node).As<int>(), 8);
  // The setter halves its input, so writing 10 leaves 5 in value.
  node_type->FindProperty("twice")->set(&node, DynamicValue(10));
  EXPECT_EQ(node.value, 5);

  // Sequences inside records, by index.
  hero.levels = {1, 2};
  const TypeInfo* levels = TypeOf<std::vector<int>>();
  // Inserting at an index equal to the size appends. The steps give {1, 2, 3}, then {9, 2, 3}, and
  // removing index 1 leaves {9, 3}.
  levels->InsertElement(&hero.levels, 2, DynamicValue(3));
  levels->SetElement(&hero.levels, 0, DynamicValue(9));
  levels->RemoveElement(&hero.levels, 1);
  EXPECT_EQ(hero.levels, (std::vector<int>{9, 3}));
  EXPECT_EQ(levels->GetElement(&hero.levels, 1).As<int>(), 3);
  // Two elements are left, so index 2 is one past the end.
  EXPECT_THROW(levels->GetElement(&hero.levels, 2), std::out_of_range);
  EXPECT_THROW(levels->SetElement(&hero.levels, 0, DynamicValue("x")), CastError);

  const TypeInfo* element = TypeOf<Element>();
  ASSERT_EQ(element->EnumEntries().size(), 3u);
  EXPECT_EQ(element->FindEnumEntry("Earth")->value, 2);
  // The argument type picks the lookup: text searches by name, an integer by value. The entries
  // count from 0, so 1 is Water and 2 is Earth.
  EXPECT_EQ(element->FindEnumEntry(int64_t{1})->name, "Water");
}

// A base with two read-only properties and two methods, so that a change in their order would
// show.
struct Shape {
  int w = 1, h = 2;
  int Area() const { return w * h; }
  int Sum() const { return w + h; }
  static void Reflect(RecordBuilder<Shape>& b) {
    b.Property("width", [](const Shape& s) { return s.w; })
        .Property("height", [](const Shape& s) { return s.h; })
        .Method("Area", &Shape::Area)
        .Method("Sum", &Shape::Sum);
  }
};
// Adds one property and one method to those of Shape. Base has to be named in Reflect for the
// inherited ones to be found.
struct Box3 : Shape {
  int d = 3;
  int Volume() const { return Area() * d; }
  static void Reflect(RecordBuilder<Box3>& b) {
    b.Base<Shape>().Property("depth", [](const Box3& s) { return s.d; }).Method("Volume", &Box3::Volume);
  }
};

TEST(Reflection, InheritedPropertiesAndMethodsKeepTheirOrder) {
  const TypeInfo* box = TypeOf<Box3>();
  std::vector<std::string> properties, methods;
  for (const PropertyInfo& p : box->Properties()) properties.push_back(p.name);
  for (const MethodInfo& m : box->Methods()) methods.push_back(m.name);
  // Inherited members come before the type's own, and each group keeps the order of its Reflect
  // calls.
  EXPECT_EQ(properties, (std::vector<std::string>{"width", "height", "depth"}));
  EXPECT_EQ(methods, (std::vector<std::string>{"Area", "Sum", "Volume"}));
  Box3 b;
  // The getter was registered for Shape but receives the address of a Box3, and must still reach
  // the Shape part: h is 2, and w + h is 3.
  EXPECT_EQ(box->FindProperty("height")->get(&b).As<int>(), 2);
  EXPECT_EQ(box->FindMethod("Sum")->invoke(&b, {}).As<int>(), 3);
}

TEST(DynamicValue, CastsAreExact) {
  DynamicValue big(int64_t{5});
  EXPECT_TRUE(big.Is<int64_t>());
  EXPECT_FALSE(big.Is<int32_t>());
  EXPECT_THROW(big.As<int32_t>(), CastError);
  EXPECT_EQ(big.ToDouble(), 5);
  // Going from float to double would lose nothing, yet it is refused as well.
  EXPECT_THROW(DynamicValue(1.0f).As<double>(), CastError);
  EXPECT_THROW(DynamicValue("x").As<int>(), CastError);
  EXPECT_THROW(Unbox<std::vector<int>>(DynamicValue("x")), CastError);
  EXPECT_EQ(Unbox<int>(DynamicValue()), 0);  // none gives the default

  DynamicValue hero = DynamicValue::From(Hero{});
  EXPECT_NO_THROW(hero.AsRecord<Unit>());  // a base type
  EXPECT_THROW(hero.AsRecord<Vector3>(), CastError);
  DynamicValue unit = DynamicValue::From(Unit{});
  // The reverse of the cast above: a Unit has no Hero part, so it cannot be taken as one.
  EXPECT_THROW(unit.AsRecord<Hero>(), CastError);
}

TEST(DynamicValue, MapsKeepOrderAndCompareKeysByKindAndValue) {
  DynamicValue map = DynamicValue::MakeMap();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(map.Insert(std::to_string(i), i));  // past the linear-search size
  // Insert leaves an existing key alone and reports it by returning false; Set, used further down,
  // replaces the value.
  EXPECT_FALSE(map.Insert("7", 0));
  EXPECT_TRUE(map.Insert(7, "int"));     // 7 and "7" differ
  EXPECT_TRUE(map.Insert(7.0, "double"));  // and so do Int32 7 and Double 7
  EXPECT_EQ(map.Find("42")->As<int>(), 42);
  EXPECT_EQ(map.Find(DynamicValue(7.0))->AsString(), "double");
  EXPECT_TRUE(map.Remove("0"));
  // Removing the first entry moves the others up. Their order must hold, and lookups by key must
  // still hit the right entries, from the new first one to the last.
  EXPECT_EQ(map.Entries().front().key.AsString(), "1");
  EXPECT_EQ(map.Find("49")->As<int>(), 49);
  map.Set("1", "one");
  EXPECT_EQ(map.Find("1")->AsString(), "one");
  // 50 text keys less the removed one, plus the Int32 7 and the Double 7, make 51. The refused
  // insert and the Set on an existing key add nothing.
  EXPECT_EQ(map.Size(), 51u);

  // A map reserved for many entries finds its first ones too.
  DynamicValue reserved = DynamicValue::MakeMap();
  reserved.Reserve(20);
  for (int i = 0; i < 20; ++i) reserved.Set(std::to_string(i), i);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(reserved.Find(std::to_string(i))) << i;
  reserved.Set("0", 5);
  EXPECT_EQ(reserved.Size(), 20u);

  // Value-type records compare by value, other nodes by identity.
  EXPECT_EQ(DynamicValue::From(Vector3(1, 2, 3)), DynamicValue::From(Vector3(1, 2, 3)));
  EXPECT_FALSE(DynamicValue::From(Unit{}) == DynamicValue::From(Unit{}));
  // and hash by value too: equal vectors alike (0 and -0 included), different ones apart.
  EXPECT_EQ(DynamicValue::From(Vector3(0, -0.0f, 1)).Hash(), DynamicValue::From(Vector3(0, 0, 1)).Hash());
  EXPECT_NE(DynamicValue::From(Vector3(1, 0, 0)).Hash(), DynamicValue::From(Vector3(2, 0, 0)).Hash());
  EXPECT_NE(DynamicValue::From(Bounds(Vector3(1, 0, 0), Vector3(1, 1, 1))).Hash(),
            DynamicValue::From(Bounds(Vector3(0, 0, 0), Vector3(1, 1, 1))).Hash());
  DynamicValue by_position = DynamicValue::MakeMap();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(by_position.Insert(DynamicValue::From(Vector3(i, 0, 0)), i));
  // A vector built anew with the same content is the same key, so this insert is a duplicate.
  EXPECT_FALSE(by_position.Insert(DynamicValue::From(Vector3(7, 0, 0)), 0));
  EXPECT_EQ(by_position.Find(DynamicValue::From(Vector3(42, 0, 0)))->As<int>(), 42);
  DynamicValue a = DynamicValue::MakeArray();
  DynamicValue shared = a;
  shared.Push(1);
  EXPECT_EQ(a.Size(), 1u);  // copies share the node
  EXPECT_TRUE(a.IsSameObject(shared));
  EXPECT_EQ(a.Clone().Size(), 1u);
  EXPECT_FALSE(a.Clone().IsSameObject(a));
  // Plain numbers have no shared node, so even equal ones are never the same object.
  EXPECT_FALSE(DynamicValue(1).IsSameObject(DynamicValue(1)));
  EXPECT_EQ(DynamicValue(2).CompareTo(DynamicValue(3)), -1);
  EXPECT_EQ(DynamicValue("b").CompareTo(DynamicValue("a")), 1);
  // Values of different kinds have no order, so the result is empty even though both are 2.
  EXPECT_EQ(DynamicValue(2).CompareTo(DynamicValue(2.0)), std::nullopt);
}

TEST(DynamicValue, BoxesAndUnboxesWholeRecords) {
  Hero hero;
  hero.hp = 3;
  hero.levels = {1, 2};
  hero.stats = {{"a", 1}};
  hero.element = Element::Water;
  DynamicValue boxed = DynamicValue::From(hero);
  EXPECT_EQ(boxed.GetMember("levels")[1].As<int>(), 2);
  EXPECT_EQ(boxed.GetMember("element").EnumName(), "Water");
  EXPECT_EQ(boxed.GetMember("stats").Find("a")->As<int>(), 1);
  boxed.SetMember("hp", 4);
  EXPECT_EQ(boxed.AsRecord<Hero>().hp, 4);
  // Brings the original to the value set through the box, so that the comparison of whole records
  // then covers every other field as well.
  hero.hp = 4;
  EXPECT_EQ(Unbox<Hero>(boxed), hero);
  EXPECT_THROW(boxed.GetMember("nothing"), std::out_of_range);
}

TEST(DynamicValue, JsonConversionKeepsIntegersAndOrder) {
  JsonDocument doc = JsonDocument::Parse(R"({"b": [1, 2.5, 5000000000, null], "a": {"x": true}})");
  DynamicValue v = DynamicFromJson(doc.Root());
  EXPECT_EQ(v.Entries()[0].key.AsString(), "b");
  // The size of a number picks its kind: 1 fits an Int32, while 5000000000 is above 2147483647 and
  // becomes an Int64.
  EXPECT_TRUE((*v.Find("b"))[0].Is<int32_t>());
  EXPECT_TRUE((*v.Find("b"))[2].Is<int64_t>());
  JsonWriter writer;
  WriteDynamicJson(writer, v);
  EXPECT_EQ(writer.Take(), R"({"b":[1,2.5,5000000000,null],"a":{"x":true}})");
  DynamicValue bad = DynamicValue::MakeMap();
  // JSON object keys must be strings, so a map with the integer key 1 cannot be written.
  bad.Insert(1, 2);
  JsonWriter w2;
  EXPECT_THROW(WriteDynamicJson(w2, bad), CastError);
}

}  // namespace
}  // namespace corvid
