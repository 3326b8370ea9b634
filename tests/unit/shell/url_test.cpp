// The plain URL parser of the Windows build: what it accepts, the parts it
// reads and the form it hands on, and what it refuses because GLib (the parser
// on Linux) or another reader would take it differently. tests/fuzz/plain_url
// holds it to GLib's reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <tallyvine/shell/permissions.hpp>

namespace {

using tallyvine::shell::parse_plain_url;
using tallyvine::shell::url_text;

TEST(PlainUrl, AcceptedAndWrittenOut) {
  struct Case {
    const char* name;
    const char* url;
    const char* host;  // nullptr: no authority
    int port;
    const char* path;
    const char* written;
  } cases[] = {
      {"page with a query and a fragment", "https://abc.supabase.co/rest/v1/x?select=*&id=eq.1#top", "abc.supabase.co",
       443, "/rest/v1/x", "https://abc.supabase.co/rest/v1/x?select=*&id=eq.1#top"},
      {"scheme in upper case", "HTTPS://Accounts.Google.com/", "Accounts.Google.com", 443, "/",
       "https://Accounts.Google.com/"},
      {"default port written", "https://a.example:443/x", "a.example", 443, "/x", "https://a.example/x"},
      {"default port with leading zeros", "https://a.example:0443/x", "a.example", 443, "/x", "https://a.example/x"},
      {"loopback with its port", "http://127.0.0.1:54321/auth", "127.0.0.1", 54321, "/auth",
       "http://127.0.0.1:54321/auth"},
      {"empty path of a web scheme", "https://a.example", "a.example", 443, "/", "https://a.example/"},
      {"empty query and fragment kept", "https://a.example/?#", "a.example", 443, "/", "https://a.example/?#"},
      {"escapes of reserved characters", "https://a.example/a%2Fb?q=%3D%20", "a.example", 443, "/a%2Fb",
       "https://a.example/a%2Fb?q=%3D%20"},
      {"@ in the path", "https://a.example/a@evil.example", "a.example", 443, "/a@evil.example",
       "https://a.example/a@evil.example"},
      {"mailbox", "mailto:soporte@tallyvine.com?subject=Hola", nullptr, -1, "soporte@tallyvine.com",
       "mailto:soporte@tallyvine.com?subject=Hola"},
      {"no authority", "https:allowed.example/", nullptr, 443, "allowed.example/", "https:allowed.example/"},
      {"port zero is read, the scope refuses it", "https://a.example:0/", "a.example", 0, "/", "https://a.example:0/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = parse_plain_url(c.url);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->host, c.host ? std::optional<std::string>(c.host) : std::nullopt);
    EXPECT_FALSE(parts->userinfo);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->path, c.path);
    EXPECT_EQ(url_text(*parts), c.written);
  }
}

TEST(PlainUrl, Refused) {
  struct Case {
    const char* name;
    const char* url;
  } cases[] = {
      {"relative", "/login"},
      {"empty", ""},
      {"no scheme", "//a.example/"},
      {"user information", "https://evil@a.example/"},
      {"password", "https://a.example:x@evil.example/"},
      {"backslash", "https://a.example\\@evil.example/"},
      {"backslash in the path", "https://a.example/a\\b"},
      {"percent escape in the host", "https://a.example%40evil.example/"},
      {"IPv6 literal", "https://[::1]/"},
      {"semicolon in the authority", "https://a.example;b/"},
      {"empty host", "https:///x"},
      {"empty port", "https://a.example:/"},
      {"port out of range", "https://a.example:65536/"},
      {"port with a sign", "https://a.example:+443/"},
      {"tab", "https://a.exa\tmple/"},
      {"space", "https://a.example /"},
      {"byte above ASCII", "https://a.example/\xC3\xB1"},
      {"double quote", "https://a.example/\"x\""},
      {"brace", "https://a.example/{x}"},
      {"dot segment", "https://a.example/a/../b"},
      {"single dot segment", "https://a.example/./b"},
      {"escape of an unreserved character", "https://a.example/%41"},
      {"escape in lower case", "https://a.example/a%2fb"},
      {"cut escape", "https://a.example/?q=100%"},
      {"second hash", "https://a.example/#a#b"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_plain_url(c.url)) << c.name;
}

}  // namespace
