#pragma once
// One HTTP request through WinHTTP, for the fetch facility. The caller has
// parsed and checked the URL; the request goes to exactly the host, port and
// target it hands over, which are never read from a URL text again.
//
// Nothing is done behind the caller's back: no redirect is followed (a 3xx is
// answered as it came), no content coding is decoded, no cookie is stored or
// sent, and no credentials of the user are offered to a server that asks.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyvine::win32 {

struct FetchRequest {
  bool secure = true;  // https
  std::string host;    // a name or an IPv4 address, as checked
  std::uint16_t port = 443;
  std::string target;  // path and query, beginning with '/', printable ASCII
  std::string method;  // a token such as "GET"
  // Sent in this order, a name given twice twice. The names that frame the
  // message (Host, Content-Length, Transfer-Encoding, Connection and the
  // like) belong to the connection and are refused.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // sent with its Content-Length
  std::size_t max_body_bytes = 0;   // a longer response body fails the call
};

struct FetchResponse {
  int status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;                                          // the bytes as received
};

// The response, or an English text that says what failed.
using FetchDone = std::function<void(std::expected<FetchResponse, std::string>)>;

// Sends the request on a thread of its own and hands the outcome to `done`
// through `post`, which is called once, from that thread, and must run its
// function on the caller's loop. The connection is given up after 30 s
// without connecting and after 60 s without a byte while sending or
// receiving.
void fetch(FetchRequest request, std::function<void(std::function<void()>)> post, FetchDone done);

}  // namespace tallyvine::win32
