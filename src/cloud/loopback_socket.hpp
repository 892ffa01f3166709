#pragma once
// The few socket calls the sign-in listener makes, one file per system (loopback_socket_posix.cpp,
// loopback_socket_windows.cpp); the listener's rules are in loopback_listener.cpp. A socket is an
// int: a file descriptor on POSIX, a Winsock handle (kept within 32 bits by Windows) there.
#include <cstddef>
#include <string>

#include "cloud/loopback_listener.hpp"

namespace orvane::cloudsync::loopback {

enum class Ready { Socket, Cancelled, TimedOut };

// Waits for `socket` to be readable, the cancel signal or the time.
Ready wait_readable(int socket, const CancelSignal& cancel, int timeout_ms);
// A connection waiting on the listening socket; -1 when there is none after all.
int accept_connection(int listening);
// Bytes read into `buffer` (at most `size`); 0 at the peer's end, below 0 on a failure.
long receive(int socket, char* buffer, std::size_t size);
// Sends all of `text`, or stops at the first failure.
void send_all(int socket, const std::string& text);
// No more sending: the peer reads the end of the answer.
void shutdown_send(int socket);
void close(int socket);

}  // namespace orvane::cloudsync::loopback
