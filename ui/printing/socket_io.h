#pragma once
// Socket steps both printer links share: a connect and a write that each give up at a deadline,
// so a printer that is off, or that accepts a connection but never reads, cannot hold a worker
// thread for longer than its timeouts. Results are errno values (0 for success) so each link
// words the failure for its own kind of printer.
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>

namespace vendrika::printing {

using Deadline = std::chrono::steady_clock::time_point;

// A socket descriptor, closed when it goes out of scope.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}
  SocketHandle(SocketHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Connects the non-blocking socket `fd` to `address`, waiting no later than `deadline`.
// Returns 0 once connected, ETIMEDOUT when the deadline passed, else the connect error.
int connectBefore(int fd, const sockaddr* address, socklen_t length, Deadline deadline);

// Writes every byte to the connected socket `fd` (blocking or not) before `deadline`. A peer
// that has gone gives EPIPE, never a SIGPIPE. Returns 0, ETIMEDOUT, or the write error.
int writeAllBefore(int fd, std::string_view bytes, Deadline deadline);

// Milliseconds left until `deadline` for poll(): 0 once it has passed, rounded up otherwise so
// a wait never ends just before it.
int millisecondsLeft(Deadline deadline);

// A timeout as a shopkeeper reads it: "5 s", "0.3 s", "1.25 s".
std::string secondsText(std::chrono::milliseconds timeout);

// The reason of an errno in plain lower-case words ("connection refused").
std::string errorText(int error);

}  // namespace vendrika::printing
