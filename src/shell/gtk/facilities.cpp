// The GTK side of the facilities: windows' traits, monitors, dialogs, HTTP
// through libsoup and notifications through GApplication.
#include <memory>

#include <tallyvine/shell/paths.hpp>

#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

// A null GdkMonitor, meaning GDK found none, becomes nullopt, which the monitor queries below pass
// straight on. geo is the whole monitor rectangle, and work is the part left free of panels and
// docks. A monitor without a model string keeps the default name.
std::optional<core::Monitor> monitor_of(GdkMonitor* m) {
  if (!m) return std::nullopt;
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  core::Monitor out;
  if (const char* model = gdk_monitor_get_model(m)) out.name = model;
  out.position = {geo.x, geo.y};
  out.size = {geo.width, geo.height};
  out.work_position = {work.x, work.y};
  out.work_size = {work.width, work.height};
  out.scale_factor = gdk_monitor_get_scale_factor(m);
  return out;
}

// Precondition: w is a WindowImpl; static_cast does not check this.
GtkWindow* gtk_window_of(Window& w) { return static_cast<WindowImpl&>(w).gtk_window(); }

// Needs an open window, since gtk_window_of returns null for a closed one.
GdkDisplay* display_of(Window& w) { return gtk_widget_get_display(GTK_WIDGET(gtk_window_of(w))); }

// Runs a dialog without blocking the loop; `on_response` gets the response.
void run_dialog(GtkWidget* dialog, std::function<void(int)> on_response) {
  // The callback moves to the heap and is owned by the signal connection from then on. The destroy
  // notify deletes it when the handler is dropped, which happens when the dialog is destroyed.
  auto* fn = new std::function<void(int)>(std::move(on_response));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        (*static_cast<std::function<void(int)>*>(data))(response);
        // The dialog is destroyed only after the callback returns, so the callback can still read
        // from it (file_dialog fetches its filenames here).
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      fn, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); }, GConnectFlags(0));
  // Returns at once; the response comes later from the main loop, unlike gtk_dialog_run, which
  // would block.
  gtk_widget_show_all(dialog);
}

}  // namespace

bool AppImpl::is_open(const Window& window) const {
  // Open means gtk_window() is non-null; a closed WindowImpl may still exist with window_ cleared.
  return static_cast<const WindowImpl&>(window).gtk_window() != nullptr;
}

core::WindowTraits AppImpl::traits(Window& window) {
  auto& w = static_cast<WindowImpl&>(window);
  GtkWindow* g = w.gtk_window();
  core::WindowTraits t;
  // A closed window yields default-constructed traits.
  if (!g) return t;
  t.closable = gtk_window_get_deletable(g);
  t.decorated = gtk_window_get_decorated(g);
  t.enabled = gtk_widget_get_sensitive(GTK_WIDGET(g));
  t.fullscreen = w.has_toplevel_fullscreen();
  t.resizable = gtk_window_get_resizable(g);
  return t;
}

bool AppImpl::prefers_dark_theme() {
  gboolean dark = FALSE;
  // Reads the GtkSettings property only; the result is whatever GTK's settings hold for the
  // application.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

std::vector<core::Monitor> AppImpl::monitors(Window& window) {
  GdkDisplay* display = display_of(window);
  std::vector<core::Monitor> list;
  // The count is taken from GDK on each pass; any null monitor is skipped, so the list can be
  // shorter than the count.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    if (auto m = monitor_of(gdk_display_get_monitor(display, i))) list.push_back(std::move(*m));
  return list;
}

std::optional<core::Monitor> AppImpl::primary_monitor(Window& window) {
  return monitor_of(gdk_display_get_primary_monitor(display_of(window)));
}

std::optional<core::Monitor> AppImpl::current_monitor(Window& window) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(gtk_window_of(window)));
  // A GdkWindow exists only once the widget is realized; before that the answer is nullopt.
  return gw ? monitor_of(gdk_display_get_monitor_at_window(display_of(window), gw)) : std::nullopt;
}

