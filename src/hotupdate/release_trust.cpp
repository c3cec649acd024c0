/*
 * Decides which keys and which release metadata this client trusts, and keeps that decision on
 * disk between runs. An attempt loads the store into a Session, follows the numbered key
 * statements until the server answers 404 for the next one, then checks the metadata with the keys
 * reached. Accepted statements and serials are saved before the walk goes on, and the accepted
 * metadata lands in HotUpdateConfig's Release, where EntryFor looks up files. LoadInCo and LoadNow
 * share the Session's checks and differ in how they fetch. The walk has to come first, because a
 * statement can replace the keys that must have signed the metadata.
 */
#include "hotupdate/release_trust.h"

#include <ctime>
#include <memory>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/update_fetch.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/data/json_document.h"
#include "platform/core/file_util.h"

namespace corvid::HotUpdate {

namespace {

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }

TrustedKeys ClientKeys() {
  const HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  return {cfg.UpdatePublicKeys, cfg.UpdateKeyThreshold};
}

// The threshold goes in with the keys, in their listed order, so changing either one or reordering
// the keys gives a new anchor and makes LoadStore start again from the package's keys.
std::string AnchorOf(const TrustedKeys& keys) {
  std::string text = std::to_string(keys.threshold);
  for (const auto& k : keys.keys) {
    text += ':';  // not ":" + the key: a false -Wrestrict of GCC 12
    text += UpdateSignature::EncodePublicKey(k);
  }
  return ContentDigest::Of(text);
}

std::string Domain() {
  return HotUpdateConfig::ValueText(HotUpdateConfig::Instance().TryGetClientCfg("domain_name"));
}

// The file name a refusal names, as SignedContent's failures do.
void Refuse(const std::string& name, const std::string& reason) {
  HotUpdateConfig::Instance().LastSignatureFailure = name;
  Log::Error("签名校验失败：" + name + " (" + reason + ")");
}

struct Fetched {
  WebResponse body;
  WebResponse signature;
};

// One attempt's walk: the statements past the trusted one, then the metadata.
class Session {
 public:
  enum class Step { Next, NoMore, Stop };

  Session() : store_(ReleaseTrust::LoadStore()), domain_(Domain()) {}

  // Built from the store's current number, so after statement 2 is accepted the same call asks for
  // statement 3.
  std::string RotationUrl() const { return domain_ + "/" + KeyRotation::FileName(store_.rotation + 1); }
  std::string MetadataUrl() const { return ReleaseTrust::MetadataUrl(); }
  uint64_t MetadataCap() const { return HotUpdateConfig::Instance().UpdateMetadataMaxBytes; }
  // Meaningful only after a step returned Stop or Usable returned false; it starts as Refused so
  // that no path reads as trusted by default.
  ReleaseTrust::Outcome outcome = ReleaseTrust::Outcome::Refused;

  // Checks one key statement and, when it holds, makes its keys the ones in force. The signatures
  // are counted over the raw bytes with the keys of the statement before it, so parsing comes
  // after that and the new keys never vouch for themselves.
  Step TakeRotation(const Fetched& f) {
    const std::string name = KeyRotation::FileName(store_.rotation + 1);
    // Only a 404 for the statement itself ends the walk normally, and its signature's answer is
    // then ignored. Every other failure stops the attempt, so an unreachable server is not taken
    // for the end of the chain.
    if (f.body.error == WebError::None && f.body.status == 404) return Step::NoMore;
    if (!Usable(f, name)) return Step::Stop;
    const int valid = SignatureSet::CountValid(ReleaseMetadata::kRotationContext, f.body.body, f.signature.body,
                                               store_.keys);
    // An envelope of the wrong form counts as -1; it fails here as well and is reported as 0 keys.
    if (valid < store_.keys.threshold) {
      Refuse(name, "signed by " + std::to_string(std::max(valid, 0)) + " trusted key(s), " +
                       std::to_string(store_.keys.threshold) + " needed");
      return Stop(ReleaseTrust::Outcome::Refused);
    }
    auto rotation = KeyRotation::Parse(f.body.body);
    if (!rotation) {
      Refuse(name, rotation.error());
      return Stop(ReleaseTrust::Outcome::Refused);
    }
    // The number inside the signed bytes must match the one asked for. A properly signed statement
    // 2 served under the name of statement 3 is refused here.
    if (rotation->sequence != store_.rotation + 1) {
      Refuse(name, "it says it is statement " + std::to_string(rotation->sequence));
      return Stop(ReleaseTrust::Outcome::Refused);
    }
    store_.keys = rotation->next;
    store_.rotation = rotation->sequence;
    // Saved after each statement, so a later failure in the same attempt does not lose the
    // progress: the next attempt starts from this number and these keys.
    if (const Status saved = ReleaseTrust::SaveStore(store_); !saved) {
      Log::Error("the update's trust store cannot be written: " + saved.error());
      return Stop(ReleaseTrust::Outcome::Refused);
    }
    Hotfix("update keys rotated by " + name + ": " + std::to_string(store_.keys.keys.size()) + " key(s), threshold " +
           std::to_string(store_.keys.threshold));
    return Step::Next;
  }

