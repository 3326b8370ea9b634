#include <tallyvine/updater/soup_http.hpp>

#include <utility>

namespace tallyvine::updater {

Result<UriPtr> parse_url(std::string_view text, const UrlPolicy& policy) {
  const auto bad = [&](std::string_view why) {
    return fail(Code::bad_url, "La dirección de actualización no es válida: " + std::string(why) + ".");
  };
  // An embedded NUL would cut the string at c_str(), so such text is refused before the copy; the
  // 8192 limit bounds what reaches the parser.
  if (text.find('\0') != std::string_view::npos || text.size() > 8192) return bad("contiene caracteres no permitidos");
  const std::string copy(text);
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(copy.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error));
  if (!uri) {
    // The parser's own message is dropped; the caller only gets the fixed reason.
    g_clear_error(&error);
    return bad("no se puede leer");
  }
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return bad("no tiene servidor");
  // Any user, password or userinfo part is refused whatever the scheme.
  if (g_uri_get_userinfo(uri.get()) || g_uri_get_user(uri.get()) || g_uri_get_password(uri.get()))
    return bad("lleva usuario o contraseña");
  if (g_ascii_strcasecmp(scheme, "https") == 0) return uri;
  if (g_ascii_strcasecmp(scheme, "http") == 0 && policy.allow_loopback_http && std::string_view(host) == "127.0.0.1")
    return uri;
  return bad("solo se admite https");
}

namespace {

// The libsoup transfer is cancelled through its GCancellable.
class SoupTransfer final : public Transfer {
 public:
  // Each transfer has its own cancellable; a send or read given it ends with G_IO_ERROR_CANCELLED
  // once cancel() or the stall timer fires.
  SoupTransfer() : cancellable_(g_cancellable_new()) {}
  ~SoupTransfer() override { g_object_unref(cancellable_); }
  SoupTransfer(const SoupTransfer&) = delete;
  SoupTransfer& operator=(const SoupTransfer&) = delete;
  void cancel() override { g_cancellable_cancel(cancellable_); }
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

// 128 KiB, 131072 bytes asked for per read.
constexpr gsize chunk_size = gsize{128} * 1024;

// One GET in flight. It owns itself from start to `finish`; every GIO callback
// it registered has run by then, because GIO always completes an operation,
// cancelled or not.
struct Job {
  SoupSession* session = nullptr;  // own reference
  SoupMessage* message = nullptr;  // own reference
  GInputStream* body = nullptr;    // own reference once sent
  // Shared with the caller's handle, so the cancellable outlives the job's async calls even if the
  // caller drops the handle.
  std::shared_ptr<SoupTransfer> transfer;
  TransferLimits limits;
  ProgressEvents events;
  ChunkSink sink;
  TransferDone done;
  GSource* stall_timer = nullptr;  // own reference
  // Set only by the stall timer, because a stall cancels the same cancellable as cancel() and
  // from_gerror must tell the two apart.
  bool stalled = false;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;

  // message and session are always set by transfer before the job runs, so they are unreferenced
  // without checks.
  ~Job() {
    disarm();
    if (body) g_object_unref(body);
    g_object_unref(message);
    g_object_unref(session);
  }

  void disarm() {
    if (!stall_timer) return;
    g_source_destroy(stall_timer);
    g_source_unref(stall_timer);
    stall_timer = nullptr;
  }