std::optional<core::Monitor> AppImpl::monitor_at(Window& window, Position point) {
  // The point is in global screen coordinates; GDK returns the monitor that holds it or, if none
  // does, a nearby one.
  return monitor_of(gdk_display_get_monitor_at_point(display_of(window), point.x, point.y));
}

Position AppImpl::cursor_position(Window& window) {
  GdkSeat* seat = gdk_display_get_default_seat(display_of(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0, y = 0;
  // Without a seat or pointer the result stays (0, 0).
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

std::string AppImpl::engine_version() const {
  // The runtime WebKit version as major.minor.micro, joined with dots.
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

void AppImpl::message_dialog(Window& window, core::MessageDialog d, std::function<void()> done) {
  // error and warning map to their GTK types; every other kind is shown as information.
  const GtkMessageType type = d.kind == core::MessageKind::error     ? GTK_MESSAGE_ERROR
                              : d.kind == core::MessageKind::warning ? GTK_MESSAGE_WARNING
                                                                     : GTK_MESSAGE_INFO;
  // The "%s" format keeps a % in the message from being read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(gtk_window_of(window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             d.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  // The response is ignored; done runs once however the dialog is dismissed.
  run_dialog(dialog, [done = std::move(done)](int) { done(); });
}

void AppImpl::file_dialog(Window& window, core::FileDialog d, core::FileDialogDone done) {
  // save wins over directory: with both set, the dialog is a save dialog.
  GtkFileChooserAction action = d.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (d.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(d.title.c_str(), gtk_window_of(window), action, "_Cancelar",
                                                  GTK_RESPONSE_CANCEL, d.save ? "_Guardar" : "_Abrir",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, d.multiple);
  if (d.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& f : d.filters) {
    auto* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Each extension becomes a glob, so "png" gives "*.png"; extensions are expected without the
    // dot.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (const auto& def = d.default_path) {
    // In a save dialog a path that is not a directory splits into folder and proposed name:
    // "/tmp/out/report.pdf" opens "/tmp/out" with "report.pdf" filled in. Any other path is used
    // whole as the start folder.
    if (d.save && !g_file_test(def->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, paths::dirname(*def).c_str());
      gtk_file_chooser_set_current_name(chooser, paths::basename(*def).c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, def->c_str());
    }
  }
  // Capturing dialog is valid because run_dialog destroys it only after this callback returns.
  run_dialog(dialog, [dialog, multiple = d.multiple, done = std::move(done)](int response) {
    // Cancel, closing the dialog or any other response gives nullopt, which differs from an
    // accepted empty result.
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    auto* answered = GTK_FILE_CHOOSER(dialog);
    // take_string frees the GTK string and yields "" for null, so a single selection always gives
    // a vector of one.
    if (!multiple) return done(std::vector<std::string>{take_string(gtk_file_chooser_get_filename(answered))});
    std::vector<std::string> files;
    GSList* list = gtk_file_chooser_get_filenames(answered);
    // take_string frees each element's string, so the list itself is then freed with g_slist_free
    // and not a full free.
    for (GSList* l = list; l; l = l->next) files.push_back(take_string(static_cast<char*>(l->data)));
    g_slist_free(list);
    done(std::move(files));
  });
}

void AppImpl::fetch(const core::HttpRequest& request, CommandDone done) {
  auto message = Ref<SoupMessage>::adopt(
      soup_message_new_from_uri(request.method.c_str(), static_cast<GUri*>(request.url.native())));
  SoupMessage* msg = message.get();
  if (!msg) return done(std::unexpected(std::string("http.fetch: invalid url or method")));
  // Redirects could leave the allow-list; the page sees them and decides.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  auto* headers = soup_message_get_request_headers(msg);
  for (const auto& [name, value] : request.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (request.body) {
    // The body is copied into a GBytes; the message keeps its own reference, so this one is
    // dropped right away.
    auto* bytes = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(msg, nullptr, bytes);
    g_bytes_unref(bytes);
  }
  // The body is read in pieces and refused once it passes the cap: a page
  // call must not make the shell hold an answer of any size.
  struct Pending {
    // Holding a Ref keeps the message alive across the async callbacks, after fetch has returned
    // and dropped its own Ref.
    Ref<SoupMessage> msg;
    CommandDone done;
    std::size_t max_body;
    Ref<GInputStream> stream;
    std::string body;

    void fail(const std::string& text) { done(std::unexpected("http.fetch failed: " + text)); }
    std::string too_large() const {
      // Whole MiB, rounded down: a cap of 10485760 bytes reads "10 MiB".
      return "the response body is larger than " + std::to_string(max_body / (std::size_t{1024} * 1024)) + " MiB";
    }
    // Builds {status, statusText, headers, body}. headers is a list of [name, value] pairs in the
    // order libsoup yields them, so a repeated header appears once for each occurrence.
    void answer() {
      Json out = Json::object();
      out["status"] = static_cast<int>(soup_message_get_status(msg.get()));
      const char* reason = soup_message_get_reason_phrase(msg.get());
      out["statusText"] = reason ? reason : "";
      Json::array_t hs;
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg.get()));
      const char *name = nullptr, *value = nullptr;
      while (soup_message_headers_iter_next(&it, &name, &value))
        hs.emplace_back(Json::array_t{Json(name), Json(value)});
      out["headers"] = std::move(hs);
      out["body"] = std::move(body);
      done(std::move(out));
    }
    // Ownership of Pending moves into the async call through release() and back into a unique_ptr
    // in the callback, so exactly one owner exists at any time and every exit path frees it.
    static void read_more(std::unique_ptr<Pending> pending) {
      GInputStream* stream = pending->stream.get();
      // Reads at most 64 KiB per call.
      g_input_stream_read_bytes_async(
          stream, gsize{64} * 1024, G_PRIORITY_DEFAULT, nullptr,
          [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            GError* raw = nullptr;
            OwnedBytes chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &raw));
            OwnedError err(raw);
            // A null chunk means the read failed; err carries the reason.
            if (!chunk) return p->fail(error_text(err.get()));
            gsize n = 0;
            const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &n));
            // A zero-length chunk marks the end of the stream, and only then is the answer sent.
            if (n == 0) return p->answer();
            // body.size() never exceeds max_body, so the subtraction cannot wrap. With a cap of
            // 100, 90 bytes held and a 20-byte chunk, 20 > 10 and the call fails.
            if (n > p->max_body - p->body.size()) return p->fail(p->too_large());
            p->body.append(bytes, n);
            read_more(std::move(p));
          },
          pending.release());
    }
  };
  // Raw until the send callback adopts it; stream and body start empty.
  auto* pending = new Pending{message, std::move(done), request.max_body_bytes, {}, {}};
  soup_session_send_async(
      http_session(), msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* res, gpointer data) {
        // Adopted here, so Pending is freed on every early return below unless it is handed on to
        // read_more.
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* raw = nullptr;
        auto stream = Ref<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(session), res, &raw));
        OwnedError err(raw);
        if (!stream) return p->fail(error_text(err.get()));
        // An announced length over the cap is refused before a byte is read.
        const goffset announced =
            soup_message_headers_get_content_length(soup_message_get_response_headers(p->msg.get()));
        // A length of 0 or less means none was announced (or it was empty); such bodies go on to
        // the per-chunk check in read_more.
        if (announced > 0 && static_cast<std::uint64_t>(announced) > p->max_body) return p->fail(p->too_large());
        p->stream = std::move(stream);
        Pending::read_more(std::move(p));
      },
      pending);
}

void AppImpl::notify(const core::Notification& n) {
  auto notification = Ref<GNotification>::adopt(g_notification_new(n.title.c_str()));
  if (n.body) g_notification_set_body(notification.get(), n.body->c_str());
  // With a tag, a later notification with the same tag replaces the earlier one; with no tag it
  // gets no id to replace or withdraw it by.
  g_application_send_notification(gapplication(), n.tag ? n.tag->c_str() : nullptr, notification.get());
}

}  // namespace tallyvine::shell::gtk
