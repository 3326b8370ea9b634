#include "socket.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tallyvine::integrations::loopback_server::net {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

#ifdef _WIN32

namespace {

// Sets non-blocking mode with FIONBIO and clears the handle's inherit flag; it returns true only
// when both calls succeed.
bool make_private(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0 &&
         SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);  // NOLINT
}

// Interrupted and would-block calls mean "poll and retry"; running out of descriptors or buffers
// means a later accept may succeed once slots are freed.
Status last_status() {
  switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAEINTR: return Status::would_block;
    case WSAEMFILE:
    case WSAENOBUFS: return Status::out_of_slots;
    default: return Status::failed;
  }
}

}  // namespace

// Asks for Winsock version 2.2.
bool start() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// The steps run in order, and the first failure closes the socket and returns no_socket, so
// `bound` is written only on success. With port 0, getsockname returns the port the system
// assigned, and ntohs converts it to host order.
Socket listen_loopback(std::uint16_t port, int backlog, std::uint16_t& bound) {
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return no_socket;
  // Without it, another program could bind the same port with SO_REUSEADDR
  // and take over the callbacks; with it, a port held elsewhere makes bind
  // fail, as on Linux.
  BOOL exclusive = TRUE;
  sockaddr_in addr = loopback(port);
  int len = sizeof addr;
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) !=
          0 ||
      !make_private(s) || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closesocket(s);
    return no_socket;
  }
  bound = ntohs(addr.sin_port);
  return s;
}

// A socket that was accepted but cannot be made private is closed and reported as failed, so the
// caller never gets a blocking or inheritable connection.
Socket accept(Socket listener, Status& status) {
  SOCKET s = ::accept(listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    status = last_status();
    return no_socket;
  }
  if (!make_private(s)) {
    closesocket(s);
    status = Status::failed;
    return no_socket;
  }
  status = Status::done;
  return s;
}

// A peer that has closed gives n == 0 with status done; only the status tells this apart from the
// 0 returned with would_block.
std::size_t receive(Socket s, char* buffer, std::size_t size, Status& status) {
  const int n = recv(s, buffer, static_cast<int>(size), 0);
  if (n < 0) {
    status = last_status();
    return 0;
  }
  status = Status::done;
  return static_cast<std::size_t>(n);
}

// The size is narrowed to int and the result is discarded, so a partial write stays partial.
void send_once(Socket s, std::string_view data) { (void)send(s, data.data(), static_cast<int>(data.size()), 0); }

void shutdown_write(Socket s) { shutdown(s, SD_SEND); }

void close(Socket s) { closesocket(s); }

PollEntry poll_entry(Socket s, bool readable) { return {s, static_cast<SHORT>(readable ? POLLRDNORM : 0), 0}; }

// Any returned event counts, including error and hang-up flags, not only readability.
bool ready(const PollEntry& entry) { return entry.revents != 0; }

// revents are cleared first so that a failed or interrupted wait leaves no stale readiness; an
// interruption is reported as success with nothing ready.
bool poll(PollEntry* entries, std::size_t count, int timeout_ms) {
  for (std::size_t i = 0; i < count; ++i) entries[i].revents = 0;
  return WSAPoll(entries, static_cast<ULONG>(count), timeout_ms) >= 0 || WSAGetLastError() == WSAEINTR;
}

// WSAPoll waits on sockets only, so the wake-up is a UDP socket on the
// loopback address connected to itself: a datagram to itself makes it
// readable. Being connected, it takes datagrams from no other sender.
Wakeup::Wakeup() {
  // Binding to port 0 and then connecting to the address read back connects the socket to itself;
  // any failure closes it and leaves both ends as no_socket, so valid() is false.
  SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return;
  sockaddr_in addr = loopback(0);
  int len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !make_private(s)) {
    closesocket(s);
    return;
  }
  // One socket serves as both ends.
  read_end_ = write_end_ = s;
}

// Closing read_end_ also closes write_end_, because they are the same socket.
Wakeup::~Wakeup() {
  if (read_end_ != no_socket) closesocket(read_end_);
}

// A one-byte datagram to itself; a failed send is ignored.
void Wakeup::wake() {
  const char one = 1;
  (void)send(write_end_, &one, 1, 0);
}

#else

namespace {

// On systems where EWOULDBLOCK equals EAGAIN, the guard avoids a duplicate case label.
Status last_status() {
  switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR: return Status::would_block;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return Status::out_of_slots;
    default: return Status::failed;
  }
}

}  // namespace

// POSIX sockets need no library start-up.
bool start() { return true; }

// The flags are set when the socket is created, so there is never a moment when the descriptor is
// blocking or can be inherited.
Socket listen_loopback(std::uint16_t port, int backlog, std::uint16_t& bound) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return no_socket;
  // Lets a restarted application bind again while connections of the last run
  // linger in TIME_WAIT; a live listener elsewhere still makes bind fail.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(s);
    return no_socket;
  }
  bound = ntohs(addr.sin_port);
  return s;
}

// accept4 sets both flags on the new descriptor in the same call.
Socket accept(Socket listener, Status& status) {
  int s = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  status = s < 0 ? last_status() : Status::done;
  return s < 0 ? no_socket : s;
}

std::size_t receive(Socket s, char* buffer, std::size_t size, Status& status) {
  const ssize_t n = ::recv(s, buffer, size, 0);
  if (n < 0) {
    status = last_status();
    return 0;
  }
  status = Status::done;
  return static_cast<std::size_t>(n);
}

// MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE; the
// failure is discarded.
void send_once(Socket s, std::string_view data) { (void)::send(s, data.data(), data.size(), MSG_NOSIGNAL); }

void shutdown_write(Socket s) { ::shutdown(s, SHUT_WR); }

void close(Socket s) { ::close(s); }

PollEntry poll_entry(Socket s, bool readable) { return {s, static_cast<short>(readable ? POLLIN : 0), 0}; }

bool ready(const PollEntry& entry) { return entry.revents != 0; }

bool poll(PollEntry* entries, std::size_t count, int timeout_ms) {
  for (std::size_t i = 0; i < count; ++i) entries[i].revents = 0;
  return ::poll(entries, count, timeout_ms) >= 0 || errno == EINTR;
}

// The counter starts at 0. A failed eventfd returns -1, which equals no_socket, so valid() reports
// false.
Wakeup::Wakeup() { read_end_ = write_end_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

Wakeup::~Wakeup() {
  if (read_end_ >= 0) ::close(read_end_);
}

// Adds 1 to the eventfd counter; the descriptor is readable while the counter is nonzero.
void Wakeup::wake() {
  std::uint64_t one = 1;
  (void)::write(write_end_, &one, sizeof one);
}

#endif

// Used by both branches; only read_end_ is checked, because both ends are set together.
bool Wakeup::valid() const { return read_end_ != no_socket; }

}  // namespace tallyvine::integrations::loopback_server::net
