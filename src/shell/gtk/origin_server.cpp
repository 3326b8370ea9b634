#include <cstring>
#include <future>
#include <thread>

#include <libsoup/soup.h>

#include <string>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/settings.hpp>
#include <tallyvine/shell/glib.hpp>

#include "origin_server.hpp"

namespace tallyvine::shell::gtk {

using glib::error_text;
using glib::OwnedError;
using glib::OwnedMainContext;
using glib::Ref;

namespace {

struct Origin {
  const bundle::Tables* tables;
  std::string policy;
  std::string host;  // the only Host header we answer: "127.0.0.1:<port>"
};

// Answers a request that is refused before its body is read, and closes the
// connection. libsoup reads (and keeps) a request's body before it writes any
// answer, even one set from an early handler, so the connection is taken from
// it and answered by hand: the answer, then our half of the close, and a moment
// later the socket itself. Whatever the client goes on sending stays in the
// kernel's receive buffer, whose size the kernel bounds, and is never read.
void refuse(SoupServerMessage* msg, guint status, const char* text, const char* allow = nullptr) {
  std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(std::strlen(text)) +
      "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\n";
  if (allow) answer += std::string("Allow: ") + allow + "\r\n";
  answer += "\r\n";
  if (std::string_view(soup_server_message_get_method(msg)) != "HEAD") answer += text;
  // After this call `msg` belongs to nobody here; libsoup frees it.
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (!stream) return;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(), nullptr, nullptr,
                            nullptr);
  if (G_IS_SOCKET_CONNECTION(stream))
    g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)), FALSE, TRUE, nullptr);
  GSource* later = g_timeout_source_new_seconds(1);
  g_source_set_callback(
      later,
      [](gpointer data) -> gboolean {
        g_io_stream_close(G_IO_STREAM(data), nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      stream, g_object_unref);
  g_source_attach(later, g_main_context_get_thread_default());
  g_source_unref(later);
}

// Runs as soon as the request's headers are in, before libsoup reads any body.
// This origin only serves files: anything that carries a body, asks with
// another method or names another host is answered and closed here, so a page
// in the user's browser posting gigabytes at the port costs nothing.
void screen(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  const auto* origin = static_cast<const Origin*>(data);
  const std::string_view method = soup_server_message_get_method(msg);
  if (method != "GET" && method != "HEAD") {
    refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed", "GET, HEAD");
    return;
  }
  auto* request_headers = soup_server_message_get_request_headers(msg);
  // A page of another site that rebinds its own host name to 127.0.0.1 reaches
  // this port with its own name in Host; answering only our exact origin keeps
  // the bundle and its storage out of its reach.
  const char* host = soup_message_headers_get_one(request_headers, "Host");
  if (!host || origin->host != host) {
    refuse(msg, SOUP_STATUS_MISDIRECTED_REQUEST, "wrong host");
    return;
  }
  const SoupEncoding encoding = soup_message_headers_get_encoding(request_headers);
  if (encoding != SOUP_ENCODING_NONE &&
      (encoding != SOUP_ENCODING_CONTENT_LENGTH || soup_message_headers_get_content_length(request_headers) != 0)) {
    refuse(msg, SOUP_STATUS_BAD_REQUEST, "a request to this origin carries no body");
    return;
  }
}

void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  const auto* origin = static_cast<const Origin*>(data);
  auto* response_headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(response_headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(response_headers, "Cache-Control", "no-cache");
  // libsoup hands over the path already percent-decoded, and the path rule
  // decodes once more. Escaping "%" again makes the two steps one decoding, so
  // "%252D" names a literal "%2D" and not "-".
  const char* decoded = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string path;
  for (const char* c = decoded && *decoded ? decoded : "/"; *c; ++c) {
    if (*c == '%') path += "%25";
    else path += *c;
  }
  bundle::Response r = bundle::serve(*origin->tables, path, origin->policy);
  soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
  if (r.csp) soup_message_headers_replace(response_headers, "Content-Security-Policy", r.csp->c_str());
  // libsoup sends the headers and Content-Length of this body for HEAD but
  // leaves the body itself out.
  soup_server_message_set_response(msg, r.content_type.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
}

// Connections are taken from the listening socket here and handed to libsoup
// one by one, because libsoup's own listener gives up for good the first time
// accept() fails: once the process has run out of descriptors, this origin
// would never answer again. Here a failed accept is retried shortly, the
// number of open connections is capped (one past the cap is closed at once, so
// a flood drains the kernel's queue instead of waiting in it), and a
// connection on which nothing moves for a few seconds is closed.
constexpr int max_connections = 128;
constexpr guint idle_seconds = 5;
constexpr guint accept_retry_ms = 100;

// Made once and never freed: the listener lives as long as the process.
struct Listener {
  SoupServer* server;  // borrowed; lives as long as the thread
  GSocket* socket;     // the listening socket, owned
  int open = 0;
};

void watch(Listener* listener);

gboolean on_incoming(GSocket*, GIOCondition, gpointer data) {
  auto* listener = static_cast<Listener*>(data);
  while (true) {
    GError* raw = nullptr;
    auto connection = Ref<GSocket>::adopt(g_socket_accept(listener->socket, nullptr, &raw));
    OwnedError err(raw);
    if (!connection) {
      if (g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return G_SOURCE_CONTINUE;
      // Out of descriptors, most likely. The connection waits in the kernel's
      // queue; listening resumes once some have been closed.
      GSource* later = g_timeout_source_new(accept_retry_ms);
      g_source_set_callback(
          later,
          [](gpointer self) -> gboolean {
            watch(static_cast<Listener*>(self));
            return G_SOURCE_REMOVE;
          },
          listener, nullptr);
      g_source_attach(later, g_main_context_get_thread_default());
      g_source_unref(later);
      return G_SOURCE_REMOVE;
    }
    if (listener->open >= max_connections) {
      g_socket_close(connection.get(), nullptr);
      continue;
    }
    // Every wait of libsoup on this socket, for a request or for the client to
    // take more of an answer, ends after this long.
    g_socket_set_timeout(connection.get(), idle_seconds);
    auto stream = Ref<GSocketConnection>::adopt(g_socket_connection_factory_create_connection(connection.get()));
    ++listener->open;
    g_object_weak_ref(
        G_OBJECT(stream.get()), [](gpointer self, GObject*) { --static_cast<Listener*>(self)->open; }, listener);
    auto local = Ref<GSocketAddress>::adopt(g_socket_get_local_address(connection.get(), nullptr));
    auto remote = Ref<GSocketAddress>::adopt(g_socket_get_remote_address(connection.get(), nullptr));
    // On failure the stream is closed when its last reference goes below.
    soup_server_accept_iostream(listener->server, G_IO_STREAM(stream.get()), local.get(), remote.get(), nullptr);
  }
}

void watch(Listener* listener) {
  // The static analyzer loses the socket's pointer on its way through
  // Ref::release() into the listener and takes it for uninitialised.
  // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage)
  GSource* source = g_socket_create_source(listener->socket, G_IO_IN, nullptr);
  g_source_set_callback(source, G_SOURCE_FUNC(on_incoming), listener, nullptr);
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

}  // namespace

Result<void> start_origin_server(const Context& context) {
  if (!context.bundle) return fail("the application context has no web bundle");
  auto* origin = new Origin{context.bundle, std::string(context.config.production_csp),
                            "127.0.0.1:" + std::to_string(context.config.local_origin_port)};
  const int port = context.config.local_origin_port;
  std::promise<std::string> bound;
  auto outcome = bound.get_future();
  // The server lives on its own thread and main context for the life of the
  // process; the thread is never joined.
  std::thread([origin, port, &bound] {
    OwnedMainContext ctx(g_main_context_new());
    g_main_context_push_thread_default(ctx.get());
    const std::string product(settings::product_name);
    auto server =
        Ref<SoupServer>::adopt(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", product.c_str(), nullptr)));
    soup_server_add_early_handler(server.get(), nullptr, screen, origin, nullptr);
    soup_server_add_handler(server.get(), nullptr, handle, origin, nullptr);
    auto address = Ref<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto socket_address =
        Ref<GSocketAddress>::adopt(g_inet_socket_address_new(address.get(), static_cast<guint16>(port)));
    // The socket is bound with SO_REUSEADDR (allow_reuse): connections that
    // this origin closed first linger in TIME_WAIT for a minute, and without it
    // a restart or a relaunch within that minute could not bind. On Linux the
    // option never lets two listeners share the port, so a port held by another
    // program still fails here.
    GError* raw = nullptr;
    auto socket =
        Ref<GSocket>::adopt(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &raw));
    if (!socket || !g_socket_bind(socket.get(), socket_address.get(), TRUE, &raw) ||
        !g_socket_listen(socket.get(), &raw)) {
      OwnedError err(raw);
      bound.set_value(error_text(err.get()));
      return;
    }
    g_socket_set_blocking(socket.get(), FALSE);
    watch(new Listener{server.get(), socket.release()});
    bound.set_value({});
    auto* loop = g_main_loop_new(ctx.get(), FALSE);
    g_main_loop_run(loop);
  }).detach();
  std::string error = outcome.get();
  if (!error.empty())
    return fail("cannot serve the local app origin on 127.0.0.1:" + std::to_string(port) + ": " + error +
                " (is another program using the port?)");
  return {};
}

}  // namespace tallyvine::shell::gtk
