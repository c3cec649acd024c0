// Content servers over HTTPS: Debian's nginx with certificates that the test
// makes with the openssl tool. The client trusts the authority that
// "client.json" names in "ca_file" (a file of the package), for the remote
// configuration and for downloads alike; a server whose certificate it cannot
// trust, or that is made out to another name, is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot/custom_log.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/http_download.h"
#include "platform/core/process_state.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/io/web_request.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateConfig;

// A certificate authority the client is given, one it is not, and server
// certificates made out to 127.0.0.1 or to another name.
class Certificates {
 public:
  // The authorities come first because each server certificate is signed with the key of one.
  // "misnamed" is signed by the authority the client trusts, so only its name can be the reason
  // for a refusal.
  Certificates() {
    Authority("ca");
    Authority("stranger-ca");
    Server("good", "ca", "IP:127.0.0.1,DNS:localhost");
    Server("stranger", "stranger-ca", "IP:127.0.0.1,DNS:localhost");
    Server("misnamed", "ca", "DNS:content.example");
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The certificate is presented by nginx together with its private key; both files carry the
  // server's name given to Server.
  test::NginxTls Tls(const std::string& server) const { return {File(server + ".pem"), File(server + ".key")}; }
  bool ok = true;

 private:
  // Commands build on files made by earlier ones, so after the first failure the rest are skipped
  // and the log ends with the cause. The flag never returns to true, and SetUp checks it before a
  // test runs.
  void Run(const std::string& command) {
    if (!ok) return;
    const std::string log = dir_.File("openssl.log");
    ok = std::system((command + " >>" + log + " 2>&1").c_str()) == 0;
    EXPECT_TRUE(ok) << command << "\n" << test::ReadText(log);
  }
  // Makes a self-signed certificate that is marked as an authority and may sign others. The key is
  // left without a passphrase (-nodes), as nobody is there to type one.
  void Authority(const std::string& name) {
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
        "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        File(name + ".key") + " -out " + File(name + ".pem"));
  }
  // Works in two steps: a key with a signing request, then the certificate that the authority
  // issues from it. The names go in through the extension file that the second step reads.
  void Server(const std::string& name, const std::string& ca, const std::string& names) {
    // A client checks the host against subjectAltName. The URLs use an address, so a matching
    // certificate needs the IP entry, and a DNS entry alone does not cover it.
    test::WriteFile(File(name + ".ext"), "subjectAltName=" + names + "\nextendedKeyUsage=serverAuth\n");
    Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name + "' -keyout " +
        File(name + ".key") + " -out " + File(name + ".csr"));
    Run("openssl x509 -req -days 2 -set_serial 1 -in " + File(name + ".csr") + " -CA " + File(ca + ".pem") +
        " -CAkey " + File(ca + ".key") + " -extfile " + File(name + ".ext") + " -out " + File(name + ".pem"));
  }
  test::TempDir dir_;
};

// Done is kept apart from ok, so that a download that hung is not taken for one that was refused.
struct Download {
  bool done = false, ok = false;
  int code = -1;
};

// Steps the engine until the routine ends or 15 seconds pass. It hands over only a URL and a path,
// so whatever trust applies must already have been set up by the configuration.
Download Fetch(const std::string& url, const std::string& path) {
  Download out;
  EngineLoop engine;
  HttpDownLoad download;
  download.timeoutMs = 5000;
  RoutineHandle h = engine.Routines().Start(download.Start(
                                                url, path,
                                                [&](bool ok, int code) {
                                                  out.ok = ok;
                                                  out.code = code;
                                                },
                                                [](float) {}),
                                            nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The short sleep gives the transfer real time between the steps; without it the loop would only
  // spin.
  while (!h.Done() && std::chrono::steady_clock::now() < deadline) {
    engine.Step(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  out.done = h.Done();
  return out;
}

// The certificates are a member and so are made anew for each test before SetUp runs, which is why
// two days of validity are enough.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certs_.ok);
    ResetProcessState();
    CustomLog::InitFromText(R"({"content": ["Hotfix"]})");
    Application::SetPersistentDataPath(dir_.File("persistent"));
    std::filesystem::create_directories(dir_.File("persistent"));
  }
  void TearDown() override { ResetProcessState(); }
  // A package whose "client.json" points at `nginx` and, with `ca_file`, names
  // the test's authority shipped in the package.
  void Install(const test::NginxServer& nginx, bool ca_file) {
    // Some tests install several times into the same folder, so it is emptied to keep one case
    // from seeing the files of another.
    const std::string folder = dir_.File("streaming");
    std::filesystem::remove_all(folder);
    // The authority's file is shipped even when client.json does not name it, so the case without
    // ca_file shows that the setting counts and not the mere presence of the file.
    test::WriteFile(folder + "/certs/content-ca.pem", test::ReadText(certs_.File("ca.pem")));
    // The last piece closes the JSON object either way, with the ca_file member or with the brace
    // alone.
    test::WriteFile(folder + "/client.json", R"({"domain_name": ")" + nginx.Url("cdn") +
                                                 R"(", "client_label": "cn", "default_channel_no": 1001)" +
                                                 (ca_file ? R"(, "ca_file": "certs/content-ca.pem"})" : "}"));
    test::WriteFile(folder + "/version.txt", "1.0.0\n");
    // The package is opened only after all its files are written.
    PackageFile::SetInstalled(PackageFile::OpenFolder(folder));
  }
  // The file name and its top key match default_channel_no 1001 and client_label "cn" from
  // Install, so a change there needs one here. The patch directory "y" is what the test expects in
  // MAIN_CDN.
  static void Serve(const test::NginxServer& nginx) {
    test::WriteFile(nginx.Root() + "/cdn/1001_config.dis",
                    R"({"cn": {"download_version_url": "x", "download_patch_dir": "y"}})");
    test::WriteFile(nginx.Root() + "/cdn/patch.zip", std::string(3000, 'p'));
  }

  Certificates certs_;
  test::TempDir dir_;
};

