#pragma once
// Shared pieces of the updater tests: a throwaway folder, the real minisign
// command, a loopback HTTP server on real sockets, and a main-loop runner.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tvtest {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tv-updater-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    // Undo what a test may have done to make the folder read-only.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline std::vector<std::string> list_dir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a command from an argument vector (no shell) and throws when it fails.
inline void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ok = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                                   &status, &error);
  std::string message = ok ? std::string(err ? err : "") : std::string(error->message);
  g_free(out);
  g_free(err);
  g_clear_error(&error);
  if (!ok || !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("command failed: " + args[0] + " " + (args.size() > 1 ? args[1] : "") + ": " + message);
}

// A minisign key pair made for this run, unencrypted (-W).
struct KeyPair {
  fs::path pub, sec;
  std::string pub_text() const { return read_file(pub); }
  std::string setting() const {
    const std::string text = pub_text();
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string s(b64);
    g_free(b64);
    return s;
  }
};

inline KeyPair make_keys(const fs::path& dir, const std::string& name) {
  KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  run({TV_MINISIGN, "-G", "-W", "-p", k.pub.string(), "-s", k.sec.string()});
  return k;
}

// Signs `file` and returns the text of its signature file.
inline std::string sign(const KeyPair& k, const fs::path& file, const std::string& trusted_comment,
                        bool legacy = false) {
  const fs::path sig = file.string() + ".minisig";
  std::vector<std::string> args{TV_MINISIGN,   "-S", "-s",         k.sec.string(), "-m",
                                file.string(), "-x", sig.string(), "-t",           trusted_comment};
  if (legacy) args.emplace_back("-l");
  run(args);
  return read_file(sig);
}

// Iterates the thread-default main context until `done` holds, or fails after
// `limit` so a broken transfer cannot hang the suite.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path with a canned
// response, and can misbehave on purpose: stop sending after some bytes and
// keep the connection open (a stall), or close early (a truncation).
class LoopbackServer {
 public:
  struct Response {
    int status = 200;
    std::string body = {};
    bool chunked = false;                         // Transfer-Encoding: chunked, no length
    std::size_t stall_after = std::string::npos;  // send this much, then wait for the client to go
    std::size_t close_after = std::string::npos;  // send this much, then close
    std::string headers = {};                     // extra header lines, each ending with \r\n
  };

  LoopbackServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
      throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& t : workers_) t.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  void set(const std::string& path, Response r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  static bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  void serve(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) return;
      request.append(buf, static_cast<std::size_t>(r));
    }
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Response r;
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      auto it = routes_.find(path);
      if (it == routes_.end()) r.status = 404;
      else r = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Error") + "\r\n";
    head += "Connection: close\r\n" + r.headers;
    if (r.chunked) head += "Transfer-Encoding: chunked\r\n";
    else head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    std::string payload = r.body;
    if (r.chunked) {
      // 4 KiB chunks, the last one empty.
      std::string out;
      for (std::size_t i = 0; i < r.body.size(); i += 4096) {
        const std::string part = r.body.substr(i, 4096);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
      }
      payload = out + "0\r\n\r\n";
    }
    if (!send_all(fd, head.data(), head.size())) return;
    const std::size_t limit = std::min({payload.size(), r.stall_after, r.close_after});
    if (!send_all(fd, payload.data(), limit)) return;
    if (r.stall_after != std::string::npos) {
      // Hold the connection open until the client gives up or the server stops.
      pollfd p{fd, POLLIN, 0};
      for (int i = 0; i < 200 && !stopping_; ++i)
        if (::poll(&p, 1, 50) > 0) break;
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Response> routes_;
  std::map<std::string, int> hits_;
};

}  // namespace tvtest
