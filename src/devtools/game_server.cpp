/*
 * Runs a TCP server on one thread with one io_context, where each accepted socket becomes a
 * session that reads chunks, decodes frames and queues the answers. A chunk goes through the
 * decoder, which calls back per frame; the answers gather in one buffer and are flushed once per
 * chunk, and only then is the next read started. Sessions stay alive through the set in the server
 * and through the handlers that hold them. The public calls only start the thread, post work to it
 * or read atomics.
 */
#include "devtools/game_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "network/frame_decoder.h"
#include "network/net_buffer.h"
#include "network/socket_client.h"
#include "network/socket_service.h"
#include "platform/core/log.h"

namespace corvid {

using asio::ip::tcp;

namespace {

constexpr size_t kReadSize = 64 * 1024;

std::string EndpointText(const tcp::endpoint& e) {
  return e.address().to_string() + ":" + std::to_string(e.port());
}

}  // namespace

struct GameServer::Impl {
  class Session;

  explicit Impl(GameServerOptions o) : options(std::move(o)), acceptor(io), accept_timer(io) {}

  void Accept();
  void AcceptFailed(const std::error_code& ec);
  void Forget(const std::shared_ptr<Session>& session) { sessions.erase(session); }

  GameServerOptions options;
  // Declared before the acceptor, the sessions and the timer, so it is destroyed after them: they
  // all refer to it.
  asio::io_context io{1};
  tcp::acceptor acceptor;
  std::thread thread;
  std::set<std::shared_ptr<Session>> sessions;  // the server thread only
  // Out of descriptors, accept fails at once for as long as the backlog
  // holds a connection: wait before trying again, and log once a second.
  asio::steady_timer accept_timer;
  std::chrono::milliseconds accept_backoff{0};
  std::chrono::steady_clock::time_point accept_logged{};
  uint64_t accept_failures_unlogged = 0;
  // These counters are atomic because the public getters read them from other threads while the
  // server thread writes.
  std::atomic<uint16_t> port{0};
  std::atomic<uint64_t> connections{0};
  std::atomic<uint64_t> frames{0};
  uint64_t next_id = 1;
};

// One client. Everything runs on the server thread, so nothing is locked.
class GameServer::Impl::Session final : public std::enable_shared_from_this<Session>,
                                        private FrameDecoder::Sink {
 public:
  Session(Impl& server, tcp::socket socket, uint64_t id)
      : server_(server), socket_(std::move(socket)), id_(id), decoder_(kReadSize), stall_timer_(server.io) {}

  // The session must already be owned by a shared_ptr, because Read calls shared_from_this; that
  // is why this work is not in the constructor.
  void Start() {
    std::error_code ec;
    const auto remote = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("?") : EndpointText(remote);
    socket_.set_option(tcp::no_delay(true), ec);
    Log::Info("gameserver: connection " + std::to_string(id_) + " from " + peer_);
    socket_.non_blocking(true, ec);  // for the direct writes of Flush
    if (server_.options.pong_on_connect) {
      Write(SocketClient::PONG_BYTE.data(), SocketClient::PONG_BYTE.size());
      Flush();
    }
    Read();
  }

  // Runs at most once per session: `closed_` is set first, so handlers that the close cancels, or
  // that were already queued, return without touching the socket. The caller's handler or copy of
  // the pointer still holds the session after Forget drops it from the set.
  void Shutdown(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    stall_timer_.cancel();
    std::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    Log::Info("gameserver: connection " + std::to_string(id_) + " closed (" + why + ", " +
              std::to_string(frames_) + " frames)");
    server_.Forget(shared_from_this());
  }

 private:
  // One read is outstanding at a time, since `buffer_` is reused by each. The handler's `self`
  // keeps the session, and so the buffer, alive until it runs.
  void Read() {
    socket_.async_read_some(asio::buffer(buffer_, kReadSize),
                            [self = shared_from_this()](std::error_code ec, size_t n) {
                              self->OnRead(ec, n);
                            });
  }

  void OnRead(std::error_code ec, size_t n) {
    if (closed_) return;
    if (ec) {
      Shutdown(ec == asio::error::eof ? "peer closed" : ec.message());
      return;
    }
    // Feed calls OnFrame for the frames in the chunk, which fill `outgoing_`. The flush comes
    // before the status checks so that answers to good frames ahead of a bad one are still offered
    // to the socket.
    const FrameDecoder::Status status = decoder_.Feed(buffer_, n, *this);
    Flush();
    // Flush closes the session itself when the write fails.
    if (closed_) return;
    if (status == FrameDecoder::Status::Oversized) {
      Shutdown("frame length " + std::to_string(decoder_.header().Length) + " above the limit");
      return;
    }
    if (status != FrameDecoder::Status::Ok || invalid_header_) {
      Shutdown("invalid frame header");
      return;
    }
    // With nothing being written the close can happen now; otherwise OnWrite does it once the last
    // bytes are out.
    if (closing_) {
      if (!writing_) Shutdown("closed after " + std::to_string(frames_) + " frames");
      return;  // reads no more; the pending writes go out first
    }
    // The check comes after a whole chunk, so the unsent bytes can pass the limit by what one
    // chunk's answers add.
    if (Unsent() > server_.options.max_unsent) {
      Pause();
      return;
    }
    Read();
  }

  size_t Unsent() const { return outgoing_.size() + inflight_.size(); }

  // The client does not read what it asked for: read nothing more from it
  // (its answers would only pile up here) until the answers drain.
  void Pause() {
    paused_ = true;
    // The deadline is set once per pause: a client that drains slowly does not extend it, and must
    // get down to half the limit within the timeout.
    stall_timer_.expires_after(std::chrono::milliseconds(server_.options.stall_timeout_ms));
    stall_timer_.async_wait([self = shared_from_this()](std::error_code ec) {
      // A cancelled wait arrives with an error, but one that had already expired may be queued
      // when the session resumes, hence the check of `paused_` as well.
      if (ec || !self->paused_ || self->closed_) return;
      self->Shutdown(std::to_string(self->Unsent()) + " bytes unsent for " +
                     std::to_string(self->server_.options.stall_timeout_ms) + " ms: the client does not read");
    });
  }

  // Resuming at half the limit, not just below it, avoids switching between pause and read on
  // every write. With 1048576 bytes as the limit, reading starts again at 524288 or fewer.
  void ResumeIfDrained() {
    if (!paused_ || closed_ || Unsent() > server_.options.max_unsent / 2) return;
    paused_ = false;
    stall_timer_.cancel();
    Read();
  }

  void OnFrame(SocketEvent event, std::span<const uint8_t> payload) override {
    // Frames left in the chunk after the closing one are neither counted nor answered: with
    // `close_after` 3 and five frames in a chunk, the last two are ignored.
    if (closing_ || invalid_header_) return;
    ++frames_;
    server_.frames.fetch_add(1, std::memory_order_relaxed);
    if (event == SocketEvent::Ping) {
      Write(SocketClient::PONG_BYTE.data(), SocketClient::PONG_BYTE.size());
    } else if (event == SocketEvent::Message && server_.options.echo) {
      // The whole frame in one piece, so that it goes out in one write.
      const size_t at = outgoing_.size();
      outgoing_.resize(at + NetBuffer::MessageHead::HeadSize);
      NetBuffer::EncodeHeader(outgoing_.data() + at, static_cast<uint32_t>(payload.size()));
      Write(payload.data(), payload.size());
    }
    if (server_.options.close_after != 0 && frames_ >= server_.options.close_after) closing_ = true;
  }

  void OnInvalidHeader() override { invalid_header_ = true; }

  void Write(const uint8_t* bytes, size_t n) { outgoing_.insert(outgoing_.end(), bytes, bytes + n); }

  // Called once per chunk read: what the chunk's frames produced goes out
  // now, directly when the socket takes it all, else by an asynchronous write.
  void Flush() {
    // While an asynchronous write runs, new answers just wait in `outgoing_`; a direct write now
    // would put them in the middle of the pending bytes.
    if (writing_ || outgoing_.empty() || closed_) return;
    std::error_code ec;
    const size_t n = socket_.write_some(asio::buffer(outgoing_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      Shutdown("write failed: " + ec.message());
      return;
    }
    // Only what the socket took is removed. If it takes 3000 of 5000 bytes, the other 2000 go to
    // StartWrite; when it would block, nothing is removed and all 5000 do.
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(ec ? 0 : n));
    StartWrite();
  }

  void StartWrite() {
    if (outgoing_.empty() || closed_) return;
    // `inflight_` must not change until OnWrite, as the socket reads from it, so later answers
    // collect in the other buffer. It is empty here, and the swap lets the two buffers trade their
    // storage.
    inflight_.swap(outgoing_);
    outgoing_.clear();
    writing_ = true;
    asio::async_write(socket_, asio::buffer(inflight_),
                      [self = shared_from_this()](std::error_code ec, size_t) { self->OnWrite(ec); });
  }

  // Sends what gathered during the last write, and closes only when nothing is left to send.
  void OnWrite(std::error_code ec) {
    writing_ = false;
    inflight_.clear();
    if (closed_) return;
    if (ec) {
      Shutdown("write failed: " + ec.message());
      return;
    }
    if (!outgoing_.empty()) {
      StartWrite();
    } else if (closing_) {
      Shutdown("closed after " + std::to_string(frames_) + " frames");
      return;
    }
    ResumeIfDrained();
  }

  Impl& server_;
  tcp::socket socket_;
  const uint64_t id_;
  std::string peer_;
  FrameDecoder decoder_;
  uint8_t buffer_[kReadSize];
  Bytes outgoing_, inflight_;
  uint64_t frames_ = 0;
  asio::steady_timer stall_timer_;
  bool paused_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool invalid_header_ = false;
};

void GameServer::Impl::AcceptFailed(const std::error_code& ec) {
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  // The first failure is logged at once, as `accept_logged` still has its default value. Those
  // within the next second are counted and reported by the first line logged after it.
  if (accept_logged == Clock::time_point{} || now - accept_logged >= std::chrono::seconds(1)) {
    Log::Error("gameserver: accept failed: " + ec.message() +
               (accept_failures_unlogged ? " (" + std::to_string(accept_failures_unlogged) + " more since the last line)"
                                         : std::string()));
    accept_logged = now;
    accept_failures_unlogged = 0;
  } else {
    ++accept_failures_unlogged;
  }
  // The wait doubles from 10 ms with each failure in a row: 10, 20, 40 and so on to 640, then 1000
  // ms, where it stays. An accepted connection sets it back to zero.
  accept_backoff = std::min<std::chrono::milliseconds>(
      std::chrono::seconds(1), accept_backoff.count() ? accept_backoff * 2 : std::chrono::milliseconds(10));
  accept_timer.expires_after(accept_backoff);
  accept_timer.async_wait([this](std::error_code wait) {
    if (!wait) Accept();
  });
}

void GameServer::Impl::Accept() {
  acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
    if (ec) {
      // Closing the acceptor in Stop ends the pending accept with an error; that must not start
      // the retry timer.
      if (ec != asio::error::operation_aborted && acceptor.is_open()) AcceptFailed(ec);
      return;
    }
    accept_backoff = std::chrono::milliseconds(0);
    connections.fetch_add(1, std::memory_order_relaxed);
    auto session = std::make_shared<Session>(*this, std::move(socket), next_id++);
    sessions.insert(session);
    session->Start();
    // Each completed accept starts the next, so one is pending at a time and `next_id` needs no
    // lock.
    Accept();
  });
}

GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

GameServer::~GameServer() { Stop(); }

// An address that does not parse throws as well, from make_address. The first accept is queued
// before the thread starts, so until then nothing else touches the server's state.
void GameServer::Start() {
  Impl& s = *impl_;
  const tcp::endpoint endpoint(asio::ip::make_address(s.options.bind),
                               static_cast<uint16_t>(s.options.port));
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  // Asked back from the socket because with port 0 the system picks the number.
  s.port = s.acceptor.local_endpoint().port();
  Log::Info("gameserver: listening on " + EndpointText(s.acceptor.local_endpoint()));
  s.Accept();
  s.thread = std::thread([&s] { net::RunPolling(s.io); });
}

void GameServer::Stop() {
  Impl& s = *impl_;
  // Covers a server that was not started and a second Stop, such as the destructor's after an
  // explicit one.
  if (!s.thread.joinable()) return;
  // The sockets and the session set belong to the server thread, so closing them is posted there.
  // The two posts run in order on that single thread.
  asio::post(s.io, [&s] {
    std::error_code ec;
    s.acceptor.close(ec);
    s.accept_timer.cancel();
    const auto sessions = s.sessions;  // Shutdown erases from the set
    for (const auto& session : sessions) session->Shutdown("server stopped");
  });
  // Lets the closes above run, then ends the thread even if handlers remain.
  asio::post(s.io, [&s] { s.io.stop(); });
  s.thread.join();
}

uint16_t GameServer::port() const { return impl_->port; }
uint64_t GameServer::connections() const { return impl_->connections; }
uint64_t GameServer::frames() const { return impl_->frames; }

}  // namespace corvid
