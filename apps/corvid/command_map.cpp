// corvid map generate | minimap: the world view's map tools, headless.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "world/map_tool.h"

namespace corvid::app {
namespace {

// "X,Y" as two numbers.
Vector2 ParsePair(const std::string& option, const std::string& text) {
  // Split at the first comma, so "3,4" gives 3 and 4. In "1,2,3" everything behind that comma,
  // "2,3", goes to ParseNumber as one text. The option's name is passed along only so that an
  // error can say which option was wrong.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError(option + " needs X,Y, not '" + text + "'");
  return Vector2(float(OptionSet::ParseNumber(option, text.substr(0, comma))),
                 float(OptionSet::ParseNumber(option, text.substr(comma + 1))));
}

// The pictures are PNG files; a name with another ending would mislead
// whatever opens them by their name.
std::string PngName(const std::string& option, const std::string& path) {
  // extension() keeps the dot and is empty for a name without an ending, so "map" is refused just
  // as "map.jpg" is. A file named only ".png" counts as having no ending and is refused too.
  std::string ending = std::filesystem::path(path).extension().string();
  // "MAP.PNG" passes because only this copy of the ending is lowered; the path is returned as
  // typed. The cast to unsigned char is needed because tolower is undefined for negative char
  // values.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending != ".png") throw UsageError(option + " writes a PNG picture: name it FILE.png, not '" + path + "'");
  return path;
}

// Declares the options with callbacks that fill `o`, lets Parse run them, settles the map's name
// and hands everything to GenerateMapFiles. A MapToolError becomes exit status 1 here; a
// UsageError thrown while parsing passes through to the caller.
int Generate(const std::vector<std::string>& args) {
  MapGenerateOptions o;
  // These record that an option was given, which the fields of `o` can't show once they hold a
  // default or a typed value.
  bool has_width = false, has_height = false, has_name = false;
  OptionSet set("corvid map generate --width W --height H [--name NAME] [--seed N] [noise options] [--npcs FILE] "
                "[--out DIR] [--png FILE]",
                "Generates a random block map from Perlin noise (river, grass and earth; plants and rocks on them) and "
                "writes its block file to DIR/map/NAME.json (DIR is ../etc from the working folder unless --out is "
                "given), its NPCs to DIR/npc/npc_NAME.json with --npcs, and a picture of the layers with --png "
                "(blocked cells hatched red, with a legend, a scale bar and the cells' coordinates at its edges; --plain "
                "for the bare layers that the game's mini-map shows). The same options give the same files.");
  // Makes the callback for a whole-number option. `field` is captured by reference and so refers
  // to the member of `o` itself, not to this helper's parameter: the callback stays valid after
  // the helper returns, as long as `o` lives. The cast to int loses nothing while the bounds
  // passed in fit an int.
  auto integer = [](const char* name, int& field, int64_t min, int64_t max) {
    return [name, &field, min, max](const std::string& v) { field = int(OptionSet::ParseInteger(name, v, min, max)); };
  };
  // The same for number options, whatever the field's type. decltype(field) is a reference type
  // here, so decay_t strips it to get the plain type that the parsed value is converted to.
  auto number = [](const char* name, auto& field) {
    return [name, &field](const std::string& v) { field = static_cast<std::decay_t<decltype(field)>>(OptionSet::ParseNumber(name, v)); };
  };
  // Written out instead of using `integer`, because the callback must also set has_width. The flag
  // is set after parsing, so a refused value never counts as given.
  set.Value("--width", "W", "columns, 1 to 4096", [&](const std::string& v) {
    o.width = int(OptionSet::ParseInteger("--width", v, 1, 4096));
    has_width = true;
  });
  set.Value("--height", "H", "rows, 1 to 4096", [&](const std::string& v) {
    o.height = int(OptionSet::ParseInteger("--height", v, 1, 4096));
    has_height = true;
  });
  set.Value("--name", "NAME", "the map's name, its file name (default: the --png file's name without ending, else \"map\")", [&](const std::string& v) {
    o.name = v;
    has_name = true;
  });
  set.Value("--seed", "N", "terrain noise seed (Seed), default 0", integer("--seed", o.seed, INT32_MIN, INT32_MAX));
  // The value is passed on as typed, over the whole int range; no clamping happens at this point.
  set.Value("--octaves", "N", "OctaveCount, clamped to 1..30; default 4", integer("--octaves", o.octaves, INT32_MIN, INT32_MAX));
  set.Value("--lacunarity", "X", "Lacunarity, default 2", number("--lacunarity", o.lacunarity));
  set.Value("--frequency", "X", "Frequency, default 0.04", number("--frequency", o.frequency));
  set.Value("--persistence", "X", "Persistence, default 0.5", number("--persistence", o.persistence));
  // The bounds are a third of the int range, so that three times the seed still fits an int:
  // 715827882 * 3 = 2147483646, just below INT32_MAX, and the same on the negative side.
  set.Value("--ob-seed", "N", "object noise seed (ObSeed), default 1", integer("--ob-seed", o.obSeed, INT32_MIN / 3, INT32_MAX / 3));
  set.Value("--ob-octaves", "N", "ObOctaveCount, default 2", integer("--ob-octaves", o.obOctaves, INT32_MIN, INT32_MAX));
  set.Value("--ob-lacunarity", "X", "ObLacunarity, default 2", number("--ob-lacunarity", o.obLacunarity));
  set.Value("--ob-frequency", "X", "ObFrequency, default 0.35", number("--ob-frequency", o.obFrequency));
  set.Value("--ob-persistence", "X", "ObPersistence, default 0.5", number("--ob-persistence", o.obPersistence));
  set.Value("--threshold-river", "T", "ThresholdRiver, default 0.35", number("--threshold-river", o.thresholdRiver));
  set.Value("--threshold-grass", "T", "ThresholdGrass, default 0.75", number("--threshold-grass", o.thresholdGrass));
  set.Value("--threshold-earth", "T", "ThresholdEarth, default 1", number("--threshold-earth", o.thresholdEarth));
  set.Value("--plant-threshold", "T", "PlantThreshold, default 0.7", number("--plant-threshold", o.plantThreshold));
  set.Value("--grass-rock-threshold", "T", "GrassRockThreshold, default 0.8",
            number("--grass-rock-threshold", o.grassRockThreshold));
  set.Value("--earth-rock-threshold", "T", "EarthRockThreshold, default 0.75",
            number("--earth-rock-threshold", o.earthRockThreshold));
  set.Value("--npcs", "FILE", "NPCs to export: [{\"name\", \"type\", \"x\", \"y\", \"talks\", ...}]",
            [&](const std::string& v) { o.npcs = v; });
  set.Value("--out", "DIR", "the export folder instead of ../etc", [&](const std::string& v) { o.out = v; });
  // PngName runs during parsing, so a wrong ending is reported as a usage error before any map is
  // made.
  set.Value("--png", "FILE.png", "write a picture of the layers", [&](const std::string& v) { o.png = PngName("--png", v); });
  set.Flag("--plain", "the picture is the bare layers: no hatching, legend, scale or coordinates",
           [&] { o.plain = true; });
  set.Value("--scale", "PX", "pixels a cell in the picture (default: about 1024 on the longer side)",
            integer("--scale", o.pixelsPerCell, 1, 64));
  set.Epilog("Exit status 1 when the map cannot be made or written; nothing is written then.");
  // The callbacks run in here. The checks below read what they stored, so they must stay after
  // this call.
  set.Parse(args);
  if (!has_width || !has_height) set.Fail("--width and --height are needed");
  // Only the last ending is dropped: "out/island.png" names the map "island" and "a.b.png" names
  // it "a.b". This needs the final value of --png, which may stand before or after --name on the
  // command line, so it can't be done in a callback.
  if (!has_name) o.name = o.png.empty() ? "map" : std::filesystem::path(o.png).stem().string();
  try {
    MapGenerateResult r = GenerateMapFiles(o);
    std::printf("%s: %d x %d cells, %d blocked\n", r.blockFile.c_str(), o.width, o.height, r.blocked);
    // An empty path means that there is no such file to report, so the output has one line for
    // each file named in the result.
    if (!r.npcFile.empty()) std::printf("%s\n", r.npcFile.c_str());
    if (!r.picture.empty()) std::printf("%s\n", r.picture.c_str());
    // The note goes to stderr, which keeps stdout to the files written, for scripts that read it.
    if (!r.note.empty()) std::fprintf(stderr, "corvid map generate: note: %s\n", r.note.c_str());
    return 0;
  } catch (const MapToolError& e) {
    std::fprintf(stderr, "corvid map generate: %s\n", e.what());
    return 1;
  }
}

// Works like Generate: callbacks fill `o`, Parse runs them, the required options are checked, and
// RenderMiniMapFile does the work. MapToolError gives exit status 1, while usage errors go to the
// caller.
int Minimap(const std::vector<std::string>& args) {
  MiniMapRenderOptions o;
  bool has_player = false;
  OptionSet set("corvid map minimap --map FILE.png --icons ATLAS.png --player X,Y [--whole] --out FILE.png [options]",
                "Renders the mini-map rectangle as its mesh is built: the map picture (the radar's window around the "
                "player, or the whole map with --whole) and the icons from a square atlas of N x N cells, the player's "
                "first.");
  set.Value("--map", "FILE.png", "the map picture", [&](const std::string& v) { o.map = v; });
  set.Value("--icons", "ATLAS.png", "the icon atlas", [&](const std::string& v) { o.icons = v; });
  // 0,0 is a valid position, so o.player can't tell whether the option was given; has_player does.
  set.Value("--player", "X,Y", "the player's world position", [&](const std::string& v) {
    o.player = ParsePair("--player", v);
    has_player = true;
  });
  set.Flag("--whole", "the whole map instead of the radar window", [&] { o.whole = true; });
  set.Value("--out", "FILE.png", "where the picture goes", [&](const std::string& v) { o.out = PngName("--out", v); });
  set.Value("--map-size", "W,H", "the map in world units (default: the picture's pixels)",
            [&](const std::string& v) { o.mapSize = ParsePair("--map-size", v); });
  set.Value("--view", "W", "the radar window's width in world units (default: a quarter of the map)",
            [&](const std::string& v) { o.view = float(OptionSet::ParseNumber("--view", v)); });
  set.Value("--size", "W,H", "the rectangle in pixels (default 512,512)", [&](const std::string& v) {
    // The pair is read as floats and its fractions are cut off: "512.9,300" gives 512 by 300
    // pixels.
    const Vector2 s = ParsePair("--size", v);
    o.width = int(s.x);
    o.height = int(s.y);
  });
  set.Value("--icon-num", "N", "the atlas is N x N cells (default 3)",
            [&](const std::string& v) { o.iconNum = int(OptionSet::ParseInteger("--icon-num", v, 1, 64)); });
  // The upper bound is a fixed 1048576 and not the atlas's cell count, because --icon-num may come
  // later on the command line.
  set.Value("--player-icon", "INDEX", "the player's atlas cell (default 0)",
            [&](const std::string& v) { o.playerIcon = int(OptionSet::ParseInteger("--player-icon", v, 0, 1 << 20)); });
  set.Value("--icon-size", "W", "icon side in world units (default: a twentieth of the shown width)",
            [&](const std::string& v) { o.iconSize = float(OptionSet::ParseNumber("--icon-size", v)); });
  set.Repeated("--icon", "X,Y,INDEX", "one more icon", [&](const std::string& v) {
    // The last comma parts the index from the position: "10,20,3" gives the pair "10,20" and the
    // index 3. With the index left out, "10,20" leaves only "10" as the pair, which ParsePair
    // refuses for want of a comma.
    const size_t last = v.rfind(',');
    if (last == std::string::npos) throw UsageError("--icon needs X,Y,INDEX, not '" + v + "'");
    MiniMapIconSpec s;
    s.pos = ParsePair("--icon", v.substr(0, last));
    s.index = int(OptionSet::ParseInteger("--icon", v.substr(last + 1), 0, 1 << 20));
    o.extra.push_back(s);
  });
  set.Value("--blocks", "FILE.json", "a block file (as generate writes it) whose blocked cells are hatched",
            [&](const std::string& v) { o.blocks = v; });
  set.Flag("--plain", "the bare rectangle, as the game shows it: no legend, scale or coordinates",
           [&] { o.plain = true; });
  set.Epilog("The picture is framed with the world coordinates at its edges, a scale bar and a legend of the icons "
             "and the map's marks (--plain leaves them out). A player or icon outside the map is a warning. "
             "Exit status 1 when a picture is missing, is not a PNG, or an icon index is past the atlas.");
  set.Parse(args);
  // The paths count as missing when they are empty, so an empty argument is refused as well.
  if (o.map.empty() || o.icons.empty() || o.out.empty() || !has_player)
    set.Fail("--map, --icons, --player and --out are needed");
  try {
    std::vector<std::string> warnings;
    // Warnings are printed only once this returns; when it throws, only the error is shown. The
    // returned image serves here just for its size in the summary line.
    Image img = RenderMiniMapFile(o, &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "corvid map minimap: warning: %s\n", w.c_str());
    std::printf("%s: %d x %d\n", o.out.c_str(), img.width, img.height);
    return 0;
  } catch (const MapToolError& e) {
    std::fprintf(stderr, "corvid map minimap: %s\n", e.what());
    return 1;
  }
}

// Picks the subcommand from the first argument and passes it the rest. Help and usage errors leave
// as exceptions for the caller to report; the return value is the exit status.
int Run(const std::vector<std::string>& args) {
  const std::string overview =
      "usage: corvid map generate ...   a random block map, its NPC file and a picture\n"
      "       corvid map minimap ...    a mini-map picture from a map picture and an icon atlas\n"
      "`corvid map SUB --help` explains each one's options.\n";
  if (args.empty()) throw UsageError("a subcommand is needed: generate or minimap", "map");
  // Only a leading --help gets this overview. In "generate --help" the option is handed to
  // Generate and meets that subcommand's own option set.
  if (args[0] == "-h" || args[0] == "--help") throw HelpRequested(overview);
  // The subcommand's name is dropped. A bare "generate" passes an empty list, and Generate then
  // asks for --width and --height.
  if (args[0] == "generate") return Generate({args.begin() + 1, args.end()});
  if (args[0] == "minimap") return Minimap({args.begin() + 1, args.end()});
  throw UsageError("unknown subcommand '" + args[0] + "'", "map");
}

// The constructor enters the command during static initialization, before main. Nothing refers to
// this object by name, so linking this file in is what makes the command exist.
CommandRegistration registration("map", "generate random block maps and render mini-maps", Run);

}  // namespace
}  // namespace corvid::app
