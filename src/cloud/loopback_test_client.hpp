#pragma once
// The listener test's side of a connection: a socket connected to 127.0.0.1:port, or -1 when
// nobody listens there. One file per system; sending, reading and closing go through
// loopback_socket.hpp like the listener's own.
namespace orvane::cloudsync::loopback {

int connect_to(int port);

}  // namespace orvane::cloudsync::loopback
