#pragma once
// HotUpdate::UpdateFetch: every text the update fetches (configuration,
// version list, checksums, metadata, signatures, hotfix scripts, the
// announcement, sizes) goes through here, bounded in size and in progress:
// a body past its bound ends the request at once, not read to its end, and
// a server that sends less than the client's minimum rate over its deadline
// window (nothing at all included) ends it as a network error. Routines wait
// for the answer on the engine's frames; the blocking forms are for the
// scripts' synchronous calls only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/routine.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

class UpdateFetch {
 public:
  static constexpr uint64_t kTextCap = 1u << 20;       // configuration, lists, scripts
  static constexpr uint64_t kSignatureCap = 4u << 10;  // ".sig" files

  // A GET (or HEAD) of `url` within `maxBytes` and the deadlines of
  // client.json (update_progress_deadline_seconds, update_min_bytes_per_second),
  // with the whole-transfer time-out `timeoutSeconds` where the flow has one.
  static WebRequestOptions Options(const std::string& url, uint64_t maxBytes, double timeoutSeconds,
                                   WebMethod method = WebMethod::Get);

  // The bound of a fetch of `url`: with update keys, the size the trusted
  // metadata lists for it, and none (the refusal logged, nothing to be
  // fetched) when it lists no such file; without keys, `cap`.
  static std::optional<uint64_t> BoundFor(const std::string& url, uint64_t cap);

  // callback(response) once, on the main thread.
  static Routine Send(WebRequestOptions options, std::function<void(const WebResponse&)> callback);
  static WebResponse SendNow(const WebRequestOptions& options);

  // A body that passed its bound: logged, and with update keys recorded as a
  // refusal of the file (longer than the metadata lists). False otherwise.
  static bool TooLarge(const std::string& url, const WebResponse& response);

  // A text for the log: "HTTP 404", "the body is larger than ...", libcurl's reason.
  static std::string Describe(const WebResponse& response);
};

}  // namespace corvid::HotUpdate