TEST_F(Https, TheAuthorityNamedInClientJsonIsTrustedForConfigurationAndDownloads) {
  test::NginxServer nginx(certs_.Tls("good"));
  ASSERT_TRUE(nginx.Running()) << nginx.ErrorLog();
  Serve(nginx);
  Install(nginx, true);
  // The capture must exist before the first Instance call, because the configuration logs the
  // ca_file while it loads.
  LogCapture log;
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  ASSERT_TRUE(cfg.IsInit);
  EXPECT_TRUE(log.Contains("ca_file: certs/content-ca.pem"));
  EXPECT_TRUE(cfg.InitRemoteCfg()) << nginx.ErrorLog();
  EXPECT_EQ(cfg.MAIN_CDN, "y");
  // Nothing about trust is passed here, so success shows that loading the configuration also set
  // the authority for downloads.
  const Download d = Fetch(nginx.Url("cdn/patch.zip"), dir_.File("patch.zip"));
  ASSERT_TRUE(d.done);
  EXPECT_TRUE(d.ok) << d.code;
  EXPECT_EQ(test::ReadText(dir_.File("patch.zip")), std::string(3000, 'p'));
}

// Each server below must be refused: by the configuration fetch, by a plain
// request (with libcurl's reason) and by the downloader, which writes nothing.
TEST_F(Https, AServerTheClientCannotTrustIsRefused) {
  // Each case spoils one thing: the signer, the name, or the setting in client.json. The third
  // uses the very certificate that the test above accepts.
  const struct {
    const char* what;
    const char* server;
    bool ca_file;
    const char* reason;  // in libcurl's message
  } cases[] = {
      {"an authority the client was not given", "stranger", true, "certificate"},
      {"a certificate made out to another name", "misnamed", true, "127.0.0.1"},
      {"no ca_file: the system's store knows no test authority", "good", false, "certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the next Instance call would return the configuration loaded for the previous
    // case.
    HotUpdateConfig::ResetInstance();
    test::NginxServer nginx(certs_.Tls(c.server));
    ASSERT_TRUE(nginx.Running()) << nginx.ErrorLog();
    Serve(nginx);
    Install(nginx, c.ca_file);
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    // Loading the local settings succeeds in all three cases; the refusal comes only when the
    // server is contacted.
    ASSERT_TRUE(cfg.IsInit);
    EXPECT_FALSE(cfg.InitRemoteCfg());
    const WebResponse r = WebRequest::Get(nginx.Url("cdn/1001_config.dis"), 5);
    EXPECT_NE(r.error, WebError::None);
    // Status 0 means that no HTTP response was received: the connection failed at the TLS stage,
    // before any content could be used.
    EXPECT_EQ(r.status, 0);
    // For the misnamed certificate the message is expected to contain the address the client asked
    // for.
    EXPECT_NE(r.error_text.find(c.reason), std::string::npos) << r.error_text;
    // Each case has its own target, so a file found there can only come from that case.
    const std::string saved = dir_.File(std::string("refused-") + c.server + ".zip");
    const Download d = Fetch(nginx.Url("cdn/patch.zip"), saved);
    ASSERT_TRUE(d.done);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(std::filesystem::exists(saved));
  }
}

// A setting that names no certificate stops the start, naming it: silently
// falling back to another trust would hide the package's fault.
TEST_F(Https, ACaFileThatIsMissingOrNoCertificateIsAStartupError) {
  // This server only lends its URL to client.json; the test makes no request to it.
  test::NginxServer nginx(certs_.Tls("good"));
  // The first file does not exist in the package. The second does exist but is JSON, so it gets
  // past the lookup and fails as a certificate.
  for (const auto& [file, expected] : {std::pair<std::string, std::string>{"certs/none.pem", "is not a file of the package"},
                                       {"client.json", "holds no PEM certificate"}}) {
    SCOPED_TRACE(file);
    HotUpdateConfig::ResetInstance();
    Install(nginx, true);
    const std::string client = dir_.File("streaming/client.json");
    std::string text = test::ReadText(client);
    // Install has just written client.json afresh, so the original name is there to be found, and
    // only the value of ca_file changes.
    text.replace(text.find("certs/content-ca.pem"), std::string("certs/content-ca.pem").size(), file);
    test::WriteFile(client, text);
    LogCapture log;
    // Called for its effect alone: the first access loads the package and logs the error checked
    // below.
    HotUpdateConfig::Instance();
    EXPECT_TRUE(log.Contains("初始化热更配置异常：client.json: ca_file " + file + " " + expected));
  }
}

}  // namespace
}  // namespace corvid
