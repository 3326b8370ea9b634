// The facility operations pages may call. The permission check has run before
// anything here; scoped operations (open, fetch, file write) check their scope
// themselves, right before acting.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <tallyvine/shell/paths.hpp>
#include <tallyvine/shell/permissions.hpp>

#include "backend.hpp"

namespace tallyvine::shell::gtk {

namespace {

using Op = std::function<void(AppImpl&, WindowImpl&, const Json&, CommandDone&)>;

// Failures travel as the unexpected branch of CommandResult, carrying only the message text that
// the page receives.
CommandResult error(std::string text) { return std::unexpected(std::move(text)); }
// With no argument the success value is a null Json, which is what operations with nothing to
// report answer.
CommandResult ok(Json value = {}) { return value; }

std::string not_available(std::string_view name) {
  return std::string(name) + " is not available in this application";
}

// Converts a Size to the {"width","height"} object shape shared by the window and monitor answers.
Json size_json(Size s) {
  Json j = Json::object();
  j["width"] = (s.width);
  j["height"] = (s.height);
  return j;
}

Json position_json(Position p) {
  Json j = Json::object();
  j["x"] = (p.x);
  j["y"] = (p.y);
  return j;
}

// A null monitor gives a null Json, so primary_monitor or current_monitor answer null when GDK has
// no monitor to report. The workarea is the part of the geometry that GDK reports as free of
// panels and docks.
Json monitor_json(GdkMonitor* m) {
  if (!m) return {};
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  Json j = Json::object();
  const char* model = gdk_monitor_get_model(m);
  // The model string may be absent, and then name is null rather than an empty string.
  j["name"] = (model ? Json(model) : Json());
  j["position"] = (position_json({geo.x, geo.y}));
  j["size"] = (size_json({geo.width, geo.height}));
  j["workArea"] = ([&] {
    Json w = Json::object();
    w["position"] = (position_json({work.x, work.y}));
    w["size"] = (size_json({work.width, work.height}));
    return w;
  }());
  j["scaleFactor"] = (gdk_monitor_get_scale_factor(m));
  return j;
}

// Maps the page-facing folder names to paths. The XDG special folders fall back to a fixed name
// under home when the user has none set. For example, an unset Desktop gives "$HOME/Desktop".
// Unknown names give nullopt, which path_op reports as an unknown directory.
std::optional<std::string> known_folder(std::string_view name) {
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    const char* p = g_get_user_special_dir(d);
    if (p) return std::string(p);
    return std::nullopt;
  };
  // Home is read once and reused by every fallback below.
  const std::string home = g_get_home_dir();
  if (name == "home") return home;
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP).value_or(home + "/Desktop");
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS).value_or(home + "/Documents");
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD).value_or(home + "/Downloads");
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES).value_or(home + "/Pictures");
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC).value_or(home + "/Music");
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS).value_or(home + "/Videos");
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  if (name == "data") return std::string(g_get_user_data_dir());
  if (name == "cache") return std::string(g_get_user_cache_dir());
  return std::nullopt;
}

// Every enum value maps to a name that known_folder answers, so each dereference has a value. The
// final return is reached only for a value outside the enum.
std::string folder_path(KnownFolder f) {
  switch (f) {
    case KnownFolder::desktop: return *known_folder("desktop");
    case KnownFolder::downloads: return *known_folder("download");
    case KnownFolder::documents: return *known_folder("document");
    case KnownFolder::home: return *known_folder("home");
    case KnownFolder::temp: return *known_folder("temp");
    case KnownFolder::config: return *known_folder("config");
    case KnownFolder::data: return *known_folder("data");
    case KnownFolder::cache: return *known_folder("cache");
    case KnownFolder::pictures: return *known_folder("picture");
    case KnownFolder::music: return *known_folder("audio");
    case KnownFolder::videos: return *known_folder("video");
  }
  return {};
}

// Resolves links and "." or ".." against the disk. A path that does not exist or cannot be
// resolved gives an empty string, which callers treat as unusable.
std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf)) return buf;
  return {};
}