  // Checks the metadata against the keys the walk ended with and publishes it to the
  // configuration. Release is set on the Trusted path alone; the callers have emptied it
  // beforehand, so any other outcome leaves it empty.
  ReleaseTrust::Outcome TakeMetadata(const Fetched& f) {
    const std::string channel = HotUpdateConfig::Instance().GetChannelNumber();
    const std::string name = ReleaseMetadata::FileName(channel);
    if (!Usable(f, name)) return outcome;
    // A channel with no stored serial counts as 0, which lets its first metadata through with any
    // serial.
    const uint64_t highest = store_.serials.count(channel) ? store_.serials.at(channel) : 0;
    MetadataVerdict verdict = CheckMetadata(f.body.body, f.signature.body, store_.keys, channel, highest,
                                            static_cast<int64_t>(std::time(nullptr)));
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    // Expiry is reported through ReleaseExpiredName and not as a signature failure, so the two can
    // be told apart. The serial is not stored in this case.
    if (verdict.check == MetadataCheck::Expired) {
      Log::Error("更新信息已过期：" + name + " (" + verdict.reason + ")");
      cfg.ReleaseExpiredName = name;
      return ReleaseTrust::Outcome::Expired;
    }
    if (verdict.check != MetadataCheck::Ok) {
      Refuse(name, verdict.reason);
      return ReleaseTrust::Outcome::Refused;
    }
    ReleaseMetadata& m = *verdict.metadata;
    // The serial is written to disk before the metadata is put to use. Once 7 has been trusted, 6
    // is refused even after a restart; if the store cannot be written, the metadata is not used at
    // all.
    store_.serials[channel] = m.serial;
    if (const Status saved = ReleaseTrust::SaveStore(store_); !saved) {
      Log::Error("the update's trust store cannot be written: " + saved.error());
      return ReleaseTrust::Outcome::Refused;
    }
    Hotfix("release metadata ok: " + name + " serial " + std::to_string(m.serial) + ", " +
           std::to_string(m.files.size()) + " files");
    // The move comes last because the log line above still reads the serial and the file count
    // through m.
    cfg.Release = std::move(m);
    return ReleaseTrust::Outcome::Trusted;
  }

 private:
  Step Stop(ReleaseTrust::Outcome o) {
    outcome = o;
    return Step::Stop;
  }
  // Both answers arrived whole; otherwise the reason is logged and `outcome` set.
  bool Usable(const Fetched& f, const std::string& name) {
    for (const WebResponse* r : {&f.body, &f.signature}) {
      if (r->Ok()) continue;
      // Too large, or answered without it (a tree that has no metadata):
      // refused by name. No answer at all is the network's fault.
      const bool bounded = r->error == WebError::TooLarge || (r->error == WebError::None && r->status >= 400 && r->status < 500);
      // A 404 for the signature is a refusal that names the ".sig" file, while a 503 or a timeout
      // leads to Unreachable.
      if (bounded) Refuse(r == &f.body ? name : name + ".sig", UpdateFetch::Describe(*r));
      else Log::Error("release metadata: " + name + " cannot be fetched: " + UpdateFetch::Describe(*r));
      outcome = bounded ? ReleaseTrust::Outcome::Refused : ReleaseTrust::Outcome::Unreachable;
      return false;
    }
    return true;
  }

