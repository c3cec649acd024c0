#pragma once
// HotUpdate::ReleaseTrust: the client's side of release metadata (see
// release_metadata.h). With a key in "client.json", every update attempt
// first follows the key statements the server offers past the last one it
// trusts, then fetches its channel's metadata and checks it: signatures by
// enough trusted keys, the form, the channel, a serial no lower than the
// highest trusted, the expiry. Only then is anything else fetched, and each
// fetched file must match its entry (SignedContent).
//
// The trust store keeps the keys in force, the last statement followed and
// the highest serial per channel. It is a file beside the persistent folder
// (which patches write into and which a version check may wipe), never
// inside it, written atomically; nothing an update carries can replace it.
// It starts from the keys of "client.json"; a package whose keys differ
// starts again from its own keys, keeping the serials.
//
// Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "hotupdate/release_metadata.h"
#include "platform/core/routine.h"

namespace corvid::HotUpdate {

class ReleaseTrust {
 public:
  struct Store {
    std::string anchor;  // digest of the keys of client.json it started from
    TrustedKeys keys;
    uint64_t rotation = 0;  // the last key statement followed
    std::map<std::string, uint64_t> serials;
  };
  static constexpr int kMaxRotations = 64;

  // "<persistent folder>.update_trust.json".
  static std::string StorePath();
  // The store in force for the keys of "client.json".
  static Store LoadStore();
  static Status SaveStore(const Store& store);

  // Where this channel's metadata is.
  static std::string MetadataUrl();
  // The path of `url` in the served tree: after client.json's domain_name,
  // or "patch/" + the part after one of the patch base addresses; "" for an
  // address outside both.
  static std::string PathOf(const std::string& url);
  // The metadata's entry for `url`; none when nothing trusted lists it.
  static const ReleaseFile* EntryFor(const std::string& url);

  enum class Outcome { Trusted, Expired, Refused, Unreachable };
  // One check of the server's statements and metadata; callback once.
  static Routine LoadInCo(std::function<void(Outcome)> callback);
  // The same, blocking (the scripts' synchronous configuration calls).
  static Outcome LoadNow();
};

}  // namespace corvid::HotUpdate