// The scope's folders as they are on disk. A folder that resolves to the home
// folder or above it is no scope at all: xdg-user-dirs points a deleted
// Desktop, Documents or Downloads at $HOME, and a scope of $HOME would make
// ~/.bashrc and ~/.config/autostart writable by a page.
std::vector<std::string> scope_roots(const Config& config) {
  // If home itself cannot be resolved, no folder is ever accepted, because the check below could
  // not tell whether a folder contains home.
  const std::string home = real_path(g_get_home_dir());
  std::vector<std::string> roots;
  for (KnownFolder f : config.scopes.file_write) {
    std::string root = real_path(folder_path(f));
    // Each candidate is skipped rather than failing the whole list, so one missing folder leaves
    // the others usable.
    if (root.empty() || root == "/" || home.empty()) continue;
    // This catches home itself and any ancestor of it. With home "/home/u", a root of "/home/u" or
    // "/home" is dropped, but "/home/u/Documents" is kept.
    if (home == root || home.starts_with(root + "/")) continue;
    roots.push_back(std::move(root));
  }
  return roots;
}

// The part of `path` below `root`, or nullopt when it is not below it.
std::optional<std::string> below(const std::string& root, const std::string& path) {
  // The separator test keeps sibling names out. With root "/a/doc", "/a/doc/x.txt" gives "x.txt",
  // "/a/docs/x" gives nullopt, and "/a/doc" itself gives nullopt because a file must lie strictly
  // below the root.
  if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/') return std::nullopt;
  return path.substr(root.size() + 1);
}

// Writes `bytes` to `path` if the path lies in the file-write scope. The file is
// opened relative to a descriptor of the scope folder, and the kernel refuses
// to leave that folder or to follow any link on the way (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS): a folder swapped for a link between
// the check and the open gains nothing.
CommandResult write_scoped_file(const Config& config, const std::string& path, const std::string& bytes, bool append) {
  // Relative paths are refused outright, so the process working directory never takes part in the
  // scope decision.
  if (!paths::is_absolute(path)) return error("the path must be absolute: " + path);
  // Normalizing first folds "." and ".." lexically, so the prefix comparison against each root
  // sees the final shape of the path.
  const std::string normal = paths::normalize(path);
  const std::string base = paths::basename(normal);
  // The target must name a file, so a path like "/home/u/Documents/.." is refused here before any
  // scope is tried.
  if (base.empty() || base == "." || base == "..") return error("not a file path: " + path);
  // The first root that contains the path decides the outcome. A failure to open or write under it
  // is returned at once, and later roots are not tried.
  for (const std::string& root : scope_roots(config)) {
    // The folder may be named through a link of the user's own (Documents on
    // another disk), so the path is taken below the folder as named and as
    // resolved; below that point nothing may be a link.
    auto relative = below(root, normal);
    // When the path is written with the folder's named form (for example "~/Documents" as a link
    // to another disk), the match against the resolved root fails. The configured folders whose
    // resolved path is this root are then tried in their unresolved, normalized form.
    if (!relative) {
      for (KnownFolder f : config.scopes.file_write)
        if (real_path(folder_path(f)) == root && (relative = below(paths::normalize(folder_path(f)), normal))) break;
    }
    // Neither form contains the path, so the next root is tried.
    if (!relative) continue;
    // An O_PATH descriptor is enough to anchor openat2, and it needs no read permission on the
    // folder itself.
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return error(root + ": " + std::strerror(errno));
    open_how how{};
    // O_TRUNC or O_APPEND is chosen from the page's append flag. O_NOFOLLOW refuses a final
    // component that is a link even before the resolve flags apply.
    how.flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    how.mode = 0644;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // openat2 is reached through syscall directly; the size of open_how is passed so the kernel
    // knows which fields are set.
    int fd = static_cast<int>(::syscall(SYS_openat2, dir, relative->c_str(), &how, sizeof how));
    // errno is saved before close(dir), which may overwrite it and would then misreport why the
    // open failed.
    const int open_errno = errno;
    ::close(dir);
    if (fd < 0) {
      // RESOLVE_NO_SYMLINKS reports a link with ELOOP and RESOLVE_BENEATH reports an escape with
      // EXDEV, so both are answered as a link refusal rather than a plain I/O error.
      if (open_errno == ELOOP || open_errno == EXDEV)
        return error("fs.write_file not allowed: " + path + " goes through a link");
      return error(path + ": " + std::strerror(open_errno));
    }
    // write may accept fewer bytes than asked, so the loop advances by what each call took until
    // the whole buffer is written. An empty buffer writes nothing and leaves a created or
    // truncated empty file.
    std::size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
      if (n < 0) {
        // A write interrupted by a signal is retried at the same offset.
        if (errno == EINTR) continue;
        std::string e = std::strerror(errno);
        ::close(fd);
        return error(path + ": " + e);
      }
      off += static_cast<std::size_t>(n);
    }
    // A failing close is reported, since some filesystems report delayed write errors only there.
    if (::close(fd) != 0) return error(path + ": " + std::strerror(errno));
    return ok();
  }
  // Reached when no root contains the path, including when the scope list is empty or every folder
  // was dropped by scope_roots.
  return error("fs.write_file not allowed: " + path + " is outside the allowed folders");
}