  ReleaseTrust::Store store_;
  std::string domain_;
};

std::string SignatureUrlOf(const std::string& url) { return url + ".sig"; }

// A file and its signature, asked for together.
struct PendingPair {
  std::shared_ptr<WebRequestOperation> body, signature;
};

// Both requests are started before either is awaited, so their waiting times overlap. The
// signature has its own size cap, independent of the file's.
PendingPair SendPair(const std::string& url, uint64_t cap) {
  return {WebRequest::SendAsync(UpdateFetch::Options(url, cap, 0)),
          WebRequest::SendAsync(UpdateFetch::Options(SignatureUrlOf(url), UpdateFetch::kSignatureCap, 0))};
}

// The caller must keep out alive until this routine ends; LoadInCo does so by awaiting it with a
// local of its own frame.
Routine AwaitPair(PendingPair pending, Fetched* out) {
  co_await pending.body;
  co_await pending.signature;
  out->body = pending.body->Response();
  out->signature = pending.signature->Response();
}

Fetched FetchPairNow(const std::string& url, uint64_t cap) {
  Fetched f;
  f.body = WebRequest::Send(UpdateFetch::Options(url, cap, 0));
  f.signature = WebRequest::Send(UpdateFetch::Options(SignatureUrlOf(url), UpdateFetch::kSignatureCap, 0));
  return f;
}

}  // namespace

// Trailing slashes are removed so that the suffix extends the folder's name: "/data/app/" gives
// "/data/app.update_trust.json", a sibling of the folder and not a file in it.
std::string ReleaseTrust::StorePath() {
  std::string folder = Application::PersistentDataPath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + ".update_trust.json";
}

// Starts from the package's own keys with rotation 0 and replaces them only when the stored set is
// complete and usable. On any early return the statements are followed again from number 1.
ReleaseTrust::Store ReleaseTrust::LoadStore() {
  const TrustedKeys client = ClientKeys();
  Store s;
  s.anchor = AnchorOf(client);
  s.keys = client;
  const std::string text = ClientUtil::ReadFile(StorePath());
  if (text.empty()) return s;  // a client's first check: nothing to parse
  auto doc = JsonDocument::TryParse(text);
  if (!doc || !doc->Root().IsObject()) return s;
  const JsonView root = doc->Root();
  // Read before the anchor is compared, so the serials survive a package with different keys.
  if (const JsonView serials = root.Find("serials"); serials.IsObject()) {
    for (size_t i = 0; i < serials.Size(); ++i)
      if (serials.MemberValue(i).IsUint64())
        s.serials[std::string(serials.MemberName(i))] = serials.MemberValue(i).GetUint64();
  }
  // Keys rotated from other keys than the package's own do not carry over.
  const JsonView anchor = root.Find("anchor");
  if (!anchor.IsString() || anchor.GetString() != s.anchor) return s;
  TrustedKeys keys;
  const JsonView list = root.Find("keys");
  for (size_t i = 0; list.IsArray() && i < list.Size(); ++i)
    if (auto k = list[i].IsString() ? UpdateSignature::ParsePublicKey(list[i].GetString()) : std::nullopt)
      keys.keys.push_back(*k);
  const JsonView threshold = root.Find("threshold");
  const JsonView rotation = root.Find("rotation");
  // A stored key that does not parse was skipped above, so the threshold is tested against those
  // left: three stored keys with one unreadable and a threshold of 3 could never be met, and the
  // package's keys are used.
  if (keys.keys.empty() || !threshold.IsInt() || threshold.GetInt() < 1 ||
      threshold.GetInt() > static_cast<int>(keys.keys.size()) || !rotation.IsUint64())
    return s;
  keys.threshold = threshold.GetInt();
  s.keys = std::move(keys);
  s.rotation = rotation.GetUint64();
  return s;
}

