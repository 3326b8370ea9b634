#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 over Winsock that answers each path with
// a canned response and can misbehave on purpose: stop sending after some
// bytes and keep the connection open (a stall), or close early (a
// truncation). It serves each connection on its own thread.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tvtest {

class WinsockHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body = {};
    bool chunked = false;                         // Transfer-Encoding: chunked, no length
    std::size_t stall_after = std::string::npos;  // send this much, then wait for the client to go
    std::size_t close_after = std::string::npos;  // send this much, then close
    std::string headers = {};                     // extra header lines, each ending with \r\n
  };

  WinsockHttpServer() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen on loopback");
    int len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~WinsockHttpServer() {
    stopping_ = true;
    ::closesocket(listener_);
    acceptor_.join();
    for (auto& t : workers_) t.join();
    WSACleanup();
  }

  WinsockHttpServer(const WinsockHttpServer&) = delete;
  WinsockHttpServer& operator=(const WinsockHttpServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void set(const std::string& path, Response r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }

  // The request heads received, in order.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      SOCKET s = ::accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, s] {
        serve(s);
        ::closesocket(s);
      });
    }
  }

  static bool send_all(SOCKET s, const char* data, std::size_t n) {
    while (n > 0) {
      const int w = ::send(s, data, static_cast<int>(std::min<std::size_t>(n, 65536)), 0);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  void serve(SOCKET s) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int r = ::recv(s, buf, sizeof buf, 0);
      if (r <= 0) return;
      request.append(buf, static_cast<std::size_t>(r));
    }
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Response r;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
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
    if (!send_all(s, head.data(), head.size())) return;
    const std::size_t limit = std::min({payload.size(), r.stall_after, r.close_after});
    if (!send_all(s, payload.data(), limit)) return;
    if (r.stall_after != std::string::npos) {
      // Hold the connection open until the client gives up or the server stops.
      WSAPOLLFD p{s, POLLRDNORM, 0};
      for (int i = 0; i < 200 && !stopping_; ++i)
        if (WSAPoll(&p, 1, 50) > 0) break;
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Response> routes_;
  std::vector<std::string> requests_;
};

}  // namespace tvtest