// File contents arrive as a string (UTF-8 text) or as an array of byte values.
std::optional<std::string> contents_of(const Json* c) {
  // A missing contents member gives nullopt, so fs.write_file then answers that it needs contents.
  if (!c) return std::nullopt;
  if (c->is_string()) return c->get<std::string>();
  if (!c->is_array()) return std::nullopt;
  std::string out;
  // The reserve is one byte per array element, which is the exact output size when every element
  // is accepted.
  out.reserve(c->get_ref<const Json::array_t&>().size());
  for (const Json& b : c->get_ref<const Json::array_t&>()) {
    // A single out-of-range or non-numeric element rejects the whole array; no partial contents
    // are produced.
    if (!b.is_number() || b.get<double>() < 0 || b.get<double>() > 255) return std::nullopt;
    // The double-to-unsigned-char cast truncates toward zero, so 65.9 becomes byte 65.
    out += static_cast<char>(static_cast<unsigned char>(b.get<double>()));
  }
  return out;
}

// Missing keys, non-array values and non-string items are all skipped silently, so the result may
// be empty.
std::vector<std::string> string_list(const Json& args, std::string_view key) {
  std::vector<std::string> out;
  if (const Json* a = member(args, key); a && a->is_array())
    for (const Json& v : a->get_ref<const Json::array_t&>())
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Each filter becomes one GTK filter with a "*." pattern per extension. For example,
// {"name":"Images","extensions":["png","jpg"]} adds the patterns "*.png" and "*.jpg" under the
// label "Images".
void add_filters(GtkFileChooser* chooser, const Json& args) {
  const Json* filters = member(args, "filters");
  if (!filters || !filters->is_array()) return;
  for (const Json& f : filters->get_ref<const Json::array_t&>()) {
    auto* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, string_at(f, "name").value_or("").c_str());
    for (const auto& ext : string_list(f, "extensions")) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Runs a dialog without blocking the loop; `done` gets the response.
void run_dialog(GtkWidget* dialog, std::function<void(int)> on_response) {
  // The callback is moved to the heap because it must outlive this call. The destroy-notify passed
  // with the connection deletes it when that connection is released.
  auto* fn = new std::function<void(int)>(std::move(on_response));
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                          (*static_cast<std::function<void(int)>*>(data))(response);
                          // The dialog is destroyed only after the callback has run, so the
                          // callback may still read the chosen files from it.
                          gtk_widget_destroy(GTK_WIDGET(d));
                        }),
                        fn, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
                        GConnectFlags(0));
  // Showing the dialog returns at once; the answer comes later through the response signal while
  // the main loop keeps running.
  gtk_widget_show_all(dialog);
}

// The page's done callback is moved into the response handler, so the caller's CommandDone is left
// empty after this call.
void file_dialog(WindowImpl& w, const Json& args, bool save, CommandDone& done) {
  const bool directory = bool_at(args, "directory").value_or(false);
  // Multiple selection is never enabled for a save dialog, whatever the page asks.
  const bool multiple = !save && bool_at(args, "multiple").value_or(false);
  const auto title = string_at(args, "title").value_or(save ? "Guardar" : "Abrir");
  // In save mode the directory flag is ignored; otherwise it chooses between folder selection and
  // file opening.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), w.gtk_window(), action, "_Cancelar",
                                                  GTK_RESPONSE_CANCEL, save ? "_Guardar" : "_Abrir",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // Overwrite confirmation is left to GTK, so choosing an existing file in a save dialog asks the
  // user first.
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  if (auto def = string_at(args, "defaultPath")) {
    // In save mode a defaultPath that is not an existing folder is split into a folder and a
    // suggested name. For example, "/home/u/report.pdf" opens "/home/u" with "report.pdf" filled
    // in.
    if (save && !g_file_test(def->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, paths::dirname(*def).c_str());
      gtk_file_chooser_set_current_name(chooser, paths::basename(*def).c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, def->c_str());
    }
  }
  run_dialog(dialog, [dialog, multiple, done = std::move(done)](int response) {
    // Cancel, closing the window or any other non-accept response answers success with null rather
    // than an error.
    if (response != GTK_RESPONSE_ACCEPT) return done(ok());
    auto* answered = GTK_FILE_CHOOSER(dialog);
    // A single selection answers with one string; a multiple selection answers with an array, even
    // when only one file was picked.
    if (!multiple) return done(ok(Json(take_string(gtk_file_chooser_get_filename(answered)))));
    Json::array_t files;
    GSList* list = gtk_file_chooser_get_filenames(answered);
    for (GSList* l = list; l; l = l->next) files.emplace_back(take_string(static_cast<char*>(l->data)));
    // Only the list cells are freed here; the filename strings are handed to take_string.
    g_slist_free(list);
    done(ok(Json(std::move(files))));
  });
}

