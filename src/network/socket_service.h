#pragma once
// The socket layer's worker threads: one io_context shared by every game-server
// connection, started on first use. Internal to the network library (it pulls
// in asio); public headers never include it.
// A standard header first: asio picks its allocation functions from the
// library's configuration macros, and every file must see the same choice.
#include <cstddef>

#include <asio.hpp>

namespace corvid::net {

// The io_context whose completions run on the socket worker threads. The
// threads start on the first call and are stopped and joined at exit.
asio::io_context& SocketIoContext();

// Runs `io` until it is stopped or out of work. After each completion the
// thread keeps polling for a short while (100 us) before it sleeps again: the
// answer to what was just sent or read usually comes within that window, and
// taking it up awake spares waking an idle core for it, which on a busy or
// virtual machine costs more than a loopback round trip.
void RunPolling(asio::io_context& io);

}  // namespace corvid::net
