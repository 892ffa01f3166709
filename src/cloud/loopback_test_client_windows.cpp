#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

#include "cloud/loopback_test_client.hpp"

namespace orvane::cloudsync::loopback {

int connect_to(int port) {
  // Winsock counts its startups per process, so this one can stand beside the listener's own.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return -1;
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(socket);
    return -1;
  }
  return static_cast<int>(static_cast<unsigned int>(socket));
}

}  // namespace orvane::cloudsync::loopback
