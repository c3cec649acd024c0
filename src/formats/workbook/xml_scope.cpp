#include "formats/workbook/xml_scope.h"

#include <cstring>
#include <stdexcept>

#include "platform/data/error.h"

namespace corvid::ExcelLibrary::detail {

namespace {

// "xmlns" gives "" (the default namespace), "xmlns:p" gives "p"; any other
// attribute name gives none.
bool DeclaredPrefix(const char* name, std::string_view* prefix) {
  if (std::strncmp(name, "xmlns", 5) != 0) return false;
  // Five characters matched, so name[5] exists, if only as the terminator. A name like xmlnsfoo
  // fails both tests.
  if (name[5] == '\0') {
    *prefix = {};
    return true;
  }
  if (name[5] != ':') return false;
  *prefix = std::string_view(name + 6);
  return true;
}

// Splits a qualified name at its first colon.
void SplitName(std::string_view qname, std::string_view* prefix, std::string_view* local) {
  // "a:b" gives a and b, "b" gives an empty prefix, and "a:b:c" gives a and "b:c".
  size_t colon = qname.find(':');
  if (colon == std::string_view::npos) {
    *prefix = {};
    *local = qname;
  } else {
    *prefix = qname.substr(0, colon);
    *local = qname.substr(colon + 1);
  }
}

}  // namespace

XmlScope::XmlScope(const XmlScope* parent, pugi::xml_node node) : parent_(parent), node_(node) {
  // Inherited first so that the element's own xmlns can override it; xmlns="" clears it.
  if (parent) default_ns_ = parent->default_ns_;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view prefix;
    if (DeclaredPrefix(a.name(), &prefix)) {
      declares_ = true;
      if (prefix.empty()) default_ns_ = a.value();
    }
  }
}

std::string_view XmlScope::Resolve(std::string_view prefix) const {
  if (prefix.empty()) return default_ns_;
  if (prefix == "xml") return NS_XML;
  // Going outwards, the first match wins, so an inner declaration hides an outer one for the same
  // prefix.
  for (const XmlScope* s = this; s; s = s->parent_) {
    if (!s->declares_) continue;
    for (pugi::xml_attribute a = s->node_.first_attribute(); a; a = a.next_attribute()) {
      std::string_view declared;
      if (DeclaredPrefix(a.name(), &declared) && declared == prefix) return a.value();
    }
  }
  return {};
}

bool XmlScope::Is(std::string_view ns, std::string_view local) const {
  std::string_view prefix, name;
  SplitName(node_.name(), &prefix, &name);
  return name == local && Resolve(prefix) == ns;
}

pugi::xml_attribute XmlScope::Attribute(std::string_view ns, std::string_view local) const {
  // An unbound prefix resolves to empty and cannot match, since `ns` must be non-empty for
  // prefixed names. Excluding xmlns keeps the declaration xmlns:r from passing as an attribute r.
  for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute()) {
    std::string_view prefix, name;
    SplitName(a.name(), &prefix, &name);
    if (name != local) continue;
    // Unprefixed attributes belong to no namespace, whatever the default is.
    if (prefix.empty() ? ns.empty() : (prefix != "xmlns" && !ns.empty() && Resolve(prefix) == ns))
      return a;
  }
  return {};
}

std::optional<XmlScope> XmlScope::FirstChild(std::string_view ns, std::string_view local) const {
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    // The result keeps a pointer to this scope, so the caller must hold this one while using the
    // child.
    XmlScope scope(this, child);
    if (scope.Is(ns, local)) return scope;
  }
  return std::nullopt;
}

bool XmlScope::HasDescendant(std::string_view ns, std::string_view local, int depth) const {
  // The caller's element counts as depth 0; entering one 257 levels below it raises, which bounds
  // the recursion.
  if (depth > kMaxDepth) TooDeep();
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    XmlScope scope(this, child);
    if (scope.Is(ns, local) || scope.HasDescendant(ns, local, depth + 1)) return true;
  }
  return false;
}

void XmlScope::TooDeep() {
  throw Error("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
}

std::string_view ElementText(pugi::xml_node node, std::string& buffer) {
  // The first text may be embedded in the element itself (parse_embed_pcdata).
  const std::string_view embedded = node.value();
  pugi::xml_node first;
  int count = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
    if (count++ == 0) first = child;
  }
  // A single piece is returned as a view into the document without copying. Several are joined in
  // `buffer`, and the view then lasts only until the buffer changes: embedded "ab" plus a CDATA
  // "cd" gives "abcd".
  if (count == 0) return embedded;
  if (count == 1 && embedded.empty()) return first.value();
  buffer.assign(embedded);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) buffer += child.value();
  return buffer;
}

bool XmlBoolean(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r'))
    text.remove_suffix(1);
  // Case counts: "TRUE" is false, as is empty text.
  return text == "1" || text == "true";
}

}  // namespace corvid::ExcelLibrary::detail
