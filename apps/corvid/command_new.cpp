// `corvid new DIR [--name NAME]`: writes a complete minimal game folder that
// runs at once on the desktop and as a device: the files of examples/new-game
// (compiled in), its name in game.json and README.md, and the device's
// bundles and package made from its content by `corvid bundle` and
// `corvid package`. The folder is built beside DIR and renamed into place, so
// a failure leaves nothing behind.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "command.h"
#include "embedded_folder.h"
#include "options.h"
#include "platform/data/error.h"

namespace corvid::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemplateName = "MyGame";
constexpr const char* kTemplateIdentifier = "com.example.mygame";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// A name goes into JSON and Markdown as it is: printable, no quotes or backslashes.
void CheckName(const std::string& name, const OptionSet& set) {
  if (name.empty()) set.Fail("the game's name is empty");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') set.Fail("the name '" + name + "' holds a quote, a backslash or a control character");
}

std::string IdentifierOf(const std::string& name) {
  std::string id;
  for (unsigned char c : name)
    if (std::isalnum(c)) id += static_cast<char>(std::tolower(c));
  return "com.example." + (id.empty() ? std::string("game") : id);
}

int RunTool(const std::string& name, const std::vector<std::string>& args) {
  for (const auto& c : Commands())
    if (c.name == name) return c.run(args);
  throw Error("no command " + name);
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Error("can't write " + file.string());
}

int New(const std::vector<std::string>& args) {
  std::string dir, name;
  OptionSet set("corvid new DIR [--name NAME]",
                "Writes a new game folder that runs at once: settings, pre-texts, a boot scene,\n"
                "Bootstrap.lua, a screen laid out by a script and one by a template, the content\n"
                "with its bundle map, a device package and a README.");
  set.Positional("DIR", "the folder to make; it must not exist or be empty", [&](const std::string& v) { dir = v; });
  set.Value("--name", "NAME", "the game's product name (default: the folder's name)",
            [&](const std::string& v) { name = v; });
  set.Epilog("Exit status: 0 when the folder was written; 1 when DIR is not empty or cannot be\n"
             "written (nothing is written then); 2 for a bad command line.");
  set.Parse(args);

  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec).lexically_normal();
  const fs::path clean = target.has_filename() ? target : target.parent_path();
  if (name.empty()) name = clean.filename().string();
  CheckName(name, set);
  if (fs::exists(clean, ec)) {
    if (!fs::is_directory(clean, ec)) throw Error(dir + " exists and is not a folder; nothing was written");
    if (!fs::is_empty(clean, ec)) throw Error(dir + " is not empty; nothing was written");
  }
  const fs::path parent = clean.parent_path();
  if (!fs::is_directory(parent, ec)) throw Error("the folder " + parent.string() + " does not exist; nothing was written");
  if (::access(parent.c_str(), W_OK | X_OK) != 0) throw Error("can't write in " + parent.string() + "; nothing was written");

  // Built beside the target and renamed into place.
  std::random_device random;
  std::string hidden = ".";
  hidden += clean.filename().string();
  hidden += ".corvid-new-";
  hidden += std::to_string(random());
  const fs::path staging = parent / hidden;
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } cleanup{staging};
  if (!fs::create_directory(staging, ec) || ec)
    throw Error("can't write in " + parent.string() + " (" + ec.message() + "); nothing was written");
  for (const EmbeddedFile* f = kNewGameFiles; f->path; ++f) {
    std::string bytes(reinterpret_cast<const char*>(f->bytes), f->size);
    const std::string path = f->path;
    if (path == "game.json" || path == "README.md") {
      ReplaceAll(bytes, kTemplateIdentifier, IdentifierOf(name));
      ReplaceAll(bytes, kTemplateName, name);
    }
    Write(staging / path, bytes);
  }
  const std::string s = staging.string();
  if (RunTool("bundle", {"--content", s + "/Content", "--map", s + "/bundles.json", "--out", s + "/StreamingAssets"}) != 0 ||
      RunTool("package", {"--streaming", s + "/StreamingAssets", "--out", s + "/package.apk"}) != 0)
    throw Error("the device package could not be made; nothing was written");
  if (fs::exists(clean, ec)) {
    // An empty folder stays (it may be the shell's working folder); its contents move in.
    for (const auto& entry : fs::directory_iterator(staging)) {
      fs::rename(entry.path(), clean / entry.path().filename(), ec);
      if (ec) throw Error("can't move " + entry.path().filename().string() + " into " + dir + ": " + ec.message());
    }
  } else {
    fs::rename(staging, clean, ec);
    if (ec) throw Error("can't create " + dir + ": " + ec.message() + "; nothing was written");
    cleanup.path.clear();
  }
  std::printf("created %s (%s): run it with\n  corvid run --game %s\n", clean.string().c_str(), name.c_str(),
              dir.c_str());
  return 0;
}

const CommandRegistration kNew("new", "write a new game folder that runs at once (corvid new DIR)", New);

}  // namespace

}  // namespace corvid::app
