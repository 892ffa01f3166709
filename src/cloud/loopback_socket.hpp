#pragma once
// The few socket calls the sign-in listener makes, one file per system (loopback_socket_posix.cpp,
// loopback_socket_windows.cpp); the listener's rules are in loopback_listener.cpp. A socket is an
// int: a file descriptor on POSIX, a Winsock handle (kept within 32 bits by Windows) there.
#include <cstddef>
#include <span>
#include <string>

#include "cloud/loopback_listener.hpp"

namespace orvane::cloudsync::loopback {

enum class Ready { Socket, Cancelled, TimedOut, Failed };

struct Watched {
  int socket = -1;
  bool readable = false;  // or at its end, or failed: the next read says which
};

// Waits for any of `sockets` to be readable, the cancel signal or the time; marks the readable
// ones when it gives Socket.
Ready wait_readable(std::span<Watched> sockets, const CancelSignal& cancel, int timeout_ms);
// A connection waiting on the listening socket (which open() makes non-blocking), non-blocking
// like it; -1 when there is none after all.
int accept_connection(int listening);
// What receive() gives when a non-blocking socket has nothing to read yet.
constexpr long kNothingYet = -2;
// Bytes read into `buffer` (at most `size`); 0 at the peer's end, kNothingYet, or -1 on a failure.
long receive(int socket, char* buffer, std::size_t size);
// Sends all of `text`, or stops at the first failure; on a non-blocking socket, also where its
// send buffer is full (the listener's answers are small and go into an empty one).
void send_all(int socket, const std::string& text);
// No more sending: the peer reads the end of the answer.
void shutdown_send(int socket);
void close(int socket);

}  // namespace orvane::cloudsync::loopback
