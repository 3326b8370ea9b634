#include <tallyvine/updater/soup_http.hpp>

#include <gtest/gtest.h>

#include <optional>

#include "support.hpp"

namespace {

using namespace tallyvine::updater;
using namespace std::chrono_literals;
using namespace tvtest;

// An https server on 127.0.0.1 with a certificate made for this run, serving
// one body. It runs its own main context on its own thread.
class TlsServer {
 public:
  TlsServer(const fs::path& cert, const fs::path& key, std::string body) : body_(std::move(body)) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    if (!certificate) throw std::runtime_error(std::string("certificate: ") + error->message);
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(
        server_, "/",
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
          const auto& served = static_cast<TlsServer*>(self)->body_;
          soup_server_message_set_status(msg, 200, nullptr);
          soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, served.data(),
                                           served.size());
        },
        this, nullptr);
    if (!soup_server_listen_local(
            server_, 0, static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
            &error))
      throw std::runtime_error(std::string("listen: ") + error->message);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }

  ~TlsServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_context_push_thread_default(context_);
    g_object_unref(server_);
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::string body_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::thread thread_;
};

Result<std::string> fetch(SoupSession* session, const std::string& url) {
  auto uri = parse_url(url, {});
  EXPECT_TRUE(uri) << url;
  std::optional<Result<std::string>> out;
  auto t = fetch_text(session, uri->get(), {.max_bytes = 1 << 20, .stall_timeout = 10s},
                      [&](Result<std::string> r) { out = std::move(r); });
  EXPECT_TRUE(run_until([&] { return out.has_value(); }));
  return std::move(*out);
}

TEST(Https, TheCertificateDecides) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC 12's LeakSanitizer crashes at exit while scanning the thread-local
  // storage of GIO's TLS module, which GIO loads with dlopen (a libsanitizer
  // fault, not a leak). The plain test run covers this case.
  GTEST_SKIP() << "LeakSanitizer cannot scan the dlopen-ed TLS module";
#endif
  TempDir dir;
  const fs::path cert = dir / "cert.pem", key = dir / "key.pem";
  run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out",
       cert.string()});
  TlsServer server(cert, key, "{\"version\": \"1.0.1\"}");

  // The system's trust store does not know this certificate: refused.
  SoupSession* plain = soup_session_new();
  auto refused = fetch(plain, server.url("/latest.json"));
  g_object_unref(plain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, Code::network);
  EXPECT_NE(refused.error().message.find("TLS"), std::string::npos) << refused.error().message;

  // A session that trusts it reads the feed over https.
  GError* error = nullptr;
  GTlsDatabase* trust = g_tls_file_database_new(cert.c_str(), &error);
  ASSERT_TRUE(trust) << error->message;
  SoupSession* trusting = soup_session_new_with_options("tls-database", trust, nullptr);
  g_object_unref(trust);
  auto read = fetch(trusting, server.url("/latest.json"));
  g_object_unref(trusting);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, "{\"version\": \"1.0.1\"}");
}

}  // namespace
