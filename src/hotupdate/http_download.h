#pragma once
// HttpDownLoad: one resumable HTTP download into a local file. The size comes
// from a HEAD request; a partial local file is continued with an open-ended
// byte range; the body is read on a thread-pool thread in 128 KiB blocks
// while the routine polls ten times a second for progress, and finally makes
// exactly one completion call with a code of ErrorCode.
//
// The file only ever grows by the bytes received, written in order and never
// pre-sized, so an interrupted process leaves a partial file whose length is
// what it holds, and the next Start resumes from there.
//
// Main thread: Start, GetLength and the completion. The worker touches only
// the transfer's own state. Destroying the object or stopping the routine
// cancels a transfer under way (its worker then closes the file by itself).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hotupdate/release_metadata.h"
#include "platform/core/routine.h"

namespace corvid {

class HttpDownLoad {
 public:
  struct ErrorCode {
    static constexpr int E_OK = 0;
    static constexpr int E_CLOSE_FAIL = 100;       // closing the response or the file failed
    static constexpr int E_HTTP_CONN_FAIL = 101;   // setting up the transfer failed
    static constexpr int E_HTTP_DISCONNECT = 102;  // fewer bytes than the size reported
    static constexpr int E_HTTP_HEADER_FAIL = 103; // the size request failed
    static constexpr int E_DATA_ERROR = 104;       // more bytes than the size reported
  };
  using OnComplete = std::function<void(bool success, int errorCode)>;
  using OnProgress = std::function<void(float progress)>;

  HttpDownLoad();
  ~HttpDownLoad();
  HttpDownLoad(const HttpDownLoad&) = delete;
  HttpDownLoad& operator=(const HttpDownLoad&) = delete;

  // Downloads `url` into `filePath`, resuming what is there. `onPregress`
  // may be empty. Keep this object alive until the routine has ended.
  Routine Start(std::string url, std::string filePath, OnComplete onComplete, OnProgress onPregress = {});

  // Size from a HEAD request (Content-Length); 0 with m_ErrorCode = 103 on
  // any failure (no answer, an error status, no length). Blocks up to the
  // time-out; Start runs it off the main thread.
  int64_t GetLength(const std::string& url);

  // The worker has stopped reading / bytes in the local file so far.
  bool IsDone() const;
  int64_t CurrLength() const;

  float Progress = 0;
  int m_ErrorCode = 0;
  // Connection time-out and the longest wait for the next bytes, in ms.
  int timeoutMs = 5000;
  // Less than this many bytes a second over `lowSpeedWindowMs` ends the
  // transfer as a broken one (0: no such deadline), so that a server that
  // trickles a byte now and then cannot hold the download for ever.
  long minBytesPerSecond = 0;
  int lowSpeedWindowMs = 10000;
  // The size the file must have, known beforehand (release metadata): no
  // size request is made and no byte past it is read. Set before Start.
  std::optional<int64_t> expectedSize;
  // The digest `digest` is, when `expectedSize` is set.
  HotUpdate::DigestKind digestKind = HotUpdate::DigestKind::Blake2b;
  // After a transfer: the `digestKind` digest of the whole file (what was there before a
  // resumed range included), taken while the bytes arrived; "" when the
  // transfer did not complete.
  std::string digest;

 private:
  struct Transfer;
  struct Local;
  // The steps of Start.
  Routine RequestTotal(std::string url, int64_t* total);
  static int OpenLocal(const std::string& filePath, int64_t total, Local* local);
  bool Launch(const std::shared_ptr<Transfer>& t, const std::string& url, const Local& local);
  Routine AwaitAnswer(std::shared_ptr<Transfer> t, int* code);
  Routine Watch(std::shared_ptr<Transfer> t, int64_t total, OnProgress onPregress);
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace corvid