  // Starts the stall clock again; it runs while waiting for the connection and
  // headers and then between chunks.
  void arm() {
    disarm();
    // The timeout is in milliseconds: with 30000 it fires after 30 s unless arm() or disarm() runs
    // first.
    stall_timer = g_timeout_source_new(static_cast<guint>(limits.stall_timeout.count()));
    g_source_set_callback(
        stall_timer,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          job->stalled = true;
          // Cancelling makes the pending send or read finish with an error, which from_gerror
          // reports as a stall; the source stays referenced by stall_timer until disarm().
          g_cancellable_cancel(job->transfer->cancellable());
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // Attached to the thread-default context, so the job must be started on a thread whose context
    // is running.
    g_source_attach(stall_timer, g_main_context_get_thread_default());
  }

  Error from_gerror(GError* error) const {
    Error e{Code::network, "No se pudo descargar la actualización: " + std::string(error->message)};
    // stalled is checked first because a stall also arrives as G_IO_ERROR_CANCELLED.
    if (stalled) e = {Code::stalled, "La descarga de la actualización se detuvo: el servidor dejó de enviar datos."};
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      e = {Code::cancelled, "La descarga de la actualización se canceló."};
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
      e = {Code::truncated, "La descarga de la actualización quedó incompleta: la conexión se cortó."};
    return e;
  }

  void finish(Result<std::uint64_t> result) {
    disarm();
    // done is moved out before the job deletes itself, so the callback runs with no job state left
    // to touch.
    auto callback = std::move(done);
    delete this;
    callback(std::move(result));
  }

  void finish_error(GError* error) {
    Error e = from_gerror(error);
    g_error_free(error);
    finish(std::unexpected(std::move(e)));
  }

  static void on_sent(GObject* source, GAsyncResult* res, gpointer data) {
    auto* job = static_cast<Job*>(data);
    GError* error = nullptr;
    job->body = soup_session_send_finish(SOUP_SESSION(source), res, &error);
    if (!job->body) return job->finish_error(error);
    const guint status = soup_message_get_status(job->message);
    // Only 200 is accepted; with redirects disabled a 3xx response also ends here.
    if (status != SOUP_STATUS_OK)
      return job->finish(fail(Code::network, "El servidor de actualizaciones respondió con el estado HTTP " +
                                                 std::to_string(status) + "."));
    SoupMessageHeaders* headers = soup_message_get_response_headers(job->message);
    // A length is taken only for Content-Length framing; a chunked body leaves total empty and
    // only max_bytes applies.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      job->total = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    // For example an announced 50000000 bytes against a max of 20000000 fails before any body byte
    // is read.
    if (job->total && *job->total > job->limits.max_bytes) return job->finish(job->too_large());
    if (job->events.started) job->events.started(job->total);
    job->read_next();
  }

  Result<std::uint64_t> too_large() const { return updater::too_large(limits.max_bytes); }

  void read_next() {
    // Re-arming before each read makes the stall timeout count the wait between chunks.
    arm();
    g_input_stream_read_bytes_async(body, chunk_size, G_PRIORITY_DEFAULT, transfer->cancellable(), on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* res, gpointer data) {
    auto* job = static_cast<Job*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
    if (!bytes) return job->finish_error(error);
    gsize size = 0;
    const auto* ptr = static_cast<const std::byte*>(g_bytes_get_data(bytes, &size));
    // An empty GBytes marks end of stream.
    if (size == 0) {
      g_bytes_unref(bytes);
      // For example an announced 1000 bytes with 900 received ends as truncated.
      if (job->total && job->received < *job->total)
        return job->finish(
            fail(Code::truncated, "La descarga de la actualización quedó incompleta: la conexión se cortó."));
      g_input_stream_close(job->body, nullptr, nullptr);
      if (job->events.finished) job->events.finished();
      return job->finish(job->received);
    }
    job->received += size;
    // The check runs after adding, so a chunk that crosses a limit never reaches the sink: max
    // 100, received 90, chunk 20 gives 110 and fails.
    if (job->received > job->limits.max_bytes || (job->total && job->received > *job->total)) {
      g_bytes_unref(bytes);
      return job->finish(job->too_large());
    }
    Result<void> sunk = job->sink(std::span(ptr, size));
    g_bytes_unref(bytes);
    // A sink failure ends the transfer with the sink's own error.
    if (!sunk) return job->finish(std::unexpected(std::move(sunk.error())));
    if (job->events.progress) job->events.progress(size);
    job->read_next();
  }
};

}  // namespace

std::shared_ptr<Transfer> transfer(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                   ProgressEvents events, ChunkSink sink, TransferDone done) {
  auto handle = std::make_shared<SoupTransfer>();
  // Freed only in finish(), which every path of on_sent and on_read ends in.
  auto* job = new Job;
  job->session = SOUP_SESSION(g_object_ref(session));
  job->message = soup_message_new_from_uri("GET", const_cast<GUri*>(uri));
  // The signature covers the bytes as published: no content coding, so sizes
  // and progress count exactly those bytes, and no redirect to another place.
  soup_message_disable_feature(job->message, SOUP_TYPE_CONTENT_DECODER);
  soup_message_add_flags(job->message, SOUP_MESSAGE_NO_REDIRECT);
  job->transfer = handle;
  job->limits = limits;
  job->events = std::move(events);
  job->sink = std::move(sink);
  job->done = std::move(done);
  // Armed before sending so the stall clock covers connecting and waiting for headers.
  job->arm();
  soup_session_send_async(session, job->message, G_PRIORITY_DEFAULT, handle->cancellable(), Job::on_sent, job);
  return handle;
}

std::shared_ptr<Transfer> fetch_text(SoupSession* session, const GUri* uri, const TransferLimits& limits,
                                     TextDone done) {
  TextCollector collect = collect_text(std::move(done));
  return transfer(session, uri, limits, {}, std::move(collect.sink), std::move(collect.done));
}

}  // namespace tallyvine::updater