// Methods a page may send; anything else could smuggle text into the request line.
bool is_http_method(std::string_view m) {
  // The match is exact and case-sensitive, so "get" is refused along with any method not listed.
  for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (m == known) return true;
  return false;
}

// Checks the URL against the fetch allow-list and the method against the fixed list. It then
// builds the request with filtered headers and an optional text body, sends it on the shared
// session, and answers with status, reason, header pairs and body.
void http_fetch(AppImpl& app, const Json& args, CommandDone& done) {
  auto url = string_at(args, "url");
  if (!url) return done(error("http.fetch needs a url"));
  // Parsed once: the allow-list is checked on this GUri, and this GUri is what
  // libsoup connects to.
  const ScopedUrl parsed = ScopedUrl::parse(*url);
  if (!url_in_scope(app.context().config.scopes.fetch, parsed))
    return done(error("http.fetch not allowed: " + *url + " is not in the fetch allow-list"));
  // When no method is given, the request defaults to GET.
  const auto method = string_at(args, "method").value_or("GET");
  if (!is_http_method(method)) return done(error("http.fetch: unsupported method " + method));
  auto message = Ref<SoupMessage>::adopt(soup_message_new_from_uri(method.c_str(), parsed.get()));
  SoupMessage* msg = message.get();
  // A null message from libsoup is turned into an error rather than sent.
  if (!msg) return done(error("http.fetch: invalid url or method"));
  // Redirects could leave the allow-list; the page sees them and decides.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  auto* headers = soup_message_get_request_headers(msg);
  auto add_header = [headers](const std::string& name, const std::string& value) {
    // libsoup would write a line break in a name or value into the request.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      return;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  };
  // Headers may come as an object or as an array of [name, value] pairs; the array form lets a
  // page repeat a name. Entries of any other shape are ignored.
  if (const Json* h = member(args, "headers")) {
    if (h->is_object())
      for (const auto& item : h->items())
        if (item.value().is_string()) add_header(item.key(), item.value().get<std::string>());
    if (h->is_array())
      for (const Json& pair : *h)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
          add_header(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  // Only a string body is taken; any other JSON value sends no body.
  if (auto body = string_at(args, "body")) {
    auto* bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(msg, nullptr, bytes);
    // The bytes object is released here, after the request body has been set from it.
    g_bytes_unref(bytes);
  }
  struct Pending {
    Ref<SoupMessage> msg;
    CommandDone done;
  };
  // Pending keeps its own reference to the message, so status and headers can still be read when
  // the asynchronous send completes.
  auto* pending = new Pending{message, std::move(done)};
  soup_session_send_and_read_async(
      app.http_session(), msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* res, gpointer data) {
        // Taking ownership in a unique_ptr frees Pending on every return path of the callback,
        // including the error return.
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* raw = nullptr;
        OwnedBytes body(soup_session_send_and_read_finish(SOUP_SESSION(session), res, &raw));
        OwnedError err(raw);
        // A null body means the exchange failed at transport level. An HTTP error status still
        // arrives as a normal answer with that status.
        if (!body) return p->done(error("http.fetch failed: " + error_text(err.get())));
        Json out = Json::object();
        out["status"] = (static_cast<int>(soup_message_get_status(p->msg.get())));
        const char* reason = soup_message_get_reason_phrase(p->msg.get());
        out["statusText"] = (reason ? reason : "");
        Json::array_t hs;
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, soup_message_get_response_headers(p->msg.get()));
        const char *name = nullptr, *value = nullptr;
        while (soup_message_headers_iter_next(&it, &name, &value)) hs.emplace_back(Json::array_t{Json(name), Json(value)});
        out["headers"] = (std::move(hs));
        gsize n = 0;
        const auto* data_ptr = static_cast<const char*>(g_bytes_get_data(body.get(), &n));
        // The body is passed as raw bytes in a string; an empty body can give a null data pointer,
        // which is mapped to an empty string of length zero.
        out["body"] = (std::string(data_ptr ? data_ptr : "", n));
        p->done(ok(std::move(out)));
      },
      pending);
}

// Opens a URL from the open allow-list with xdg-open. The command answers once xdg-open has
// exited.
void open_url(AppImpl& app, const Json& args, CommandDone& done) {
  auto url = string_at(args, "url");
  if (!url) return done(error("opener.open_url needs a url"));
  const ScopedUrl parsed = ScopedUrl::parse(*url);
  if (!url_in_scope(app.context().config.scopes.open, parsed))
    return done(error("opener.open_url not allowed: " + *url + " is not in the open allow-list"));
  // The handler is given the URL as it was checked; an argument vector, never a
  // shell, so nothing in it is interpreted.
  const std::string address = parsed.to_string();
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  GError* raw = nullptr;
  // Failure to start xdg-open at all, for example when it is not installed, is answered
  // immediately with GLib's error text.
  auto* proc = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &raw);
  if (!proc) {
    OwnedError err(raw);
    return done(error(error_text(err.get())));
  }
  // done is moved to the heap because the wait completes after this function returns.
  auto* pending = new CommandDone(std::move(done));
  g_subprocess_wait_check_async(
      proc, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<CommandDone> d(static_cast<CommandDone*>(data));
        GError* e = nullptr;
        // wait_check succeeds only when xdg-open exits normally with status 0; any other exit
        // becomes an error carrying GLib's message.
        bool fine = g_subprocess_wait_check_finish(G_SUBPROCESS(source), res, &e);
        OwnedError err(e);
        // This releases the reference created by g_subprocess_newv, once the process has been
        // waited for.
        g_object_unref(source);
        (*d)(fine ? ok() : error("opener.open_url failed: " + error_text(err.get())));
      },
      pending);
}

