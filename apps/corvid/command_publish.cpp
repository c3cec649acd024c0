// `corvid publish --releases DIR --url BASE --out SERVER [...]`: the content
// server's tree from a folder of releases (see hotupdate/content_publisher.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "devtools/content_publisher.h"
#include "options.h"

namespace corvid::app {
namespace {

int RunPublish(const std::vector<std::string>& args) {
  HotUpdate::PublishOptions o;
  bool quiet = false;
  OptionSet set("corvid publish --releases DIR --url BASE --out SERVER [options]",
                "Writes what a content server serves, for the releases in DIR (one folder per version, each\n"
                "as `corvid bundle --out` writes it): the version list, a patch archive with its MD5 file for\n"
                "every two consecutive versions, the hotfix scripts and \"{channel}_config.dis\".");
  set.Value("--releases", "DIR", "the releases, DIR/1.0.1/, DIR/1.0.2/, ...", [&](const std::string& v) { o.releases = v; })
      .Value("--url", "BASE", "the address at which SERVER will be served", [&](const std::string& v) { o.url = v; })
      .Value("--out", "SERVER", "the folder to write (created if missing)", [&](const std::string& v) { o.out = v; })
      .Value("--channel", "N", "the channel number of client.json's default_channel_no (default 1)",
             [&](const std::string& v) {
               // client.json's channel is a number; its file name is that number's digits.
               o.channel = std::to_string(OptionSet::ParseInteger("--channel", v, 0, INT32_MAX));
             })
      .Value("--label", "L", "also write the startup configuration under the client label L",
             [&](const std::string& v) { o.label = v; })
      .Value("--startup", "FILE", "a JSON object of further startup keys (force_download_version, thresholds, ...)",
             [&](const std::string& v) { o.startup = v; })
      .Repeated("--hotfix", "VERSION=DIR", "serve the .lua scripts of DIR as the script hotfix of VERSION",
                [&](const std::string& v) { o.hotfix.push_back(v); })
      .Repeated("--sign", "SECRET",
                "sign with the key file of `corvid keygen`: the release metadata \"{channel}_release.json\" (by\n"
                "every key given) and, with the first key, <file>.sig beside every served file",
                [&](const std::string& v) { o.sign.push_back(v); })
      .Value("--expires", "DURATION", "how long the signed metadata is valid: 7d (default), 12h, 30m, 45s",
             [&](const std::string& v) { o.expires = v; })
      .Flag("--refresh", "only sign the metadata of SERVER again, with a new serial and expiry (needs --out, --sign)",
            [&] { o.refresh = true; })
      .Repeated("--rotate-from", "OLD", "publish a statement signed by the key OLD that the --sign keys replace it",
                [&](const std::string& v) { o.rotate_from.push_back(v); })
      .Flag("--quiet", "print only the summary line, not every file written",
            [&] { quiet = true; })
      .Epilog("Nothing is written when an input is refused; the error names the file at fault.\n"
              "Publishing again with one more release adds one patch and leaves the others byte for byte.\n");
  set.Parse(args);
  if (o.refresh) {
    if (o.out.empty() || o.sign.empty()) set.Fail("--refresh needs --out and --sign");
    if (!o.releases.empty() || !o.url.empty() || !o.hotfix.empty() || !o.startup.empty())
      set.Fail("--refresh rebuilds nothing: leave out --releases, --url, --startup and --hotfix");
  } else if (o.releases.empty() || o.url.empty() || o.out.empty()) {
    set.Fail("--releases, --url and --out are required");
  }

  HotUpdate::PublishResult result;
  try {
    result = HotUpdate::ContentPublisher::Publish(o);
  } catch (const HotUpdate::PublishError& e) {
    std::fprintf(stderr, "corvid publish: %s (nothing was published)\n", e.what());
    return 1;
  }
  for (const auto& w : result.warnings) std::fprintf(stderr, "corvid publish: warning: %s\n", w.c_str());
  std::string versions;
  for (const auto& v : result.versions) versions += (versions.empty() ? "" : ", ") + v;
  std::printf("%s: %zu versions (%s)\n", o.out.c_str(), result.versions.size(), versions.c_str());
  if (result.serial > 0)
    std::printf("release metadata: serial %llu, expires at %lld (Unix time)\n",
                static_cast<unsigned long long>(result.serial), static_cast<long long>(result.expires));
  for (const auto& f : result.files) {
    if (quiet) break;
    std::printf("  %-9s %-48s %12lld bytes%s%s%s\n", f.unchanged ? "unchanged" : "wrote", f.path.c_str(),
                static_cast<long long>(f.size), f.detail.empty() ? "" : "  (", f.detail.c_str(),
                f.detail.empty() ? "" : ")");
  }
  return 0;
}

const CommandRegistration kPublish("publish", "the content server's tree from a folder of releases (corvid publish --releases DIR --url BASE --out SERVER)",
                                   RunPublish);

}  // namespace
}  // namespace corvid::app