// Replaces the whole file, other channels' serials included, so a store to be saved should begin
// as LoadStore's result or those serials are lost.
Status ReleaseTrust::SaveStore(const Store& store) {
  JsonWriter w({.indent = 1});
  w.StartObject();
  // Stays the digest of the package's keys even after a rotation, since LoadStore compares it with
  // those and not with the keys in force.
  w.Key("anchor").String(store.anchor);
  w.Key("keys").StartArray();
  for (const auto& k : store.keys.keys) w.String(UpdateSignature::EncodePublicKey(k));
  w.EndArray();
  w.Key("threshold").Int(store.keys.threshold);
  w.Key("rotation").Uint(store.rotation);
  w.Key("serials").StartObject();
  for (const auto& [channel, serial] : store.serials) w.Key(channel).Uint(serial);
  w.EndObject();
  w.EndObject();
  return WriteFileAtomic(StorePath(), w.Take() + "\n");
}

std::string ReleaseTrust::MetadataUrl() {
  return Domain() + "/" + ReleaseMetadata::FileName(HotUpdateConfig::Instance().GetChannelNumber());
}

std::string ReleaseTrust::PathOf(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  // The character after the base must be a slash, so a base ending in "tree" matches "tree/a.zip"
  // but not "tree2/a.zip". The base alone, with or without a final slash, gives an empty path.
  const auto after = [&](const std::string& base) -> std::string {
    if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
      return {};
    return path.substr(base.size() + 1);
  };
  // The domain is tried first, so an address under both the domain and a patch base gets its path
  // relative to the domain.
  if (std::string rel = after(Domain()); !rel.empty()) return rel;
  for (const auto& base : HotUpdateConfig::Instance().DownloadPatchUrlList)
    if (std::string rel = after(base); !rel.empty()) return "patch/" + rel;
  return {};
}

// The pointer leads into the configuration's Release and dangles once that is reset or replaced;
// copy the entry to keep it across a wait.
const ReleaseFile* ReleaseTrust::EntryFor(const std::string& url) {
  const auto& release = HotUpdateConfig::Instance().Release;
  if (!release) return nullptr;
  const std::string path = PathOf(url);
  return path.empty() ? nullptr : release->Find(path);
}

Routine ReleaseTrust::LoadInCo(std::function<void(Outcome)> callback) {
  // Emptied before the first request, so while the check runs no file can be matched against the
  // previous attempt's metadata.
  HotUpdateConfig::Instance().Release.reset();
  Session session;
  // The metadata is asked for beside the first key statement, not after it:
  // on a phone's network a round trip costs tens of milliseconds, and a
  // statement changes which keys check the metadata, not which bytes it is.
  PendingPair metadata = SendPair(session.MetadataUrl(), session.MetadataCap());
  // Bounds the number of statements one attempt follows. After the last turn the metadata is
  // checked with the keys reached so far, and the next attempt continues from the saved number.
  for (int i = 0; i < kMaxRotations; ++i) {
    Fetched f;
    PendingPair rotation = SendPair(session.RotationUrl(), UpdateFetch::kTextCap);
    co_await AwaitPair(std::move(rotation), &f);
    const Session::Step step = session.TakeRotation(f);
    if (step == Session::Step::NoMore) break;
    if (step == Session::Step::Stop) {
      // The metadata requested earlier is left unread here, because the keys to check it with are
      // not settled.
      if (callback) callback(session.outcome);
      co_return;
    }
  }
  Fetched f;
  co_await AwaitPair(std::move(metadata), &f);
  const Outcome outcome = session.TakeMetadata(f);
  if (callback) callback(outcome);
}

// Follows the same order as LoadInCo, but each request blocks until answered, and the metadata is
// requested only after the walk has ended.
ReleaseTrust::Outcome ReleaseTrust::LoadNow() {
  HotUpdateConfig::Instance().Release.reset();
  Session session;
  for (int i = 0; i < kMaxRotations; ++i) {
    const Session::Step step = session.TakeRotation(FetchPairNow(session.RotationUrl(), UpdateFetch::kTextCap));
    if (step == Session::Step::NoMore) break;
    if (step == Session::Step::Stop) return session.outcome;
  }
  return session.TakeMetadata(FetchPairNow(session.MetadataUrl(), session.MetadataCap()));
}

}  // namespace corvid::HotUpdate
