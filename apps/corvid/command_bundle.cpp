// corvid bundle --content DIR --map FILE --out DIR [--modules FILE] [--lua-bytecode]
//
// Builds asset bundles and "assets_manifest.json" from a content folder in
// which every file lies under its asset path (DIR/Assets/Media/...), and a map
//   {"bundles": [{"name": N, "assets": [glob, ...], "deps": [bundle name, ...]}, ...]}
// Globs match asset paths: "*" within one folder, "**" across folders, "?" one
// character. Each bundle goes to its path under the output folder (Lua64/...,
// Lua32/..., Bundle/<module>/...), so the output can be a streaming-assets
// folder or a patch tree.
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "boot/modules_mgr.h"
#include "command.h"
#include "options.h"
#include "platform/data/error.h"
#include "progress.h"
#include "input_tree.h"
#include "platform/data/json_document.h"
#include "platform/io/zip_writer.h"
#include "platform/lua/lua_bytecode.h"
#include "resources/resource_manager.h"

namespace corvid::app {
namespace {

namespace fs = std::filesystem;

// Packs a content folder into zip bundles according to a map of globs, and writes a manifest that
// refers to bundles by number. Bundle drives it: ReadMap and CheckDependencies reject a bad map
// first, then GlobMatch gives every listed file to exactly one bundle, and only after that is
// output written. A spec's place in the vector is its number in the manifest, for dependencies and
// assets alike, so the order must not change in between. The manifest is put in place last, after
// every bundle has been committed; failures travel up as exceptions.
struct BundleSpec {
  std::string name;
  std::vector<std::string> globs;
  std::vector<std::string> deps;
  std::vector<std::string> assets;  // matched asset paths, sorted
};

// Glob over '/'-separated paths, run as a set of pattern positions over the
// path's characters: time grows with pattern length times path length, where
// trying every split of every star grew exponentially.
bool GlobMatch(std::string_view pattern, std::string_view path) {
  enum Kind : char { kLiteral, kOne, kStar, kStars };
  struct Token {
    Kind kind;
    char c;
  };
  std::vector<Token> tokens;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      const bool twice = i + 1 < pattern.size() && pattern[i + 1] == '*';
      if (twice) ++i;
      while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;  // "***" is "**"
      tokens.push_back({twice ? kStars : kStar, 0});
    } else {
      tokens.push_back({pattern[i] == '?' ? kOne : kLiteral, pattern[i]});
    }
  }
  const size_t n = tokens.size();
  // A set slot i means that the first i tokens can match the characters read so far; slot n stands
  // for the whole pattern.
  std::vector<char> now(n + 1, 0), next(n + 1, 0);
  // Adds position `i` and what a star (or "**/", which also matches no
  // folder at all) lets it skip to.
  std::function<void(std::vector<char>&, size_t)> add = [&](std::vector<char>& set, size_t i) {
    // A position already in the set ends the walk, because whatever can be reached from it was
    // added along with it. This keeps the work for one character bounded by the pattern length.
    while (i <= n && !set[i]) {
      set[i] = 1;
      // Only a star may match nothing, so the walk goes past stars and stops at the first token
      // that needs a character.
      if (i == n || (tokens[i].kind != kStar && tokens[i].kind != kStars)) return;
      if (tokens[i].kind == kStars && i + 1 < n && tokens[i + 1].kind == kLiteral && tokens[i + 1].c == '/')
        add(set, i + 2);
      ++i;
    }
  };
  // Leading stars are skipped here before any character is read. With an empty pattern n is 0 and
  // slot 0 is already the end, so only an empty path matches.
  add(now, 0);
  for (const char c : path) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if (!now[i]) continue;
      const Token& t = tokens[i];
      // A star that takes a character stays at its own position and can take more; add also enters
      // the positions after it, so the star may just as well end here.
      if (t.kind == kStars || (t.kind == kStar && c != '/')) add(next, i), any = true;
      else if ((t.kind == kLiteral && t.c == c) || (t.kind == kOne && c != '/')) add(next, i + 1), any = true;
    }
    // With no position left, no later character can bring the match back.
    if (!any) return false;
    now.swap(next);
  }
  // The end slot counts only after the last character, so a pattern that covers just the start of
  // the path does not match.
  return now[n] != 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<BundleSpec> ReadMap(const fs::path& map_file) {
  std::string text = ReadFile(map_file);
  auto doc = JsonDocument::Parse(text, map_file.string());
  JsonView bundles = doc.Root()["bundles"];
  if (!bundles.IsArray()) throw Error(map_file.string() + ": \"bundles\" must be an array");
  std::vector<BundleSpec> specs;
  std::set<std::string> seen;
  for (size_t i = 0; i < bundles.Size(); ++i) {
    JsonView b = bundles[i];
    std::string where = map_file.string() + ": bundles[" + std::to_string(i) + "]";
    if (!b["name"].IsString() || b["name"].GetString().empty())
      throw Error(where + ": \"name\" must be a non-empty string");
    BundleSpec spec;
    spec.name = std::string(b["name"].GetString());
    if (!ResourceManager::IsSafeBundleName(spec.name))
      throw Error(where + ": the name \"" + spec.name + "\" would lead outside the output folder");
    if (!seen.insert(spec.name).second) throw Error(where + ": bundle \"" + spec.name + "\" is listed twice");
    for (const char* member : {"assets", "deps"}) {
      JsonView list = b[member];
      if (list.Valid() && !list.IsArray()) throw Error(where + ": \"" + member + "\" must be an array");
      for (size_t k = 0; k < list.Size(); ++k) {
        if (!list[k].IsString()) throw Error(where + ": \"" + member + "\" must hold strings");
        (std::string_view(member) == "assets" ? spec.globs : spec.deps).emplace_back(list[k].GetString());
      }
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

void CheckDependencies(const std::vector<BundleSpec>& specs, const fs::path& map_file) {
  std::map<std::string, const BundleSpec*> by_name;
  for (auto& s : specs) by_name[s.name] = &s;
  for (auto& s : specs)
    for (auto& d : s.deps)
      if (!by_name.count(d))
        throw Error(map_file.string() + ": bundle \"" + s.name + "\" depends on \"" + d +
                                 "\", which the map does not list");
  // Depth-first search for a cycle; the error names it.
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const BundleSpec&)> visit = [&](const BundleSpec& s) {
    state[s.name] = 1;
    path.push_back(s.name);
    for (auto& d : s.deps) {
      if (state[d] == 1) {
        std::string cycle;
        auto from = std::find(path.begin(), path.end(), d);
        for (auto it = from; it != path.end(); ++it) cycle += *it + " -> ";
        throw Error(map_file.string() + ": dependency cycle: " + cycle + d);
      }
      if (state[d] == 0) visit(*by_name[d]);
    }
    path.pop_back();
    state[s.name] = 2;
  };
  for (auto& s : specs)
    if (state[s.name] == 0) visit(s);
}

std::string CompileLua(const std::string& source, const std::string& chunk_name) {
  lua_State* L = luaL_newstate();
  if (!L) throw Error("cannot create a Lua state");
  std::string out;
  if (luaL_loadbuffer(L, source.data(), source.size(), ("@" + chunk_name).c_str()) != 0) {
    std::string message = lua_tostring(L, -1);
    lua_close(L);
    throw Error(message);
  }
  lua_dump(L, [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  }, &out);
  lua_close(L);
  // The same source gives the same bytes, so an unchanged release makes an
  // empty patch.
  auto canonical = CanonicalBytecode(out);
  if (!canonical)
    throw Error(chunk_name + ": the compiled bytecode cannot be put in a fixed order: " + canonical.error());
  return *canonical;
}

// Every file of the content folder goes to the one bundle whose globs match it.
void AssignAssets(std::vector<BundleSpec>& specs, const std::string& content, const std::string& map) {
  for (auto& entry : ListInputTree(content)) {
    const std::string& file = entry.name;
    std::vector<BundleSpec*> owners;
    for (auto& s : specs)
      if (std::any_of(s.globs.begin(), s.globs.end(), [&](const std::string& g) { return GlobMatch(g, file); }))
        owners.push_back(&s);
    if (owners.empty()) throw Error(content + "/" + file + ": the asset is in no bundle of " + map);
    if (owners.size() > 1)
      throw Error(content + "/" + file + ": the asset is in two bundles, \"" + owners[0]->name +
                               "\" and \"" + owners[1]->name + "\"");
    owners[0]->assets.push_back(file);
  }
}

// The entry of `asset` in its bundle: a script of a Lua bundle compiled to
// bytecode is "x.lua.bytes".
std::string EntryName(const BundleSpec& s, const std::string& asset, bool bytecode) {
  const bool lua_bundle = s.name.rfind("base_lua64", 0) == 0 || s.name.rfind("base_lua32", 0) == 0;
  const bool compiled = bytecode && lua_bundle && asset.size() > 4 && asset.compare(asset.size() - 4, 4, ".lua") == 0;
  return compiled ? asset + ".bytes" : asset;
}

// Entry names are also the manifest's keys: a compiled "x.lua" and a file
// "x.lua.bytes" would be one asset. Refused before any bundle is written.
void CheckEntryNames(const std::vector<BundleSpec>& specs, const std::string& content, bool bytecode) {
  std::map<std::string, std::string> sources;  // entry name -> asset
  for (const auto& s : specs)
    for (const auto& asset : s.assets)
      if (auto [at, fresh] = sources.emplace(EntryName(s, asset, bytecode), asset); !fresh)
        throw Error(content + "/" + at->second + " and " + content + "/" + asset + ": both would be the asset \"" +
                    at->first + "\"");
}

int Bundle(const std::vector<std::string>& args) {
  std::string content, map, out, modules;
  bool bytecode = false;
  OptionSet set("corvid bundle --content DIR --map MAP.json --out OUT [options]",
                "Builds the asset bundles and \"assets_manifest.json\" from a folder in which every file\n"
                "lies under its asset path (DIR/Assets/Media/...) and a map\n"
                "{\"bundles\": [{\"name\": N, \"assets\": [glob, ...], \"deps\": [bundle, ...]}, ...]}\n"
                "(globs: * within a folder, ** across folders, ? one character).");
  set.Value("--content", "DIR", "the content folder", [&](const std::string& v) { content = v; });
  set.Value("--map", "MAP.json", "the bundle map", [&](const std::string& v) { map = v; });
  set.Value("--out", "OUT", "where Lua64/, Lua32/ and Bundle/<module>/ go (a streaming-assets folder or a\nrelease tree)",
            [&](const std::string& v) { out = v; });
  set.Value("--modules", "FILE", "the module list that names Bundle/<module>/ (default: OUT/modules_conf.json)",
            [&](const std::string& v) { modules = v; });
  set.Flag("--lua-bytecode", "compile the .lua files of base_lua64* and base_lua32* bundles to LuaJIT bytecode",
           [&] { bytecode = true; });
  set.Parse(args);
  if (content.empty()) set.Fail("--content DIR is required");
  if (map.empty()) set.Fail("--map MAP.json is required");
  if (out.empty()) set.Fail("--out OUT is required");
  if (!fs::is_directory(content)) throw Error(content + " is not a folder");
  std::vector<BundleSpec> specs = ReadMap(map);
  CheckDependencies(specs, map);

  // The module list decides Bundle/<module>/ folders: --modules, else the output's own.
  if (modules.empty() && fs::exists(fs::path(out) / "modules_conf.json")) modules = (fs::path(out) / "modules_conf.json").string();
  Modules_Mgr module_list(modules.empty() ? std::string(R"({"content": []})") : ReadFile(modules),
                          modules.empty() ? "modules_conf.json" : modules);

  AssignAssets(specs, content, map);
  const auto entry_name = [&](const BundleSpec& s, const std::string& asset) { return EntryName(s, asset, bytecode); };
  CheckEntryNames(specs, content, bytecode);

  std::map<std::string, size_t> index;
  for (size_t i = 0; i < specs.size(); ++i) index[specs[i].name] = i;
  JsonWriter manifest({.indent = 2});
  manifest.StartObject().Key("bundles").StartArray();
  for (auto& s : specs) {
    manifest.StartObject().Key("name").String(s.name).Key("deps").StartArray();
    for (auto& d : s.deps) manifest.Int(static_cast<int64_t>(index[d]));
    manifest.EndArray().EndObject();
  }
  manifest.EndArray().Key("assets").StartObject();
  size_t asset_count = 0;
  Progress progress("bundle", specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    auto& s = specs[i];
    progress.Step(s.name);
    const fs::path target = fs::path(out) / ResourceManager::GetBundlePath(s.name, module_list);
    fs::create_directories(target.parent_path());
    ZipWriter::Options options;
    options.threads = s.assets.size() > 1 ? 0 : 1;  // all cores; the bytes are the same as with one
    ZipWriter writer(target.string(), options);
    for (auto& asset : s.assets) {
      const std::string name = entry_name(s, asset);
      bool ok;
      if (name != asset) {
        ok = writer.AddBytes(name, CompileLua(ReadFile(fs::path(content) / asset), asset));
      } else {
        ok = writer.AddFile(name, (fs::path(content) / asset).string());
      }
      if (!ok) throw Error(writer.Error());
      manifest.Key(name).Int(static_cast<int64_t>(i));
      ++asset_count;
    }
    if (!writer.Commit()) throw Error(writer.Error());
  }
  manifest.EndObject().EndObject();
  const fs::path manifest_path = fs::path(out) / "assets_manifest.json";
  {
    std::ofstream file(manifest_path.string() + ".part", std::ios::binary | std::ios::trunc);
    file << manifest.Take() << "\n";
    if (!file.flush()) throw Error("cannot write " + manifest_path.string());
  }
  fs::rename(manifest_path.string() + ".part", manifest_path);
  std::printf("%s: %zu bundles, %zu assets\n", out.c_str(), specs.size(), asset_count);
  return 0;
}

const CommandRegistration kBundle("bundle",
                                  "build bundles and assets_manifest.json (corvid bundle --content DIR --map FILE --out DIR)",
                                  Bundle);

}  // namespace
}  // namespace corvid::app
