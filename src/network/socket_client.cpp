#include "network/socket_client.h"

#include <array>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "network/network.h"
#include "network/socket_service.h"
#include "platform/core/log.h"

namespace corvid {

using asio::ip::tcp;

namespace {

constexpr int kSendTimeoutMs = 5000;
constexpr int kReceiveTimeoutMs = 2000;
// Writes closer together than this count as one burst.
constexpr std::chrono::microseconds kBurstGap{20};

std::atomic<uint64_t> g_next_id{1};

// Only blocking calls honour these; kept so that the socket carries the same
// options whatever I/O model runs it.
void SetTimeout(tcp::socket& socket, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

const char* DisTypeName(DisType type) {
  return type == DisType::Exception ? "Exception" : "Disconnect";
}

struct SocketClient::Socket {
  explicit Socket(asio::io_context& io) : socket(io) {}
  tcp::socket socket;

  bool Connected() const {
    std::error_code ec;
    socket.remote_endpoint(ec);
    return socket.is_open() && !ec;
  }
  // The TCP client's own text form.
  std::string ToString() const {
    std::error_code local_ec, remote_ec;
    const auto local = socket.local_endpoint(local_ec);
    const auto remote = socket.remote_endpoint(remote_ec);
    if (local_ec || remote_ec) return "TcpClient";
    return "TcpClient[" + local.address().to_string() + ":" + std::to_string(local.port()) +
           "->" + remote.address().to_string() + ":" + std::to_string(remote.port()) + "]";
  }
};

// Hands decoded frames to the registry as events, in stream order.
class SocketClient::EventSink final : public FrameDecoder::Sink {
 public:
  explicit EventSink(SocketClient& owner) : owner_(owner) {}
  void OnFrame(SocketEvent event, std::span<const uint8_t> payload) override {
    Network::EventData data;
    if (event == SocketEvent::Message) data.emplace(payload.begin(), payload.end());
    Network::EnqueueEvent(owner_._conn_server_name, &owner_, event, std::move(data));
  }
  void OnWaitBody() override { LOG("Not enough, wait next package"); }

 private:
  SocketClient& owner_;
};

static Bytes MakeKeepAlive(const char* word) {
  NetBuffer buffer;
  const uint8_t payload[5] = {0xA4, static_cast<uint8_t>(word[0]), static_cast<uint8_t>(word[1]),
                              static_cast<uint8_t>(word[2]), static_cast<uint8_t>(word[3])};
  buffer.WritePacket(payload, sizeof payload);
  return *buffer.ToBytes();
}

const Bytes SocketClient::PING_BYTE = MakeKeepAlive("ping");
const Bytes SocketClient::PONG_BYTE = MakeKeepAlive("pong");

SocketClient::SocketClient(std::string conn_server_name)
    : _conn_server_name(std::move(conn_server_name)),
      id_(g_next_id.fetch_add(1)),
      byteBuffer(new uint8_t[MAX_READ]()) {}

SocketClient::~SocketClient() = default;

void SocketClient::Init() {
  std::lock_guard lock(mutex_);
  decoder_ = std::make_unique<FrameDecoder>(MAX_READ);
}

std::string SocketClient::Host() const {
  std::lock_guard lock(mutex_);
  return _host;
}

int SocketClient::Port() const {
  std::lock_guard lock(mutex_);
  return _port;
}

SocketClient::State SocketClient::state() const {
  std::lock_guard lock(mutex_);
  return decoder_ ? decoder_->state() : State::WAIT_HEAD;
}

void SocketClient::LOG(std::string_view text) {
  std::string line = "===> LOG NET:";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void SocketClient::ConnectServer(const std::string& host, int port) {
  LOG("Connect to server " + host + ":" + std::to_string(port));
  {
    std::lock_guard lock(mutex_);
    client.reset();
    _host = host;
    _port = port;
  }
  try {
    if (port < 0 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " out of range");
    asio::io_context& io = net::SocketIoContext();
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service);
    if (results.empty()) {
      Log::Error("host (" + host + ") invalid");
      return;
    }
    std::string chosen = host;
    for (const auto& entry : results) {
      if (entry.endpoint().address().is_v4()) {
        chosen = entry.endpoint().address().to_string();
        break;
      }
    }
    std::lock_guard lock(mutex_);
    _host = chosen;
    auto socket = std::make_unique<Socket>(io);
    socket->socket.open(tcp::v4());
    socket->socket.set_option(tcp::no_delay(true));
    socket->socket.non_blocking(true);  // the direct writes must never block the main thread
    SetTimeout(socket->socket, SO_SNDTIMEO, kSendTimeoutMs);
    SetTimeout(socket->socket, SO_RCVTIMEO, kReceiveTimeoutMs);
    // An IPv4 client: a host left as an IPv6 address cannot be reached by it.
    const tcp::endpoint endpoint(asio::ip::make_address_v4(_host), static_cast<uint16_t>(port));
    client = std::move(socket);
    client->socket.async_connect(endpoint, [self = shared_from_this()](std::error_code ec) {
      self->OnConnect(ec);
    });
  } catch (const std::exception& e) {
    Close(1000, "No reason");
    Log::Error(e.what());
  }
}

void SocketClient::OnConnect(std::error_code ec) {
  {
    std::lock_guard lock(mutex_);
    // Closed while connecting (Disconnect, or a new Connect under the name):
    // nothing to report, and the name may already belong to a new connection.
    if (!client) return;
    if (!ec) {
      LOG("OnConnect, begin read");
      // Set before the event is queued, so that a script answering "open"
      // with a send finds the connection open.
      _connected.store(true, std::memory_order_release);
      Network::EnqueueEvent(_conn_server_name, this, SocketEvent::Open, std::nullopt);
      StartReadLocked();
      return;
    }
  }
  std::string host;
  int port;
  {
    std::lock_guard lock(mutex_);
    host = _host;
    port = _port;
  }
  Log::Error("[SERVER " + _conn_server_name + "] Connect " + host + ":" + std::to_string(port) +
             " failed");
  Network::EnqueueEvent(_conn_server_name, this, SocketEvent::Error, std::nullopt);
}

void SocketClient::StartReadLocked() {
  client->socket.async_read_some(
      asio::buffer(byteBuffer.get(), MAX_READ),
      [self = shared_from_this()](std::error_code ec, size_t n) { self->OnRead(ec, n); });
}

void SocketClient::OnRead(std::error_code ec, size_t bytes_read) {
  DisType dis = DisType::Exception;
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    try {
      // Closed under the read (Network.Disconnect, or a close already
      // reported): the aborted read is ours, not the server's, so it says
      // nothing; the connection is over all the same.
      if (!client) {
        _connected.store(false, std::memory_order_release);
        return;
      }
      if (ec == asio::error::eof) {
        bytes_read = 0;
        ec.clear();
      }
      if (ec) {
        failure = "Exception:" + ec.message();
      } else if (bytes_read < 1) {
        dis = DisType::Disconnect;
        failure = "bytesRead < 1";
      } else {
        failure = ReceiveLocked(byteBuffer.get(), bytes_read);
        if (failure.empty()) {
          // Only the bytes just read can be non-zero.
          std::memset(byteBuffer.get(), 0, bytes_read);
          StartReadLocked();
        }
      }
    } catch (const std::exception& e) {
      failure = std::string("Exception:") + e.what();
    }
  }
  if (!failure.empty()) OnDisconnected(dis, failure);
}

void SocketClient::OnReceive(const uint8_t* bytes, size_t length) {
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    failure = ReceiveLocked(bytes, length);
  }
  if (!failure.empty()) OnDisconnected(DisType::Exception, failure);
}

std::string SocketClient::ReceiveLocked(const uint8_t* bytes, size_t length) {
  if (!decoder_) decoder_ = std::make_unique<FrameDecoder>(MAX_READ);
  if (decoder_->status() != FrameDecoder::Status::Ok) return {};  // already ending
  EventSink sink(*this);
  const FrameDecoder::Status status = decoder_->Feed(bytes, length, sink);
  std::string reason;
  if (status == FrameDecoder::Status::Oversized) {
    reason = "Message length(" + std::to_string(decoder_->header().Length) +
             ") is above the limit of " + std::to_string(NetBuffer::MAX_PAYLOAD) + " bytes";
  } else if (status == FrameDecoder::Status::BacklogFull) {
    reason = "More than " + std::to_string(decoder_->max_held()) +
             " bytes held after invalid msg headers";
  } else {
    return {};
  }
  Log::Error("[SERVER " + _conn_server_name + "] " + reason + ", closing " + ToStringLocked());
  return reason;
}

void SocketClient::OnDisconnected(DisType dis, const std::string& msg) {
  Close(0, msg);
  // Cleared before the event is queued, so that the script sees IsOpen false.
  _connected.store(false, std::memory_order_release);
  Network::EnqueueEvent(_conn_server_name, this, SocketEvent::Close, msg);
  Log::Warning(ToString() + " closed by the server(" + msg + "), Distype=" + DisTypeName(dis));
}

void SocketClient::Send(const uint8_t* b, size_t length) {
  if (length > NetBuffer::MAX_PAYLOAD) {
    // The framing's own error, and the empty write that follows it.
    NetBuffer buffer;
    buffer.WritePacket(b, length);
    WriteMessage(buffer);
    return;
  }
  // The head is made here and the payload goes straight to the socket or
  // the queue: a message costs no buffer of its own.
  uint8_t head[NetBuffer::MessageHead::HeadSize];
  NetBuffer::EncodeHeader(head, static_cast<uint32_t>(length));
  WritePieces(head, sizeof head, b, length);
}

void SocketClient::WriteMessage(const NetBuffer& message) {
  const std::optional<Bytes> bytes = message.ToBytes();
  if (bytes) WriteRawMessage(*bytes);
}

void SocketClient::WriteRawMessage(const uint8_t* payload, size_t length) { WritePieces(payload, length, nullptr, 0); }

void SocketClient::WritePieces(const uint8_t* payload, size_t length, const uint8_t* more, size_t more_length) {
  std::lock_guard lock(mutex_);
  if (!client || !IsOpen()) {
    Log::Error("Client " + ToStringLocked() + " not connected");
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool lone = now - last_write_ >= kBurstGap;
  last_write_ = now;
  if (lone && !writing_ && outgoing_.empty()) {
    // A lone write goes to the kernel right here: no completion, so no worker
    // wakes for it. Writes that follow each other closely take the
    // asynchronous road below, where those made meanwhile go out as one.
    std::error_code ec;
    const std::array<asio::const_buffer, 2> pieces{asio::buffer(payload, length), asio::buffer(more, more_length)};
    const size_t n = client->socket.write_some(pieces, ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      Log::Error("OnWrite--->>>" + ec.message());
      return;
    }
    size_t done = ec ? 0 : n;
    if (done == length + more_length) return;
    if (done >= length) {  // into the second piece
      more += done - length;
      more_length -= done - length;
      length = 0;
    } else {
      payload += done;
      length -= done;
    }
  }
  outgoing_.insert(outgoing_.end(), payload, payload + length);
  if (more_length) outgoing_.insert(outgoing_.end(), more, more + more_length);
  if (!writing_) StartWriteLocked();
}

// One write at a time: two writes in flight could interleave their pieces on
// the stream. What is queued meanwhile goes out in one write, in order. The
// write starts at once (asio tries it on the calling thread); only its
// completion runs on a worker.
void SocketClient::StartWriteLocked() {
  if (outgoing_.empty()) return;
  inflight_.swap(outgoing_);
  outgoing_.clear();
  writing_ = true;
  asio::async_write(client->socket, asio::buffer(inflight_),
                    [self = shared_from_this()](std::error_code ec, size_t) { self->OnWrite(ec); });
}

void SocketClient::OnWrite(std::error_code ec) {
  std::lock_guard lock(mutex_);
  writing_ = false;
  inflight_.clear();
  if (ec) {
    Log::Error("OnWrite--->>>" + ec.message());
    outgoing_.clear();
    return;
  }
  if (client && !outgoing_.empty()) StartWriteLocked();
}

void SocketClient::Close(int code, const std::string& reason) {
  std::lock_guard lock(mutex_);
  CloseLocked(code, reason);
}

void SocketClient::CloseLocked(int code, const std::string& reason) {
  Log::Warning("Closed " + ToStringLocked() + " : " + std::to_string(code) + "/" + reason);
  if (client) {
    std::error_code ignored;
    if (client->socket.is_open()) {
      client->socket.shutdown(tcp::socket::shutdown_both, ignored);
      client->socket.close(ignored);
    }
    client.reset();
  }
  if (decoder_) decoder_->Reset();
  outgoing_.clear();
}

void SocketClient::Destory() {
  std::lock_guard lock(mutex_);
  CloseLocked(0, "Destroy");
  decoder_.reset();
}

std::string SocketClient::ToString() const {
  std::lock_guard lock(mutex_);
  return ToStringLocked();
}

std::string SocketClient::ToStringLocked() const {
  std::string prefix;
  if (!client) {
    prefix = "(Null Connection)";
  } else if (!client->Connected()) {
    prefix = client->ToString() + "(Not Connected)";
  } else {
    prefix = client->ToString();
  }
  const State state = decoder_ ? decoder_->state() : State::WAIT_HEAD;
  return prefix + "(" + _host + ":" + std::to_string(_port) + ")<" + FrameDecoder::StateName(state) +
         "|" + std::to_string(id_) + ">";
}

void SocketClient::PrintBytes() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  std::lock_guard lock(mutex_);
  text.resize(2 * MAX_READ);
  for (size_t i = 0; i < MAX_READ; ++i) {
    text[2 * i] = kHex[byteBuffer[i] >> 4];
    text[2 * i + 1] = kHex[byteBuffer[i] & 0xF];
  }
  Log::Error(text);
}

}  // namespace corvid
