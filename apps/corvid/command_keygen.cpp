// `corvid keygen --out NAME`: a signing key pair for published updates.
// NAME.key holds the secret key (mode 0600, never overwritten); NAME.pub the
// public key, whose text goes into "client.json" as `update_public_key`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "hotupdate/update_signature.h"

namespace corvid::app {

namespace {

using HotUpdate::UpdateSignature;


// Creates `path` with `mode`; an existing file is an error, not replaced.
bool WriteNew(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    std::fprintf(stderr, "corvid keygen: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // The mode given to open is narrowed by the umask; the secret must end 0600 exactly.
  bool ok = ::fchmod(fd, mode) == 0;
  const char* p = text.data();
  size_t left = text.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "corvid keygen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    ::unlink(path.c_str());
  }
  return ok;
}

int Keygen(const std::vector<std::string>& args) {
  std::string out;
  OptionSet set("corvid keygen --out NAME",
                "Writes a key pair for signed updates: NAME.key, the secret key, readable by its owner\n"
                "only (keep it off the content server), and NAME.pub, whose text goes into the\n"
                "client's \"update_public_key\". Existing files are not replaced; missing folders are made.");
  set.Value("--out", "NAME", "the files' path without their endings", [&](const std::string& v) { out = v; });
  set.Parse(args);
  if (out.empty()) set.Fail("--out NAME is required");
  const std::string key_path = out + ".key";
  const std::string pub_path = out + ".pub";
  // As publish does with its tree: the folder is made when missing.
  if (const std::filesystem::path folder = std::filesystem::path(out).parent_path(); !folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "corvid keygen: cannot create the folder %s: %s\n", folder.c_str(), ec.message().c_str());
      return 1;
    }
  }
  if (::access(pub_path.c_str(), F_OK) == 0) {
    std::fprintf(stderr, "corvid keygen: %s exists; it is not replaced\n", pub_path.c_str());
    return 1;
  }
  const UpdateSignature::KeyPair pair = UpdateSignature::GenerateKeyPair();
  if (!WriteNew(key_path, UpdateSignature::EncodeSecretKey(pair.secretKey) + "\n", 0600)) return 1;
  const std::string pub = UpdateSignature::EncodePublicKey(pair.publicKey);
  if (!WriteNew(pub_path, pub + "\n", 0644)) {
    ::unlink(key_path.c_str());
    return 1;
  }
  std::printf("secret key: %s (keep it off the content server)\npublic key: %s\n  \"update_public_key\": \"%s\"\n",
              key_path.c_str(), pub_path.c_str(), pub.c_str());
  return 0;
}

const CommandRegistration kKeygen("keygen", "make a key pair for signed updates (corvid keygen --out NAME)", Keygen);

}  // namespace

}  // namespace corvid::app
