#include "tallyvine/integrations/loopback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include <tallyvine/platform/unicode.hpp>
#include <tallyvine/shell/sign_in.hpp>
#include "tallyvine/integrations/page_events.hpp"

namespace tallyvine::integrations::loopback_server {

const std::string_view success_response =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tallyvine</title></head>"
    "<body style=\"font-family: system-ui; background: #0a0a0b; color: #f4f4f6; display: grid; min-height: 100vh; "
    "place-items: center;\"><main><h1>Autenticacion completada</h1><p>Ya puedes volver a Tallyvine.</p></main>"
    "</body></html>";

const std::string_view rejection_response =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Connection: close\r\n"
    "\r\n"
    "Not Found";

namespace {

constexpr std::string_view callback_path = "/auth/callback";

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd;
  Clock::time_point deadline;
  bool draining = false;  // answered; discarding the rest of the request until the client closes
};

// How long an answered connection may take to close its side.
constexpr std::chrono::seconds drain_time{2};

void write_once(int fd, std::string_view data) {
  // The answer is one small block written once; a failed or short write is
  // ignored and the connection closed, as for any client that went away.
  (void)::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

}  // namespace

std::optional<std::string> callback_target(std::string_view request) {
  if (request.empty()) return std::nullopt;
  std::string text = platform::unicode::decode_lossy(request);
  std::string_view line = text;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  auto pieces = platform::unicode::split_white_space(line);
  if (pieces.size() < 2 || pieces[0] != "GET") return std::nullopt;
  std::string_view target = pieces[1];
  if (target != callback_path && !(target.starts_with(callback_path) && target.size() > callback_path.size() &&
                                   target[callback_path.size()] == '?'))
    return std::nullopt;
  return std::string(target);
}

void post_sign_in_return(Host& host, std::string target) {
  // Any web page in the user's browser can request this address. The state is
  // checked on the user-interface thread, where the shell keeps it: only the
  // return of the sign-in this app started shows, focuses and navigates the
  // window, and its state is then used up.
  host.post([&host, target = std::move(target)] {
    const auto state = shell::return_state(target);
    if (!state || !host.claim_sign_in(shell::SignInReturn::loopback, *state)) return;
    page_events::navigate_to_callback(host, target);
  });
}

std::string_view respond(std::string_view request, const std::function<void(std::string)>& on_callback) {
  auto target = callback_target(request);
  if (!target) return rejection_response;
  on_callback(std::move(*target));
  return success_response;
}

struct Server::Impl {
  Host& host;
  Options options;
  int listen_fd = -1;
  int wake_fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::vector<Connection> connections;
  // After accept fails for want of descriptors or memory the listener stays
  // readable; it is left out of poll for a moment instead of spinning on it.
  Clock::time_point accept_paused_until{};

  Impl(Host& h, Options o) : host(h), options(o) {}
  ~Impl() {
    for (const Connection& c : connections) ::close(c.fd);
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Answers and half-closes the connection. Closing a socket whose request
  // was not read to the end (a request over 4096 bytes, large cookies) makes
  // the kernel send a reset, and the browser may then drop the answer it has
  // already received; so the rest is read and discarded until the client
  // closes, for a short while, and never looked at.
  void answer(Connection& c, std::string_view request) {
    std::string_view response = respond(request,
                                        [this](std::string target) { post_sign_in_return(host, std::move(target)); });
    write_once(c.fd, response);
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.deadline = Clock::now() + drain_time;
  }

  // True when the connection is finished with.
  bool drain(const Connection& c) {
    std::array<char, 4096> scratch;
    while (true) {
      ssize_t n = ::recv(c.fd, scratch.data(), scratch.size(), 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
  }

  void accept_pending() {
    while (connections.size() < options.max_connections) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Nothing pending, or an accept error: ignored either way.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      connections.push_back({fd, Clock::now() + options.read_deadline});
    }
  }

  void run() {
    std::vector<pollfd> fds;
    while (!stopping.load()) {
      fds.clear();
      fds.push_back({wake_fd, POLLIN, 0});
      // At the limit the listener is not polled; new clients wait in the backlog.
      auto now = Clock::now();
      bool paused = now < accept_paused_until;
      bool accepting = connections.size() < options.max_connections && !paused;
      fds.push_back({listen_fd, static_cast<short>(accepting ? POLLIN : 0), 0});
      for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});

      int timeout_ms = -1;
      if (paused)
        timeout_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(accept_paused_until - now).count() + 1);
      for (const Connection& c : connections) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
        if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
      }
      int ready = ::poll(fds.data(), fds.size(), timeout_ms);
      if (ready < 0 && errno != EINTR) return;
      if (stopping.load()) return;

      now = Clock::now();
      std::vector<Connection> still_open;
      still_open.reserve(connections.size());
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const short revents = ready > 0 ? fds[i + 2].revents : short{0};
        if (c.draining) {
          if ((revents != 0 && drain(c)) || now >= c.deadline) ::close(c.fd);
          else still_open.push_back(c);
          continue;
        }
        if (revents != 0) {
          // One read of at most 4096 bytes per connection, whatever arrives
          // later; a read error counts as nothing read.
          std::array<char, read_size> buf{};
          ssize_t n = ::recv(c.fd, buf.data(), buf.size(), 0);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            still_open.push_back(c);
            continue;
          }
          answer(c, std::string_view(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
          still_open.push_back(c);
        } else if (now >= c.deadline) {
          answer(c, {});
          still_open.push_back(c);
        } else {
          still_open.push_back(c);
        }
      }
      connections.swap(still_open);
      if (ready > 0 && (fds[1].revents & POLLIN)) accept_pending();
    }
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

std::unique_ptr<Server> Server::listen(Host& host, Options options) {
  auto impl = std::make_unique<Impl>(host, options);
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return nullptr;
  impl->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return nullptr;
  // Lets a restarted application bind again while connections of the last run
  // linger in TIME_WAIT; a live listener elsewhere still makes bind fail.
  int one = 1;
  ::setsockopt(impl->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return nullptr;
  if (::listen(impl->listen_fd, backlog) != 0) return nullptr;
  socklen_t len = sizeof addr;
  if (::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return nullptr;
  impl->port = ntohs(addr.sin_port);
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return impl_->port; }

void Server::run() { impl_->run(); }

void Server::stop() {
  impl_->stopping.store(true);
  std::uint64_t one = 1;
  (void)::write(impl_->wake_fd, &one, sizeof one);
}

}  // namespace tallyvine::integrations::loopback_server