// The updater's operations. An update is named by the handle the check gave,
// never by an address: the page cannot make the updater fetch or install
// anything the feed did not offer. Progress goes to the shell event the page
// names, in the caller's window only.
std::optional<std::uint64_t> update_id(const Json& args) {
  // Only a number stored as an unsigned integer is accepted, so -1, 2.5 and string ids are all
  // refused.
  const Json* id = member(args, "id");
  if (!id || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

// Builds the download callbacks. With no event name the returned set is default-constructed, and
// no progress is sent.
updater::ProgressEvents progress_to(AppImpl& app, WindowImpl& w, const Json& args) {
  auto event = string_at(args, "event");
  if (!event || event->empty()) return {};
  // The window label is copied by value, so the callbacks do not reach back into the window object
  // later.
  const std::string label(w.label());
  // Each event is delivered with this window as both sender and target, so other windows never see
  // the progress.
  auto send = [&app, label, name = *event](Json payload) {
    app.deliver(Event{name, std::move(payload), label}, label);
  };
  updater::ProgressEvents events;
  events.started = [send](std::optional<std::uint64_t> total) {
    // A download of unknown size reports contentLength as null.
    send(Json{{"event", "Started"}, {"data", {{"contentLength", total ? Json(*total) : Json()}}}});
  };
  events.progress = [send](std::uint64_t chunk) { send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}}); };
  events.finished = [send] { send(Json{{"event", "Finished"}}); };
  return events;
}

