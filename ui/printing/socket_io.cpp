#include "ui/printing/socket_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace vendrika::printing {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SocketHandle::~SocketHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int millisecondsLeft(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= Deadline::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

namespace {

// Waits until `fd` is ready for `events`. Returns 0 when ready (or in error, which the next
// call on the socket reports), ETIMEDOUT at the deadline, else the poll error.
int waitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const int count = ::poll(&ready, 1, millisecondsLeft(deadline));
    if (count > 0) return 0;
    if (count == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int connectBefore(int fd, const sockaddr* address, socklen_t length, Deadline deadline) {
  if (::connect(fd, address, length) == 0) return 0;
  // An interrupted connect goes on in the background, like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  if (const int waited = waitFor(fd, POLLOUT, deadline)) return waited;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
  return error;
}

int writeAllBefore(int fd, std::string_view bytes, Deadline deadline) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // MSG_DONTWAIT keeps a blocking socket from stalling past the deadline; MSG_NOSIGNAL turns
    // a vanished printer into EPIPE instead of a signal that ends the server.
    const ssize_t sent =
        ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      written += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (millisecondsLeft(deadline) == 0) return ETIMEDOUT;
    if (const int waited = waitFor(fd, POLLOUT, deadline)) return waited;
  }
  return 0;
}

std::string secondsText(std::chrono::milliseconds timeout) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(timeout.count()) / 1000.0);
  return text;
}

std::string errorText(int error) {
  std::string text = std::system_category().message(error);
  // "Connection refused" reads as "connection refused" after a colon; acronyms keep capitals.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace vendrika::printing
