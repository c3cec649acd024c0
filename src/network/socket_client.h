#pragma once
// SocketClient: one game-server connection. It resolves the host, connects,
// reads and writes asynchronously on the socket worker threads, cuts what it
// reads into frames and reports everything as socket events through
// Network::EnqueueEvent, which carries them to the main thread.
//
// Always owned through a shared_ptr (Network creates it): pending socket
// operations keep the connection alive until they complete. The main thread
// calls ConnectServer, the writes and Close; the workers run the completions.
// One lock per connection serialises every touch of the socket and of the
// decoder, so a worker and the main thread may Close at the same time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "network/endian_bit_converter.h"
#include "network/frame_decoder.h"
#include "network/net_buffer.h"
#include "network/socket_event.h"

namespace corvid {

class SocketClient : public std::enable_shared_from_this<SocketClient> {
 public:
  using State = FrameDecoder::State;

  static constexpr size_t MAX_READ = 1048576;  // bytes asked for by each read
  static const Bytes PING_BYTE;                // the ready-made keep-alive frames
  static const Bytes PONG_BYTE;

  explicit SocketClient(std::string conn_server_name);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  // Creates the frame decoder (empty, WAIT_HEAD).
  void Init();

  bool IsOpen() const { return _connected.load(std::memory_order_acquire); }
  bool IsAlive() const { return IsOpen(); }
  std::string Host() const;
  int Port() const;
  const std::string& ServerName() const { return _conn_server_name; }

  // Blocking name lookup on the calling thread, then an asynchronous connect.
  // Failures before the connect starts are logged and raise no event.
  void ConnectServer(const std::string& host, int port);

  // Frames `b` and writes it.
  void Send(const uint8_t* b, size_t length);
  void Send(std::string_view b) { Send(reinterpret_cast<const uint8_t*>(b.data()), b.size()); }
  void Send(const Bytes& b) { Send(b.data(), b.size()); }
  // Write the bytes of a writer-mode NetBuffer.
  void SendMessage(const NetBuffer& buffer) { WriteMessage(buffer); }
  void WriteMessage(const NetBuffer& message);
  // Writes the bytes as they are. Writes go out in the order they were made,
  // one after the other; not connected: "Client {0} not connected".
  void WriteRawMessage(const uint8_t* payload, size_t length);
  void WriteRawMessage(const Bytes& payload) { WriteRawMessage(payload.data(), payload.size()); }
  void Ping() { WriteRawMessage(PING_BYTE); }
  void Pong() { WriteRawMessage(PONG_BYTE); }

  // Logs "Closed {0} : {1}/{2}", closes and forgets the socket, decoder back
  // to WAIT_HEAD. Any thread. Leaves IsOpen alone: the pending read reports
  // the end of the connection.
  void Close(int code, const std::string& reason);
  void Destory();

  // "({host}:{port})<{state}|{id}>" after the socket's own text form,
  // "(Not Connected)" or "(Null Connection)".
  std::string ToString() const;
  // "===> LOG NET:" + text on standard output (not the engine log).
  static void LOG(std::string_view text);
  // The whole receive buffer as upper-case hexadecimal, to the error log.
  void PrintBytes() const;

  // Feeds received bytes to the frame decoder, which raises the ping, pong and
  // message events. The read completion calls it; tests may too.
  void OnReceive(const uint8_t* bytes, size_t length);

  State state() const;

 private:
  struct Socket;
  class EventSink;

  void StartReadLocked();
  void StartWriteLocked();
  // Writes `payload` then `more` (either may be empty) as one piece of the stream.
  void WritePieces(const uint8_t* payload, size_t length, const uint8_t* more, size_t more_length);
  void OnConnect(std::error_code ec);
  void OnRead(std::error_code ec, size_t bytes_read);
  void OnWrite(std::error_code ec);
  void OnDisconnected(DisType dis, const std::string& msg);
  // Decodes under the lock; returns why the connection must end, or "".
  std::string ReceiveLocked(const uint8_t* bytes, size_t length);
  std::string ToStringLocked() const;
  void CloseLocked(int code, const std::string& reason);

  const std::string _conn_server_name;
  const uint64_t id_;
  mutable std::mutex mutex_;  // guards everything below but _connected
  std::unique_ptr<Socket> client;  // none before connecting and after closing
  std::string _host;
  int _port = 0;
  std::atomic<bool> _connected{false};
  std::unique_ptr<uint8_t[]> byteBuffer;  // MAX_READ bytes, allocated once
  std::unique_ptr<FrameDecoder> decoder_;
  Bytes outgoing_;  // frames waiting for the write in flight
  Bytes inflight_;  // the bytes of the write in flight
  bool writing_ = false;
  std::chrono::steady_clock::time_point last_write_{};  // when the last write was asked for
};

}  // namespace corvid