// check answers with the offered update or null. Every other operation needs an id that a check
// gave, and unknown operations are reported through finish, so every path calls done exactly once.
void updater_op(AppImpl& app, WindowImpl& w, std::string_view op, const Json& args, CommandDone& done) {
  auto failed = [](const updater::Error& e) { return error(e.message); };
  if (op == "check") {
    return app.updater().check([done = std::move(done), failed](updater::Result<std::optional<updater::UpdateHandle>> r) {
      if (!r) return done(failed(r.error()));
      // An empty optional means there is no update, and it is answered as null rather than an
      // error.
      if (!*r) return done(ok());
      const auto& u = **r;
      done(ok(Json{{"id", u.id},
                   {"version", u.version},
                   {"currentVersion", u.current_version},
                   {"date", u.date},
                   {"body", u.notes},
                   {"rawJson", parse_json(u.raw_json).value_or(Json::object())}}));
    });
  }
  auto id = update_id(args);
  // The id is checked before the operation name, so even an unknown operation without an id gets
  // this message.
  if (!id) return done(error("updater." + std::string(op) + " needs the id of an update that a check offered"));
  auto finish = [done = std::move(done), failed](updater::Result<void> r) { done(r ? ok() : failed(r.error())); };
  if (op == "download") return app.updater().download(*id, progress_to(app, w, args), std::move(finish));
  if (op == "download_and_install")
    return app.updater().download_and_install(*id, progress_to(app, w, args), std::move(finish));
  if (op == "install") return app.updater().install(*id, std::move(finish));
  finish(updater::fail(updater::Code::unknown_update, not_available("updater." + std::string(op))));
}

void listen_op(AppImpl& app, WindowImpl& w, const Json& args, CommandDone& done) {
  auto event = string_at(args, "event");
  if (!event || event->empty()) return done(error("listen needs an event name"));
  // Ids come from the application, so listener ids are not reused across windows. The page gets
  // the id back to pass to unlisten.
  ListenerId id = app.next_id();
  w.add_page_listener(id, *event);
  done(ok(Json(static_cast<std::int64_t>(id))));
}

void unlisten_op(WindowImpl& w, const Json& args, CommandDone& done) {
  auto id = number_at(args, "id");
  if (!id) return done(error("unlisten needs a listener id"));
  // The page's number is cast to ListenerId without range checks.
  w.remove_page_listener(static_cast<ListenerId>(*id));
  done(ok());
}

// Answers the boolean window queries. It returns false for a name it does not know, or when the
// window has no GTK window, and window_op then tries its other operations.
bool state_query(WindowImpl& w, std::string_view q, bool& value) {
  GtkWindow* g = w.gtk_window();
  if (!g) return false;
  // Some answers are fixed here: always-on-top is always false and minimizable always true.
  // Maximizable reports the resizable flag.
  if (q == "is_always_on_top") value = false;
  else if (q == "is_closable") value = gtk_window_get_deletable(g);
  else if (q == "is_decorated") value = gtk_window_get_decorated(g);
  else if (q == "is_enabled") value = gtk_widget_get_sensitive(GTK_WIDGET(g));
  else if (q == "is_focused") value = w.is_focused();
  else if (q == "is_fullscreen") value = w.has_toplevel_fullscreen();
  else if (q == "is_maximizable") value = gtk_window_get_resizable(g);
  else if (q == "is_maximized") value = w.is_maximized();
  else if (q == "is_minimizable") value = true;
  else if (q == "is_minimized") value = w.is_minimized();
  else if (q == "is_resizable") value = gtk_window_get_resizable(g);
  else if (q == "is_visible") value = w.is_visible();
  else return false;
  return true;
}

// Window operations act on the caller's own window unless `label` names another.
WindowImpl* target_window(AppImpl& app, WindowImpl& caller, const Json& args) {
  // A label that names no window yields null, which window_op answers as "no such window".
  if (auto label = string_at(args, "label")) return static_cast<WindowImpl*>(app.window(*label));
  return &caller;
}

