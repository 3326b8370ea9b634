#pragma once
// The few socket calls of the callback server, on POSIX sockets and on
// Winsock, so that one loop and one request handling serve both systems.
// Every socket is non-blocking and is not inherited by child processes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace tallyvine::integrations::loopback_server::net {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket no_socket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
#else
using Socket = int;
inline constexpr Socket no_socket = -1;
using PollEntry = pollfd;
#endif

// What a non-blocking call came to.
enum class Status {
  done,
  would_block,   // nothing to do yet: wait for readiness
  out_of_slots,  // descriptors or memory exhausted (accept only)
  failed,
};

// Starts the socket library where the system needs that (Winsock); false when
// it cannot. The server lives as long as the process, so Winsock is not
// cleaned up again.
bool start();

// A TCP listener on 127.0.0.1:<port> (0 picks one); no_socket when socket,
// bind or listen fails. `bound` gets the port.
Socket listen_loopback(std::uint16_t port, int backlog, std::uint16_t& bound);

Socket accept(Socket listener, Status& status);

// One receive into `buffer`: its length, 0 at the end of the stream.
std::size_t receive(Socket s, char* buffer, std::size_t size, Status& status);

// Writes `data` once; a short or failed write is not retried.
void send_once(Socket s, std::string_view data);

void shutdown_write(Socket s);
void close(Socket s);

PollEntry poll_entry(Socket s, bool readable);
bool ready(const PollEntry& entry);
// Waits for readiness; -1 waits without end. False on a failure other than an
// interruption.
bool poll(PollEntry* entries, std::size_t count, int timeout_ms);

// Wakes a thread that waits in poll() from another thread: its socket becomes
// readable after wake().
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  bool valid() const;
  Socket socket() const { return read_end_; }
  void wake();

 private:
  Socket read_end_ = no_socket;
  Socket write_end_ = no_socket;  // the same socket as read_end_ where one suffices
};

}  // namespace tallyvine::integrations::loopback_server::net
