#pragma once
// Where boot's configuration files come from: built-in text assets of the
// game folder's Resources, and files of the streaming-assets folder (a plain
// folder on desktop platforms, entries "assets/" + P of the installed package
// on Android and iOS). Main thread.
#include <optional>
#include <string>

namespace corvid {

// The text of the built-in text asset `name` (without a byte-order mark), or
// none when it does not exist.
std::optional<std::string> LoadBuiltinText(const std::string& name);
// The name of the file behind that asset, for error messages ("game_settings" when unknown).
std::string BuiltinSourceName(const std::string& name);
// The text of a built-in text asset that start-up cannot do without; throws
// StartupError saying whether it is missing or could not be read.
std::string RequireBuiltinText(const std::string& name);

// The text of the streaming-assets file `relative` ("modules_conf.json",
// "version.txt"; without a byte-order mark), or none when missing. Desktop:
// read from the folder; devices: from the package.
std::optional<std::string> ReadStreamingAsset(const std::string& relative);
// How that file is named in error messages (its path, or package!assets/P).
std::string StreamingAssetSourceName(const std::string& relative);
// The text of a streaming-assets file that start-up cannot do without; throws
// StartupError naming it, saying whether it is missing or could not be read.
std::string RequireStreamingAsset(const std::string& relative);

}  // namespace corvid