void window_op(AppImpl& app, WindowImpl& caller, std::string_view op, const Json& args, CommandDone& done) {
  WindowImpl* w = target_window(app, caller, args);
  if (!w || !w->gtk_window()) return done(error("no such window"));
  // The display is read once up front, because most monitor and cursor operations below need it.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->gtk_window()));
  bool flag = false;
  if (state_query(*w, op, flag)) return done(ok(flag));
  if (op == "inner_size") return done(ok(size_json(w->inner_size())));
  if (op == "outer_size") return done(ok(size_json(w->outer_size())));
  if (op == "inner_position") return done(ok(position_json(w->inner_position())));
  if (op == "outer_position") return done(ok(position_json(w->outer_position())));
  if (op == "scale_factor") return done(ok(w->scale_factor()));
  if (op == "title") return done(ok(w->title()));
  if (op == "theme") {
    gboolean dark = FALSE;
    // The answer reflects GTK's prefer-dark-theme setting, not a reading of the current theme's
    // colors.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return done(ok(dark ? "dark" : "light"));
  }
  if (op == "toggle_maximize") {
    if (w->is_maximized()) w->unmaximize();
    else w->maximize();
    return done(ok());
  }
  if (op == "get_all_windows") {
    Json::array_t labels;
    // The labels come from app.windows(), not only from the calling window.
    for (const auto& win : app.windows()) labels.emplace_back(win->label());
    return done(ok(Json(std::move(labels))));
  }
  if (op == "available_monitors") {
    Json::array_t list;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return done(ok(Json(std::move(list))));
  }
  if (op == "primary_monitor") return done(ok(monitor_json(gdk_display_get_primary_monitor(display))));
  if (op == "current_monitor") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->gtk_window()));
    return done(ok(gw ? monitor_json(gdk_display_get_monitor_at_window(display, gw)) : Json()));
  }
  if (op == "monitor_from_point") {
    auto x = number_at(args, "x"), y = number_at(args, "y");
    if (!x || !y) return done(error("monitor_from_point needs x and y"));
    // The page's coordinates are truncated to integers before the lookup, so 10.9 becomes 10.
    return done(ok(monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(*x), static_cast<int>(*y)))));
  }
  if (op == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    // Without a pointer device the answer is {x: 0, y: 0}.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return done(ok(position_json({x, y})));
  }
  done(error(not_available(std::string("window.") + std::string(op))));
}

// Mostly a pure string layer over paths::, with a missing path treated as "". Only resolve and
// resolve_directory read process or user state.
void path_op(AppImpl& app, std::string_view op, const Json& args, CommandDone& done) {
  auto path = string_at(args, "path").value_or("");
  if (op == "basename") return done(ok(paths::basename(path, string_at(args, "ext").value_or(""))));
  if (op == "dirname") return done(ok(paths::dirname(path)));
  if (op == "extname") return done(ok(paths::extname(path)));
  if (op == "is_absolute") return done(ok(paths::is_absolute(path)));
  if (op == "normalize") return done(ok(paths::normalize(path)));
  if (op == "join") {
    auto parts = string_list(args, "paths");
    return done(ok(paths::join(parts)));
  }
  if (op == "resolve") {
    auto parts = string_list(args, "paths");
    OwnedString cwd(g_get_current_dir());
    // Relative parts are resolved against the process's working directory.
    return done(ok(paths::resolve(cwd.get(), parts)));
  }
  if (op == "resolve_directory") {
    auto dir = string_at(args, "directory").value_or("");
    // The app folders join the identifier to an XDG base. app_data and app_local_data both use the
    // data dir; for example, identifier "x.y" gives "<data dir>/x.y".
    if (dir == "app_data" || dir == "app_config" || dir == "app_cache" || dir == "app_local_data") {
      const std::string id(app.context().config.identity.identifier);
      const char* base = dir == "app_cache" ? g_get_user_cache_dir()
                         : dir == "app_config" ? g_get_user_config_dir()
                                               : g_get_user_data_dir();
      return done(ok(std::string(base) + "/" + id));
    }
    auto p = known_folder(dir);
    if (!p) return done(error("unknown directory " + dir));
    return done(ok(*p));
  }
  done(error(not_available(std::string("path.") + std::string(op))));
}

}  // namespace

