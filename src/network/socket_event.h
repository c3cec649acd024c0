#pragma once
// What a connection reports to the scripts, and why a connection ended.
namespace corvid {

enum class SocketEvent { Open = 1, Error = 2, Close = 3, Message = 4, Ping = 5, Pong = 6 };

// Exception: a read failed. Disconnect: the peer closed the stream.
enum class DisType { Exception = 0, Disconnect = 1 };

const char* DisTypeName(DisType type);  // "Exception", "Disconnect"

}  // namespace corvid
