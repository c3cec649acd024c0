#pragma once
// Namespace-aware names over pugixml, which itself sees only qualified names.
// An XmlScope is the set of namespace bindings in force at one element: its
// own xmlns declarations, then its ancestors'. Scopes live on the stack of the
// walk that visits the element, so an element without declarations costs one
// scan of its attributes and no allocation.
//
// Internal to the workbook reader.
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace corvid::ExcelLibrary::detail {

inline constexpr std::string_view NS_XML = "http://www.w3.org/XML/1998/namespace";

class XmlScope {
 public:
  // The scope at `node`, inside `parent` (none at the document's root).
  XmlScope(const XmlScope* parent, pugi::xml_node node);

  pugi::xml_node Node() const { return node_; }
  // The namespace bound to `prefix` ("" for the default namespace); empty
  // when unbound.
  std::string_view Resolve(std::string_view prefix) const;
  // Whether this scope's element has namespace `ns` and local name `local`.
  bool Is(std::string_view ns, std::string_view local) const;
  // The attribute with namespace `ns` (empty: no namespace, that is an
  // unprefixed name) and local name `local`, or an empty attribute.
  pugi::xml_attribute Attribute(std::string_view ns, std::string_view local) const;

  // Calls fn(const XmlScope& child) for each child element named {ns}local.
  template <typename Fn>
  void ForEachChild(std::string_view ns, std::string_view local, Fn&& fn) const {
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      XmlScope scope(this, child);
      if (scope.Is(ns, local)) fn(scope);
    }
  }
  // Calls fn(const XmlScope&) for each element below this one, in document
  // order, named {ns}local (descendants of matches included). Raises
  // an Error for elements nested deeper than kMaxDepth below it.
  template <typename Fn>
  void ForEachDescendant(std::string_view ns, std::string_view local, Fn&& fn, int depth = 0) const {
    if (depth > kMaxDepth) TooDeep();
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      XmlScope scope(this, child);
      if (scope.Is(ns, local)) fn(scope);
      scope.ForEachDescendant(ns, local, fn, depth + 1);
    }
  }
  // Whether any element below this one is named {ns}local.
  bool HasDescendant(std::string_view ns, std::string_view local, int depth = 0) const;
  // The first child element named {ns}local.
  std::optional<XmlScope> FirstChild(std::string_view ns, std::string_view local) const;

  static constexpr int kMaxDepth = 256;

 private:
  [[noreturn]] static void TooDeep();

  const XmlScope* parent_;
  pugi::xml_node node_;
  bool declares_ = false;  // the element carries xmlns attributes
  std::string_view default_ns_;  // resolved once: nearly every name is unprefixed
};

// The text of an element: its text and CDATA children joined.
std::string_view ElementText(pugi::xml_node node, std::string& buffer);

// XML Schema booleans: "1" and "true" (after trimming blanks) are true.
bool XmlBoolean(std::string_view text);

}  // namespace corvid::ExcelLibrary::detail