// Dispatches on the facility before the first dot and the operation after it. For example,
// "window.inner_size" gives facility "window" and op "inner_size", while "a.b.c" gives op "b.c".
// Every branch that is not handled falls through to the not-available answer at the end.
void run_operation(AppImpl& app, WindowImpl& window, std::string_view name, const Json& args, CommandDone done) {
  const auto dot = name.find('.');
  const std::string_view facility = name.substr(0, dot);
  // A name with no dot gets an empty op, which no facility accepts.
  const std::string_view op = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  const Config& config = app.context().config;

  if (facility == "app") {
    // The bundle type is reported as the fixed string "deb".
    if (op == "bundle_type") return done(ok("deb"));
    if (op == "identifier") return done(ok(config.identity.identifier));
    if (op == "version") return done(ok(config.identity.version));
    // The shell version is the WebKit runtime version, joined as major.minor.micro.
    if (op == "shell_version")
      return done(ok(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                     "." + std::to_string(webkit_get_micro_version())));
    if (op == "supports_multiple_windows") return done(ok(true));
    if (op == "register_listener") return listen_op(app, window, args, done);
    if (op == "remove_listener") return unlisten_op(window, args, done);
  } else if (facility == "event") {
    if (op == "listen") return listen_op(app, window, args, done);
    if (op == "unlisten") return unlisten_op(window, args, done);
    // Every event operation other than listen and unlisten needs an event name, and this is
    // checked before emit and emit_to are told apart.
    auto event = string_at(args, "event");
    if (!event || event->empty()) return done(error("emit needs an event name"));
    // A missing payload is sent as null.
    const Json payload = member(args, "payload") ? *member(args, "payload") : Json();
    if (op == "emit") {
      // The event carries the sender's label; emit passes an empty target, while emit_to names
      // one.
      app.deliver(Event{*event, payload, std::string(window.label())}, {});
      return done(ok());
    }
    if (op == "emit_to") {
      auto target = string_at(args, "target");
      if (!target || target->empty()) return done(error("emit_to needs a target"));
      app.deliver(Event{*event, payload, std::string(window.label())}, *target);
      return done(ok());
    }
  } else if (facility == "dialog") {
    if (op == "message") {
      const auto kind = string_at(args, "kind").value_or("info");
      // Any kind other than "error" or "warning" shows an info dialog.
      GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
      GtkWidget* dialog = gtk_message_dialog_new(window.gtk_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                                 string_at(args, "message").value_or("").c_str());
      const auto title = string_at(args, "title").value_or(std::string(config.identity.product_name));
      gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
      // Every response, including closing the window, answers success.
      return run_dialog(dialog, [done = std::move(done)](int) { done(ok()); });
    }
    if (op == "open") return file_dialog(window, args, false, done);
    if (op == "save") return file_dialog(window, args, true, done);
  } else if (facility == "fs") {
    if (op == "write_file") {
      auto path = string_at(args, "path");
      auto contents = contents_of(member(args, "contents"));
      if (!path || !contents) return done(error("fs.write_file needs a path and contents"));
      // append defaults to false, which truncates an existing file.
      return done(write_scoped_file(config, *path, *contents, bool_at(args, "append").value_or(false)));
    }
  } else if (facility == "http") {
    if (op == "fetch") return http_fetch(app, args, done);
  } else if (facility == "notification") {
    if (op == "notify" || op == "show") {
      auto title = string_at(args, "title");
      if (!title) return done(error("a notification needs a title"));
      auto notification = Ref<GNotification>::adopt(g_notification_new(title->c_str()));
      if (auto body = string_at(args, "body"); body && !body->empty()) g_notification_set_body(notification.get(), body->c_str());
      auto tag = string_at(args, "tag");
      // An empty or missing tag sends with no id. With a tag, GApplication replaces an earlier
      // notification that carries the same id.
      g_application_send_notification(app.gapplication(), tag && !tag->empty() ? tag->c_str() : nullptr,
                                      notification.get());
      return done(ok());
    }
    // Permission is answered as granted without asking anyone.
    if (op == "is_permission_granted") return done(ok(true));
    if (op == "request_permission" || op == "permission_state") return done(ok("granted"));
  } else if (facility == "process") {
    if (op == "exit") {
      // A missing code exits with 0; a fractional code is truncated by the cast.
      const int code = static_cast<int>(number_at(args, "code").value_or(0));
      // done runs first, so the call is answered before the application is asked to exit or
      // restart.
      done(ok());
      return app.exit(code);
    }
    if (op == "restart") {
      done(ok());
      return app.restart();
    }
  } else if (facility == "opener") {
    if (op == "open_url") return open_url(app, args, done);
  } else if (facility == "deep_link") {
    if (op == "get_current") {
      auto urls = app.current();
      // With no current links the answer is null, not an empty array.
      if (urls.empty()) return done(ok());
      Json::array_t list(urls.begin(), urls.end());
      return done(ok(Json(std::move(list))));
    }
  } else if (facility == "window") {
    // activity_id and scene_id fall through to the not-available answer; every other window
    // operation goes to window_op.
    if (op != "activity_id" && op != "scene_id") return window_op(app, window, op, args, done);
  } else if (facility == "path") {
    // path and updater hand off entirely, with their own not-available answers, and never fall
    // through.
    return path_op(app, op, args, done);
  } else if (facility == "updater") {
    return updater_op(app, window, op, args, done);
  }
  // Granted in the table but without a use in this application: page-side
  // menus, tray icons, images, resources and webview handles, and the rest of
  // the notification and HTTP rows.
  done(error(not_available(name)));
}

}  // namespace tallyvine::shell::gtk
