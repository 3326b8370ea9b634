#include "tallyvine/integrations/loopback_server.hpp"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include <tallyvine/platform/unicode.hpp>

#include "socket.hpp"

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

// How long an answered connection may take to close its side.
constexpr std::chrono::seconds drain_time{2};

// The answer is one small block written once; a failed or short write is
// ignored and the connection closed, as for any client that went away.
void write_once(net::Socket fd, std::string_view data) { net::send_once(fd, data); }

}  // namespace

// One open client connection of the server (a member of Server::Impl, so it
// is not in the anonymous namespace: the file is also compiled in a batch with
// its neighbours, where GCC would take it for a header's type).
struct Connection {
  net::Socket fd;
  std::chrono::steady_clock::time_point deadline;
  bool draining = false;  // answered; discarding the rest of the request until the client closes
};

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

std::string_view respond(std::string_view request, const std::function<void(std::string)>& on_callback) {
  auto target = callback_target(request);
  if (!target) return rejection_response;
  on_callback(std::move(*target));
  return success_response;
}

struct Server::Impl {
  std::function<void(std::string)> on_callback;
  Options options;
  net::Socket listen_fd = net::no_socket;
  net::Wakeup wakeup;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::vector<Connection> connections;
  // After accept fails for want of descriptors or memory the listener stays
  // readable; it is left out of poll for a moment instead of spinning on it.
  Clock::time_point accept_paused_until{};

  Impl(std::function<void(std::string)> callback, Options o) : on_callback(std::move(callback)), options(o) {}
  ~Impl() {
    for (const Connection& c : connections) net::close(c.fd);
    if (listen_fd != net::no_socket) net::close(listen_fd);
  }

  // Answers and half-closes the connection. Closing a socket whose request
  // was not read to the end (a request over 4096 bytes, large cookies) makes
  // the kernel send a reset, and the browser may then drop the answer it has
  // already received; so the rest is read and discarded until the client
  // closes, for a short while, and never looked at.
  void answer(Connection& c, std::string_view request) {
    write_once(c.fd, respond(request, on_callback));
    net::shutdown_write(c.fd);
    c.draining = true;
    c.deadline = Clock::now() + drain_time;
  }

  // True when the connection is finished with.
  bool drain(const Connection& c) {
    std::array<char, 4096> scratch;
    while (true) {
      net::Status status = net::Status::done;
      const std::size_t n = net::receive(c.fd, scratch.data(), scratch.size(), status);
      if (status == net::Status::done && n > 0) continue;
      return status != net::Status::would_block;
    }
  }

  void accept_pending() {
    while (connections.size() < options.max_connections) {
      net::Status status = net::Status::done;
      const net::Socket fd = net::accept(listen_fd, status);
      if (fd == net::no_socket) {
        // Nothing pending, or an accept error: ignored either way.
        if (status == net::Status::out_of_slots) accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      connections.push_back({fd, Clock::now() + options.read_deadline});
    }
  }

  void run() {
    std::vector<net::PollEntry> fds;
    while (!stopping.load()) {
      fds.clear();
      fds.push_back(net::poll_entry(wakeup.socket(), true));
      // At the limit the listener is not polled; new clients wait in the backlog.
      auto now = Clock::now();
      bool paused = now < accept_paused_until;
      bool accepting = connections.size() < options.max_connections && !paused;
      fds.push_back(net::poll_entry(listen_fd, accepting));
      for (const Connection& c : connections) fds.push_back(net::poll_entry(c.fd, true));

      int timeout_ms = -1;
      if (paused)
        timeout_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(accept_paused_until - now).count() + 1);
      for (const Connection& c : connections) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
        if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
      }
      if (!net::poll(fds.data(), fds.size(), timeout_ms)) return;
      if (stopping.load()) return;

      now = Clock::now();
      std::vector<Connection> still_open;
      still_open.reserve(connections.size());
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const bool readable = net::ready(fds[i + 2]);
        if (c.draining) {
          if ((readable && drain(c)) || now >= c.deadline) net::close(c.fd);
          else still_open.push_back(c);
          continue;
        }
        if (readable) {
          // One read of at most 4096 bytes per connection, whatever arrives
          // later; a read error counts as nothing read.
          std::array<char, read_size> buf{};
          net::Status status = net::Status::done;
          const std::size_t n = net::receive(c.fd, buf.data(), buf.size(), status);
          if (status == net::Status::would_block) {
            still_open.push_back(c);
            continue;
          }
          answer(c, std::string_view(buf.data(), n));
          still_open.push_back(c);
        } else if (now >= c.deadline) {
          answer(c, {});
          still_open.push_back(c);
        } else {
          still_open.push_back(c);
        }
      }
      connections.swap(still_open);
      if (accepting && net::ready(fds[1])) accept_pending();
    }
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

std::unique_ptr<Server> Server::listen(std::function<void(std::string)> on_callback, Options options) {
  if (!net::start()) return nullptr;
  auto impl = std::make_unique<Impl>(std::move(on_callback), options);
  if (!impl->wakeup.valid()) return nullptr;
  impl->listen_fd = net::listen_loopback(options.port, backlog, impl->port);
  if (impl->listen_fd == net::no_socket) return nullptr;
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return impl_->port; }

void Server::run() { impl_->run(); }

void Server::stop() {
  impl_->stopping.store(true);
  impl_->wakeup.wake();
}

}  // namespace tallyvine::integrations::loopback_server
