// The tray icon on a private session bus and an Xvfb display: a fake
// StatusNotifierWatcher stands in for the desktop, and `gdbus call` plays the
// host (Activate, dbusmenu GetLayout and Event, property reads).
#include <gtest/gtest.h>
#include <csignal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native.hpp"

namespace {

using tallyvine::shell::RgbaImage;
using tallyvine::shell::Tray;
using tallyvine::shell::TrayMenuItem;
using tallyvine::shell::TrayMode;
using tallyvine::shell::TrayOptions;
using tallyvine::shell::tray_detail::ErrorHandle;
using tallyvine::shell::tray_detail::Ref;
using tallyvine::shell::tray_detail::VariantHandle;

// Generous: the machine running CI is shared and slow; a passing run takes
// far less. Nothing is checked against this figure except "did not happen".
constexpr gint64 kTimeoutSeconds = 30;

// Iterates the default main context until `done` holds or the timeout passes.
bool wait_until(const std::function<bool()>& done, gint64 timeout_seconds = kTimeoutSeconds) {
  const gint64 deadline = g_get_monotonic_time() + timeout_seconds * G_USEC_PER_SEC;
  // Wakes the loop now and then so the deadline is noticed on a quiet bus.
  const guint tick = g_timeout_add(
      100, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  // Each call adds and removes its own 100 ms tick, so no stray wakeup source is left for later
  // waits.
  g_source_remove(tick);
  // Checks `done` again instead of reporting how the loop ended, so a condition that turned true
  // on the last iteration, right at the deadline, still counts as success.
  return done();
}

// `status` stays -1 when the spawn fails, when the run times out, or when the child did not exit
// normally. In those cases `err` carries the spawn message or ends in "timed out".
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program (no shell) while the main loop keeps serving the tray.
Output run(const std::vector<std::string>& argv) {
  // Builds the NULL-terminated argv that g_subprocess_newv wants. The pointers borrow from `argv`,
  // which outlives the spawn call.
  std::vector<const char*> args;
  args.reserve(argv.size());
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* raw = nullptr;
  // Both pipes are captured, so the child's output never reaches the test log and can be returned
  // to the caller.
  auto proc = Ref<GSubprocess>::adopt(g_subprocess_newv(
      args.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &raw));
  ErrorHandle spawn_err(raw);
  Output result;
  // g_subprocess_newv sets the GError whenever it returns null, so `spawn_err` holds a message on
  // this branch.
  if (!proc) {
    result.err = spawn_err->message;
    return result;
  }
  // `State` lives on this stack frame and the callback writes through its pointer. The function
  // therefore must not return before `done` is set, which is why the timeout branch waits a second
  // time after killing the child.
  struct State {
    bool done = false;
    Output* out;
  } state{false, &result};
  // The read is asynchronous so the default main context keeps dispatching D-Bus calls to the tray
  // in this same process. A blocking read would stall whenever the child, for example `gdbus
  // call`, is waiting on a reply from the tray.
  g_subprocess_communicate_utf8_async(
      proc.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* s = static_cast<State*>(data);
        char* out = nullptr;
        char* err = nullptr;
        // The error is ignored. On failure `out` and `err` stay null and are stored as empty
        // strings.
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, &err, nullptr);
        s->out->out = out ? out : "";
        s->out->err = err ? err : "";
        g_free(out);
        g_free(err);
        // `done` is set only after both strings are copied, so the waiter never sees half-filled
        // output.
        s->done = true;
      },
      &state);
  // On timeout the child is force-killed and the second wait lets the pending callback run while
  // `state` still exists. The status stays -1.
  if (!wait_until([&] { return state.done; })) {
    g_subprocess_force_exit(proc.get());
    wait_until([&] { return state.done; });
    result.err += "timed out";
    return result;
  }
  // Only a normal exit yields a status; a child ended by a signal reports -1.
  result.status = g_subprocess_get_if_exited(proc.get()) ? g_subprocess_get_exit_status(proc.get()) : -1;
  return result;
}

// `gdbus call` on the session bus; the printed reply is parsed back into a value.
VariantHandle gdbus_call(const std::string& dest, const std::string& path, const std::string& method,
                         const std::vector<std::string>& args = {}) {
  // The trailing "--" ends gdbus's own option parsing, so method arguments such as "-1" in
  // GetLayout reach the method as values instead of being read as flags.
  std::vector<std::string> argv = {"gdbus",         "call", "--session", "--dest", dest,
                                   "--object-path", path,   "--method",  method,   "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  const Output o = run(argv);
  // EXPECT rather than ASSERT because the function returns a value. The failure is recorded and an
  // empty handle is returned, which callers test before use.
  EXPECT_EQ(o.status, 0) << method << ": " << o.err;
  if (o.status != 0) return {};
  GError* raw = nullptr;
  // gdbus prints the reply in GVariant text form, for example "(true,)". Parsing with no expected
  // type lets g_variant_parse infer the type from the text.
  VariantHandle v = VariantHandle::adopt(g_variant_parse(nullptr, o.out.c_str(), nullptr, nullptr, &raw));
  ErrorHandle err(raw);
  EXPECT_TRUE(v) << "unparsable reply of " << method << ": " << o.out;
  return v;
}

VariantHandle get_property(const std::string& dest, const std::string& path, const std::string& iface,
                           const std::string& name) {
  // Properties.Get replies with a one-element tuple holding a variant.
  VariantHandle reply = gdbus_call(dest, path, "org.freedesktop.DBus.Properties.Get", {iface, name});
  if (!reply) return {};
  // Child 0 is the boxed `v`. Unwrapping it gives callers the bare value, so a title reply comes
  // back as a plain string rather than `<'…'>`.
  GVariant* boxed = g_variant_get_child_value(reply.get(), 0);
  VariantHandle value = VariantHandle::adopt(g_variant_get_variant(boxed));
  g_variant_unref(boxed);
  return value;
}

std::string print(GVariant* v) {
  // FALSE omits type annotations, so strings print as 'Active' and empty arrays as []. This is the
  // form the Properties cases compare against.
  char* text = g_variant_print(v, FALSE);
  std::string s = text;
  g_free(text);
  return s;
}

// The bus daemon answers NameHasOwner with a boolean tuple, printed "(true,)" or "(false,)". A
// failed call counts as not owned.
bool name_has_owner(const std::string& name) {
  VariantHandle reply = gdbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   {name});
  return reply && print(reply.get()) == "(true,)";
}

// Follows a bus name through the test process's own connection.
class NameWatch {
 public:
  explicit NameWatch(const char* name) {
    // Callbacks run only while the default context iterates, so `owned_` changes only inside
    // wait_until. It starts false until the appeared callback fires.
    id_ = g_bus_watch_name(
        G_BUS_TYPE_SESSION, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer d) { static_cast<NameWatch*>(d)->owned_ = true; },
        [](GDBusConnection*, const char*, gpointer d) { static_cast<NameWatch*>(d)->owned_ = false; }, this, nullptr);
  }
  // The watch carries `this` as user data without a destroy notify, so it must be dropped before
  // the object dies.
  ~NameWatch() { g_bus_unwatch_name(id_); }
  bool owned() const { return owned_; }

 private:
  guint id_ = 0;
  bool owned_ = false;
};

// The same string serves as the watcher's bus name and as its interface name in the property read
// below.
constexpr const char kWatcher[] = "org.kde.StatusNotifierWatcher";

// The fake watcher as a child process, ready once it owns its name.
class FakeWatcher {
 public:
  // `watch_` is built in the initializer list, before the child is spawned in the body, so the
  // name's appearance cannot be missed. `refuse` adds "--refuse" to the child's arguments.
  explicit FakeWatcher(bool refuse = false) : watch_(kWatcher) {
    GError* raw = nullptr;
    proc_ = Ref<GSubprocess>::adopt(
        refuse ? g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &raw, TV_FAKE_WATCHER, "--refuse", nullptr)
               : g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &raw, TV_FAKE_WATCHER, nullptr));
    ErrorHandle err(raw);
    EXPECT_TRUE(proc_) << (err ? err->message : "");
    // Readiness means the name is seen owned on the bus, not merely that the process started.
    EXPECT_TRUE(wait_until([&] { return watch_.owned(); })) << "the fake watcher did not take its name";
  }
  ~FakeWatcher() { stop(); }

  void stop() {
    // `stop` may run twice, once explicitly and once from the destructor. The null check makes the
    // second call do nothing.
    if (!proc_) return;
    g_subprocess_send_signal(proc_.get(), SIGTERM);
    bool exited = false;
    g_subprocess_wait_async(
        proc_.get(), nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &exited);
    // Waits both for process exit and for the bus to report the name gone, since the two notices
    // arrive separately. Without the name check, the next test could still see a watcher.
    EXPECT_TRUE(wait_until([&] { return exited && !watch_.owned(); })) << "the fake watcher did not go away";
    proc_.reset();
  }

  std::vector<std::string> items() {
    std::vector<std::string> out;
    // RegisteredStatusNotifierItems is an array of strings. Each "&s" borrows from `v`, so the
    // strings are copied into `out` before `v` is released.
    VariantHandle v = get_property(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredStatusNotifierItems");
    if (!v) return out;
    GVariantIter it;
    g_variant_iter_init(&it, v.get());
    const char* s = nullptr;
    while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
    return out;
  }

  bool lists(const std::string& key) {
    const auto all = items();
    return std::find(all.begin(), all.end(), key) != all.end();
  }

 private:
  NameWatch watch_;
  Ref<GSubprocess> proc_;
};

// Declared ahead because DestroyedBeforeTheLoopRanLeavesNothingBehind calls it before the dbusmenu
// section defines it.
std::vector<std::string> layout_labels(const std::string& bus_name);

// ---- Fixtures --------------------------------------------------------------

struct Pixel {
  // Bytes in RGBA order, the order a GdkPixbuf with alpha stores them in.
  std::uint8_t r, g, b, a;
};
constexpr Pixel kLeft = {0x11, 0x22, 0x33, 0x80};
constexpr Pixel kRight = {0xC0, 0xB0, 0xA0, 0xFF};
// Fills every pixel of the 2 x 2 fallback image.
constexpr Pixel kFallback = {0x05, 0x60, 0xE0, 0xFF};

// A 64 x 64 PNG, left half kLeft and right half kRight: the 64-pixel pixmap
// carries it unscaled, so its corners are known bytes.
std::vector<std::uint8_t> two_colour_png() {
  // Alpha on with 8 bits per sample gives 4 bytes per pixel, which matches the `* 4` below.
  auto pb = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64));
  guchar* px = gdk_pixbuf_get_pixels(pb.get());
  // A row may be padded past width * 4, so rows are addressed through the stride.
  const int stride = gdk_pixbuf_get_rowstride(pb.get());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Columns 0..31 take kLeft and columns 32..63 take kRight.
      const Pixel c = x < 32 ? kLeft : kRight;
      guchar* p = px + (static_cast<std::ptrdiff_t>(y) * stride) + (static_cast<std::ptrdiff_t>(x) * 4);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  gchar* buf = nullptr;
  gsize len = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb.get(), &buf, &len, "png", nullptr, nullptr));
  // The buffer is copied out so it can be released with g_free.
  std::vector<std::uint8_t> out(buf, buf + len);
  g_free(buf);
  return out;
}

// Four pixels of 4 bytes each give 16 bytes, matching the 2 x 2 RgbaImage in options(). With the
// width changed to 3, the tray expects 3 * 2 * 4 = 24 bytes, hence the "holds 16 bytes instead of
// 24" case.
const std::vector<std::uint8_t> kFallbackPixels = [] {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < 4; ++i) v.insert(v.end(), {kFallback.r, kFallback.g, kFallback.b, kFallback.a});
  return v;
}();

const std::vector<TrayMenuItem> kTrayMenu = {
    {"tray_toggle_window", "Mostrar/Ocultar Tallyvine"},
    {"tray_check_updates", "Buscar actualizaciones"},
    {"tray_open_settings", "Configuración"},
    {"tray_open_support", "Soporte"},
    {"tray_switch_profile", "Cambiar perfil"},
    {"tray_logout", "Cerrar sesión"},
    {"tray_quit", "Salir"},
};

class TrayTest : public testing::Test {
 protected:
  // Each call builds a fresh, valid set of options. The callbacks capture `this`, so every tray is
  // a local inside a test and never outlives the fixture.
  TrayOptions options() {
    TrayOptions o;
    o.icon_png = png_;
    o.fallback_icon = RgbaImage{kFallbackPixels, 2, 2};
    o.menu = kTrayMenu;
    // Counts Activate calls and XEmbed left-button releases. Tests compare it against exact
    // totals.
    o.on_activate = [this] { ++activations_; };
    // Records every chosen entry id in order, so a test can tell one choice from a repeated one.
    o.on_menu_item = [this](std::string_view id) { chosen_.emplace_back(id); };
    return o;
  }

  Tray make(TrayOptions o) {
    auto t = Tray::create(std::move(o));
    // ADD_FAILURE lets the test go on. Tests that expect creation to fail call Tray::create
    // directly instead.
    if (!t) ADD_FAILURE() << t.error().message;
    return std::move(*t);
  }

  // A tray registered with `watcher`, in status-notifier mode.
  Tray registered_tray(FakeWatcher& watcher) {
    Tray t = make(options());
    // Waits for both the mode and the registered flag.
    EXPECT_TRUE(wait_until([&] { return t.mode() == TrayMode::status_notifier && t.native().registered; }));
    // The key the watcher lists is the tray's unique bus name followed by the item's object path.
    EXPECT_TRUE(watcher.lists(t.bus_name() + "/StatusNotifierItem"));
    return t;
  }

  VariantHandle item_property(const Tray& t, const char* name) {
    return get_property(t.bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
  }

  std::vector<std::uint8_t> png_ = two_colour_png();
  int activations_ = 0;
  std::vector<std::string> chosen_;
};

// ---- Creation --------------------------------------------------------------

TEST_F(TrayTest, CreationErrors) {
  // Nine bytes that lack the PNG signature.
  const std::array<std::uint8_t, 9> not_png = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  struct Case {
    const char* name;
    std::function<void(TrayOptions&)> change;
    const char* message_part;
  };
  // Each case breaks one field of otherwise valid options. menu[2] is "Configuración", so the
  // message quotes that label. menu[5] takes menu[6]'s id, so tray_quit appears twice. A stray
  // high byte at the end of the title makes the text invalid UTF-8.
  const Case cases[] = {
      {"empty id", [](TrayOptions& o) { o.id.clear(); }, "needs an id"},
      {"entry without id", [](TrayOptions& o) { o.menu[2].id.clear(); }, "\"Configuración\" has no id"},
      {"repeated id", [](TrayOptions& o) { o.menu[5].id = "tray_quit"; }, "tray_quit is used twice"},
      {"label not UTF-8", [](TrayOptions& o) { o.menu[1].label = "Configuraci\xF3n"; }, "not UTF-8"},
      {"title not UTF-8", [](TrayOptions& o) { o.title = "Tallyvine\xC3"; }, "must be UTF-8"},
      {"bad PNG, fallback of the wrong size",
       [&](TrayOptions& o) {
         o.icon_png = not_png;
         o.fallback_icon.width = 3;
       },
       "holds 16 bytes instead of 24"},
      {"bad PNG, no fallback",
       [&](TrayOptions& o) {
         o.icon_png = not_png;
         o.fallback_icon = {};
       },
       "no valid size"},
      {"no PNG, no fallback",
       [](TrayOptions& o) {
         o.icon_png = {};
         o.fallback_icon = {};
       },
       "cannot be decoded"},
  };
  // Every case starts from a fresh options() so earlier changes do not leak into it. ASSERT_FALSE
  // stops the loop on an unexpected success.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayOptions o = options();
    c.change(o);
    auto t = Tray::create(std::move(o));
    ASSERT_FALSE(t);
    EXPECT_NE(t.error().message.find(c.message_part), std::string::npos) << t.error().message;
  }
}

TEST(PngStructure, RefusesFilesThatAreNotWhole) {
  const std::vector<std::uint8_t> png = two_colour_png();
  // IEND is 12 bytes by the PNG format: a 4-byte length, a 4-byte type and a 4-byte CRC with no
  // data. So png.size() - 12 is where IEND starts.
  const std::size_t iend = png.size() - 12;  // the last chunk, IEND, has no data
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;  // empty: accepted
  };
  // Keeps the first `n` bytes. cut(8) leaves just the 8-byte signature.
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(png.begin(), png.begin() + long(n)); };
  // Copies the whole file and overwrites one byte. Byte 1 lies inside the signature. Byte 8 is the
  // high byte of the first chunk's big-endian length, so 0x7F there claims far more data than the
  // file holds.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto v = png;
    v[at] = value;
    return v;
  };
  auto trailing = png;
  trailing.push_back(0);
  const Case cases[] = {
      {"whole file", png, ""},
      {"bytes after IEND", trailing, ""},
      {"empty", {}, "not a PNG file"},
      {"wrong signature", with(1, 'Q'), "not a PNG file"},
      {"signature only", cut(8), "the PNG file is cut short"},
      {"cut inside the image data", cut(png.size() / 2), "the PNG file is cut short"},
      {"cut before IEND", cut(iend), "the PNG file is cut short"},
      {"cut inside IEND", cut(png.size() - 1), "the PNG file is cut short"},
      {"chunk length past the end", with(8, 0x7F), "the PNG file is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty result means the bytes were accepted, which is why the first two cases carry "".
    EXPECT_EQ(tallyvine::shell::tray_detail::png_structure_error(c.bytes), c.error);
  }
}

TEST_F(TrayTest, OnlyOneTrayAtATime) {
  // `first` stays alive through the test, so the second create runs while a tray exists.
  Tray first = make(options());
  auto second = Tray::create(options());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("already exists"), std::string::npos);
}

// ---- StatusNotifierItem ----------------------------------------------------

TEST_F(TrayTest, RegistersWithTheWatcherAndUnregistersWhenDestroyed) {
  FakeWatcher watcher;
  std::string key;
  std::string name;
  {
    Tray t = registered_tray(watcher);
    name = t.bus_name();
    key = name + "/StatusNotifierItem";
    // While the tray is alive, its unique bus name has an owner.
    EXPECT_TRUE(name_has_owner(name));
  }
  // Polls the watcher until it drops the item after the tray is destroyed.
  EXPECT_TRUE(wait_until([&] { return !watcher.lists(key); })) << "the watcher still lists " << key;
  EXPECT_FALSE(name_has_owner(name));
}

TEST_F(TrayTest, DestroyedBeforeTheLoopRanLeavesNothingBehind) {
  FakeWatcher watcher;
  std::string name;
  {
    // Name request, watcher lookup and the menu's bus lookup are all still
    // pending when the tray goes away; their replies must find nothing to touch.
    Tray t = make(options());
    name = t.bus_name();
  }
  // The second tray must register and serve its whole menu even though the first tray's replies
  // arrived after it was gone. It also gets a fresh unique name.
  Tray next = registered_tray(watcher);
  EXPECT_NE(next.bus_name(), name);
  EXPECT_FALSE(name_has_owner(name));
  EXPECT_FALSE(watcher.lists(name + "/StatusNotifierItem"));
  EXPECT_EQ(layout_labels(next.bus_name()).size(), kTrayMenu.size());
}

TEST_F(TrayTest, ActivateCallsOnActivateEachTime) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  const std::string path = "/StatusNotifierItem";
  // Activate takes the click's x and y; the tray does not use them here.
  gdbus_call(t.bus_name(), path, "org.kde.StatusNotifierItem.Activate", {"10", "20"});
  EXPECT_TRUE(wait_until([&] { return activations_ == 1; }));
  gdbus_call(t.bus_name(), path, "org.kde.StatusNotifierItem.Activate", {"10", "20"});
  EXPECT_TRUE(wait_until([&] { return activations_ == 2; }));
  // Middle click and wheel are answered but do nothing. The Activate after
  // them proves they were served before it, so none of them toggled.
  gdbus_call(t.bus_name(), path, "org.kde.StatusNotifierItem.SecondaryActivate", {"10", "20"});
  // Scroll takes a delta and an orientation string.
  gdbus_call(t.bus_name(), path, "org.kde.StatusNotifierItem.Scroll", {"3", "'vertical'"});
  gdbus_call(t.bus_name(), path, "org.kde.StatusNotifierItem.Activate", {"10", "20"});
  // Waits for at least 3, then checks for exactly 3, so an extra toggle from the middle click or
  // the wheel would show up.
  EXPECT_TRUE(wait_until([&] { return activations_ >= 3; }));
  EXPECT_EQ(activations_, 3);
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(TrayTest, Properties) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  struct Case {
    const char* property;
    const char* printed;
  };
  // The ToolTip tuple prints as icon name, pixmaps, title and text. IconName is empty, so a host
  // must draw IconPixmap, and Menu names the object path that layout_labels queries.
  const Case cases[] = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'com.orvex.tallyvine'"},
      {"Title", "'Tallyvine'"},
      {"Status", "'Active'"},
      {"IconName", "''"},
      {"ToolTip", "('', [], 'Tallyvine', '')"},
      {"ItemIsMenu", "false"},
      {"Menu", "'/MenuBar'"},
      {"AttentionIconPixmap", "[]"},
      {"OverlayIconPixmap", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    VariantHandle v = item_property(t, c.property);
    ASSERT_TRUE(v);
    EXPECT_EQ(print(v.get()), c.printed);
  }
}

// `argb` is row-major with 4 bytes per pixel. For example at(63, 63) on a 64-wide pixmap reads
// from (63 * 64 + 63) * 4 = 16380.
struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
  std::array<std::uint8_t, 4> at(int x, int y) const {
    const auto i = std::size_t(y * width + x) * 4;
    return {argb[i], argb[i + 1], argb[i + 2], argb[i + 3]};
  }
};

// IconPixmap is an array of (width, height, bytes) tuples. "@ay" hands back a new reference, which
// is dropped once its bytes are copied.
std::vector<Pixmap> pixmaps_of(GVariant* v) {
  std::vector<Pixmap> out;
  for (gsize i = 0; i < g_variant_n_children(v); ++i) {
    GVariant* entry = g_variant_get_child_value(v, i);
    Pixmap p;
    GVariant* data = nullptr;
    g_variant_get(entry, "(ii@ay)", &p.width, &p.height, &data);
    gsize n = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(data, &n, 1));
    p.argb.assign(bytes, bytes + n);
    g_variant_unref(data);
    g_variant_unref(entry);
    out.push_back(std::move(p));
  }
  return out;
}

// Reorders RGBA into A, R, G, B, the byte order the StatusNotifierItem pixmaps carry.
std::array<std::uint8_t, 4> argb(Pixel p) { return {p.a, p.r, p.g, p.b}; }

TEST_F(TrayTest, IconPixmapHoldsEverySizeInNetworkByteOrder) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  EXPECT_FALSE(t.uses_fallback_icon());
  VariantHandle v = item_property(t, "IconPixmap");
  ASSERT_TRUE(v);
  const auto pixmaps = pixmaps_of(v.get());
  // The sizes are checked in this order, so the property must list them from smallest to largest.
  const std::vector<int> sizes = {16, 22, 24, 32, 48, 64};
  ASSERT_EQ(pixmaps.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(pixmaps[i].width, sizes[i]);
    EXPECT_EQ(pixmaps[i].height, sizes[i]);
    EXPECT_EQ(pixmaps[i].argb.size(), std::size_t(sizes[i] * sizes[i] * 4));
    // Far from the seam, scaling keeps the colours of a flat area.
    EXPECT_EQ(pixmaps[i].at(0, 0), argb(kLeft));
    EXPECT_EQ(pixmaps[i].at(sizes[i] - 1, sizes[i] - 1), argb(kRight));
  }
}

TEST_F(TrayTest, CorruptPngFallsBackToTheFallbackPixels) {
  FakeWatcher watcher;
  std::vector<std::uint8_t> corrupt = png_;
  // Halving keeps the signature and header but cuts the image data. png_structure_error rejects
  // it, and with a valid fallback present, creation still succeeds on the fallback.
  corrupt.resize(corrupt.size() / 2);  // a truncated PNG: the header is fine, the data is not
  TrayOptions o = options();
  o.icon_png = corrupt;
  Tray t = make(std::move(o));
  ASSERT_TRUE(wait_until([&] { return t.native().registered; }));
  EXPECT_TRUE(t.uses_fallback_icon());
  VariantHandle v = item_property(t, "IconPixmap");
  ASSERT_TRUE(v);
  const auto pixmaps = pixmaps_of(v.get());
  ASSERT_FALSE(pixmaps.empty());
  for (const auto& p : pixmaps) {
    SCOPED_TRACE(p.width);
    // The fallback is one flat colour, so both corners of every scaled copy must equal it,
    // whatever the scaling.
    EXPECT_EQ(p.at(0, 0), argb(kFallback));
    EXPECT_EQ(p.at(p.width - 1, p.height - 1), argb(kFallback));
  }
}

// ---- dbusmenu ----------------------------------------------------------------

std::vector<std::string> layout_labels(const std::string& bus_name) {
  std::vector<std::string> labels;
  // Arguments are parent id 0 (the root), recursion depth -1 (all levels) and an empty property
  // list (all properties).
  VariantHandle reply = gdbus_call(bus_name, "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
  if (!reply) return labels;
  // The reply is (revision, layout). Child 1 is the root, whose child 2 is the array of boxed
  // entries.
  GVariant* root = g_variant_get_child_value(reply.get(), 1);  // (ia{sv}av)
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    // Each entry is (id, properties, children). Index 1 is the property dictionary.
    GVariant* props = g_variant_get_child_value(child, 1);
    const char* label = nullptr;
    const char* type = nullptr;
    // An entry without a label reads "<no label>". A `type` property is appended, so a separator
    // would read "label <separator>".
    labels.emplace_back(g_variant_lookup(props, "label", "&s", &label) ? label : "<no label>");
    if (g_variant_lookup(props, "type", "&s", &type)) labels.back() += std::string(" <") + type + ">";
    // Every g_variant_get_child_value and g_variant_get_variant returns a new reference, released
    // here in reverse order.
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return labels;
}

TEST_F(TrayTest, MenuLayoutListsTheEntriesInOrder) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  std::vector<std::string> expected;
  expected.reserve(kTrayMenu.size());
  for (const auto& item : kTrayMenu) expected.push_back(item.label);
  EXPECT_EQ(layout_labels(t.bus_name()), expected);
}

TEST_F(TrayTest, MenuLabelsKeepTheirUnderscores) {
  FakeWatcher watcher;
  TrayOptions o = options();
  o.menu = {{"plan", "Mi_plan"}};
  Tray t = make(std::move(o));
  ASSERT_TRUE(wait_until([&] { return t.native().registered; }));
  // dbusmenu treats a single underscore as a mnemonic marker, so "Mi_plan" is sent as "Mi__plan"
  // and the host shows a literal underscore.
  EXPECT_EQ(layout_labels(t.bus_name()), std::vector<std::string>{"Mi__plan"});
}

TEST_F(TrayTest, ClickedEventReportsTheEntryId) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  // dbusmenu numbers the entries 1..n in menu order; the host learns the
  // numbers from GetLayout, which MenuLayoutListsTheEntriesInOrder covers.
  for (std::size_t i = 0; i < kTrayMenu.size(); ++i) {
    SCOPED_TRACE(kTrayMenu[i].id);
    chosen_.clear();
    // Event takes the entry id, the event name, a data variant and a timestamp.
    gdbus_call(t.bus_name(), "/MenuBar", "com.canonical.dbusmenu.Event",
               {std::to_string(i + 1), "'clicked'", "<0>", "0"});
    ASSERT_TRUE(wait_until([&] { return !chosen_.empty(); }));
    EXPECT_EQ(chosen_, std::vector<std::string>{kTrayMenu[i].id});
  }
  // Other events (the host opening and closing the menu) choose nothing; the
  // click after them is served last, so by then they have been handled.
  chosen_.clear();
  // Each gdbus call waits for its reply before returning. So when the click on id 7, the seventh
  // entry, tray_quit, is reported, the "opened" event on the root (id 0) and the "hovered" event
  // have already been served.
  gdbus_call(t.bus_name(), "/MenuBar", "com.canonical.dbusmenu.Event", {"0", "'opened'", "<0>", "0"});
  gdbus_call(t.bus_name(), "/MenuBar", "com.canonical.dbusmenu.Event", {"3", "'hovered'", "<0>", "0"});
  gdbus_call(t.bus_name(), "/MenuBar", "com.canonical.dbusmenu.Event", {"7", "'clicked'", "<0>", "0"});
  ASSERT_TRUE(wait_until([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<std::string>{"tray_quit"});
  EXPECT_EQ(activations_, 0);
}

std::vector<std::string> popup_labels(GtkWidget* menu) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
  g_list_free(children);
  return labels;
}

TEST_F(TrayTest, ContextMenuPopsUpTheSameEntries) {
  FakeWatcher watcher;
  Tray t = registered_tray(watcher);
  // The popup lives as long as the tray, so the pointer stays valid for the whole test.
  GtkWidget* menu = t.native().popup_menu.get();
  gdbus_call(t.bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu", {"100", "100"});
  // ContextMenu asks the item to show its own menu. Being mapped shows it is on screen.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(menu); }));
  std::vector<std::string> expected;
  expected.reserve(kTrayMenu.size());
  for (const auto& item : kTrayMenu) expected.push_back(item.label);
  EXPECT_EQ(popup_labels(menu), expected);

  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  // Index 3 is the fourth entry, "Soporte", whose id is tray_open_support.
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children, 3)));
  g_list_free(children);
  gtk_menu_popdown(GTK_MENU(menu));
  // The check comes with no wait, so the choice must be reported during gtk_menu_item_activate
  // itself.
  EXPECT_EQ(chosen_, std::vector<std::string>{"tray_open_support"});
  EXPECT_EQ(activations_, 0);
}

// ---- Watcher coming and going, XEmbed fallback -------------------------------

bool status_icon_visible(Tray& t) {
  // GtkStatusIcon is deprecated in GTK 3, so the warning is silenced around the calls. A null
  // status_icon counts as hidden.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return t.native().status_icon && gtk_status_icon_get_visible(t.native().status_icon.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

TEST_F(TrayTest, WithoutWatcherShowsAnXEmbedIcon) {
  // Requires that no watcher is left over from an earlier test; otherwise the tray would try
  // status-notifier mode.
  ASSERT_FALSE(name_has_owner(kWatcher));
  Tray t = make(options());
  EXPECT_EQ(t.mode(), TrayMode::xembed);
  EXPECT_TRUE(status_icon_visible(t));
  // The name watch reports "no watcher" too, and nothing changes.
  NameWatch own_name(t.bus_name().c_str());
  ASSERT_TRUE(wait_until([&] { return own_name.owned(); }));
  EXPECT_EQ(t.mode(), TrayMode::xembed);
  EXPECT_FALSE(t.native().registered);
}

TEST_F(TrayTest, XEmbedIconTogglesOnLeftButtonReleaseOnly) {
  Tray t = make(options());
  ASSERT_EQ(t.mode(), TrayMode::xembed);
  struct Case {
    const char* name;
    GdkEventType type;
    guint button;
    int activations;
  };
  const Case cases[] = {
      {"left release", GDK_BUTTON_RELEASE, 1, 1},  {"left press", GDK_BUTTON_PRESS, 1, 0},
      {"double click", GDK_2BUTTON_PRESS, 1, 0},   {"middle release", GDK_BUTTON_RELEASE, 2, 0},
      {"right release", GDK_BUTTON_RELEASE, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activations_ = 0;
    // The signal is emitted directly, with no pointer on screen, so each case is counted alone.
    // `activations_` is reset first.
    GdkEvent* event = gdk_event_new(c.type);
    event->button.button = c.button;
    gboolean handled = FALSE;
    // Press and double click both go through button-press-event; only a real release uses the
    // release signal.
    const char* signal = c.type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event";
    g_signal_emit_by_name(t.native().status_icon.get(), signal, event, &handled);
    gdk_event_free(event);
    EXPECT_EQ(activations_, c.activations);
  }
}

TEST_F(TrayTest, RegistersWhenAWatcherAppearsLaterAndFallsBackWhenItGoes) {
  Tray t = make(options());
  ASSERT_EQ(t.mode(), TrayMode::xembed);
  {
    FakeWatcher watcher;
    ASSERT_TRUE(wait_until([&] { return t.native().registered; }));
    EXPECT_EQ(t.mode(), TrayMode::status_notifier);
    // While registered, the XEmbed icon is hidden so the user sees one icon, not two.
    EXPECT_FALSE(status_icon_visible(t));
    EXPECT_TRUE(watcher.lists(t.bus_name() + "/StatusNotifierItem"));
  }
  // The watcher's scope ended, and its stop() already waited for the name to go, so this waits
  // only for the tray to notice.
  ASSERT_TRUE(wait_until([&] { return t.mode() == TrayMode::xembed; }));
  EXPECT_TRUE(status_icon_visible(t));
  // A watcher that restarts gets the item again.
  FakeWatcher again;
  ASSERT_TRUE(wait_until([&] { return t.native().registered; }));
  EXPECT_TRUE(again.lists(t.bus_name() + "/StatusNotifierItem"));
  EXPECT_EQ(t.mode(), TrayMode::status_notifier);
}

TEST_F(TrayTest, RefusedRegistrationFallsBackToXEmbed) {
  FakeWatcher refusing(true);
  Tray t = make(options());
  // With a watcher present, status-notifier mode is chosen right at creation, before any reply.
  EXPECT_EQ(t.mode(), TrayMode::status_notifier);  // a watcher is there, so it is tried first
  ASSERT_TRUE(wait_until([&] { return t.native().registration_failed; }));
  EXPECT_EQ(t.mode(), TrayMode::xembed);
  EXPECT_TRUE(status_icon_visible(t));
  // A refused item must not appear in the watcher's list.
  EXPECT_TRUE(refusing.items().empty());
}

// ---- Real tray hosts -----------------------------------------------------------
// The same item in front of two hosts from the distribution, clicked with
// xdotool: xfce4-panel's status tray (a StatusNotifierWatcher and host that
// draws IconPixmap and shows the dbusmenu itself) and trayer (an XEmbed tray).

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Goes through run() so the tray keeps being served while xdotool works.
  const Output o = run(argv);
  EXPECT_EQ(o.status, 0) << o.err;
}

// Output is discarded because these are long-running hosts whose chatter is not checked.
Ref<GSubprocess> spawn_quiet(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  args.reserve(argv.size());
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* raw = nullptr;
  auto proc = Ref<GSubprocess>::adopt(g_subprocess_newv(
      args.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &raw));
  ErrorHandle err(raw);
  EXPECT_TRUE(proc) << argv[0] << ": " << (err ? err->message : "");
  return proc;
}

bool wait_for_exit(GSubprocess* proc) {
  bool exited = false;
  g_subprocess_wait_async(
      proc, nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &exited);
  // Succeeds only if the exit is seen before the timeout.
  return wait_until([&] { return exited; });
}

// Clicks until `happened` holds: a host shows a new item only after reading its
// properties, and a click before that lands on an empty panel.
bool click_until(int x, int y, const std::function<bool()>& happened) {
  // Each round clicks and then waits up to 2 seconds. Against the 30-second deadline that allows
  // about 15 rounds, fewer once xdotool's own run time is counted.
  const gint64 deadline = g_get_monotonic_time() + kTimeoutSeconds * G_USEC_PER_SEC;
  while (!happened() && g_get_monotonic_time() < deadline) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    wait_until(happened, 2);
  }
  return happened();
}

// The panel: one 32-pixel panel along the top edge holding only the status
// tray, so the first item sits in the panel's first 32 x 32 square.
class XfcePanel {
 public:
  XfcePanel() : watch_(kWatcher) {
    // The panel reads this per-channel file from the user config directory, so it must be written
    // before the panel starts.
    const std::string dir = std::string(g_get_user_config_dir()) + "/xfce4/xfconf/xfce-perchannel-xml";
    g_mkdir_with_parents(dir.c_str(), 0700);
    const char* config = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)xml";
    EXPECT_TRUE(g_file_set_contents((dir + "/xfce4-panel.xml").c_str(), config, -1, nullptr));
    // The flag keeps the panel from waiting for a window manager before it starts.
    proc_ = spawn_quiet({"xfce4-panel", "--disable-wm-check"});
    EXPECT_TRUE(wait_until([&] { return watch_.owned(); }))
        << "xfce4-panel's status tray did not take the watcher name";
  }
  ~XfcePanel() {
    if (!proc_) return;
    // A second invocation with --quit asks the running panel to end. The destructor then waits for
    // the process and for the watcher name to go, so later tests start without a watcher.
    run({"xfce4-panel", "--quit"});
    EXPECT_TRUE(wait_for_exit(proc_.get()));
    EXPECT_TRUE(wait_until([&] { return !watch_.owned(); })) << "the status tray kept the watcher name";
  }

 private:
  NameWatch watch_;
  Ref<GSubprocess> proc_;
};

// The panel draws its menus from a plug-in wrapper process; counting its
// visible windows tells when the host's menu is up and holds the keyboard.
int visible_wrapper_windows() {
  // The pattern is anchored so only that exact class name matches. xdotool prints one window id
  // per line, and no match prints nothing, giving 0.
  const Output o = run({"xdotool", "search", "--onlyvisible", "--classname", "^wrapper-2\\.0$"});
  return int(std::count(o.out.begin(), o.out.end(), '\n'));
}

TEST_F(TrayTest, XfceStatusTrayActivatesOnLeftClickAndShowsTheDbusmenu) {
  XfcePanel panel;
  Tray t = make(options());
  ASSERT_TRUE(wait_until([&] { return t.native().registered; }));
  bool own_popup_shown = false;
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK. The
  // flag shows whether the host asked for the tray's own popup.
  g_signal_connect(t.native().popup_menu.get(), "map",
                   G_CALLBACK(+[](GtkWidget*, gpointer d) { *static_cast<bool*>(d) = true; }), &own_popup_shown);

  // (16, 16) is the centre of the panel's first 32 x 32 square. The first click is repeated until
  // the host has read the item's properties and shows it.
  ASSERT_TRUE(click_until(16, 16, [&] { return activations_ > 0; })) << "the panel never called Activate";
  // click_until may have landed more than one click, so later counts are taken relative to `base`.
  const int base = activations_;
  xdotool({"mousemove", "16", "16", "click", "1"});
  ASSERT_TRUE(wait_until([&] { return activations_ == base + 1; }));
  // A middle click, then a left one: only the left one toggles.
  xdotool({"mousemove", "16", "16", "click", "2", "click", "1"});
  ASSERT_TRUE(wait_until([&] { return activations_ >= base + 2; }));
  EXPECT_EQ(activations_, base + 2);

  // The right button opens the panel's own rendering of the dbusmenu.
  const int windows = visible_wrapper_windows();
  xdotool({"mousemove", "16", "16", "click", "3"});
  ASSERT_TRUE(wait_until([&] { return visible_wrapper_windows() > windows; })) << "no menu appeared";
  // Down four times selects the fourth entry, "Soporte", with the panel's own menu holding the
  // keyboard.
  xdotool({"key", "Down", "Down", "Down", "Down", "Return"});  // the fourth entry, "Soporte"
  ASSERT_TRUE(wait_until([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<std::string>{"tray_open_support"});
  EXPECT_EQ(activations_, base + 2);
  EXPECT_FALSE(own_popup_shown) << "the host asked for ContextMenu instead of showing the dbusmenu";
  // `own_popup_shown` is a local that dies before `t`, so the handler pointing at it must go
  // first.
  g_signal_handlers_disconnect_by_data(t.native().popup_menu.get(), &own_popup_shown);
}

TEST_F(TrayTest, XEmbedTrayActivatesOnLeftClickAndShowsOurMenu) {
  // Without a watcher the tray takes XEmbed mode and trayer embeds it.
  ASSERT_FALSE(name_has_owner(kWatcher));
  Ref<GSubprocess> trayer = spawn_quiet({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                                         "--width", "200", "--height", "32", "--SetDockType", "false"});
  Tray t = make(options());
  ASSERT_EQ(t.mode(), TrayMode::xembed);
  GtkStatusIcon* icon = t.native().status_icon.get();
  GdkRectangle area{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  ASSERT_TRUE(wait_until([&] { return gtk_status_icon_is_embedded(icon); })) << "trayer did not embed the icon";
  ASSERT_TRUE(wait_until([&] {
    // A geometry of one pixel or less is refused, so the click point is taken from a real
    // allocation.
    return gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) && area.width > 1 && area.height > 1;
  }));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const std::string x = std::to_string(area.x + area.width / 2);
  const std::string y = std::to_string(area.y + area.height / 2);

  ASSERT_TRUE(click_until(area.x + area.width / 2, area.y + area.height / 2, [&] { return activations_ > 0; }));
  const int base = activations_;
  // A middle click followed by a left one, in one xdotool run: only the left release may toggle.
  xdotool({"mousemove", x, y, "click", "2", "click", "1"});
  ASSERT_TRUE(wait_until([&] { return activations_ >= base + 1; }));
  EXPECT_EQ(activations_, base + 1);

  GtkWidget* menu = t.native().popup_menu.get();
  xdotool({"mousemove", x, y, "click", "3"});
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(menu); })) << "the right button did not open our menu";
  // Three Down presses select the third entry, "Configuración", whose id is tray_open_settings.
  xdotool({"key", "Down", "Down", "Down", "Return"});  // the third entry, "Configuración"
  ASSERT_TRUE(wait_until([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<std::string>{"tray_open_settings"});
  EXPECT_EQ(activations_, base + 1);

  // trayer is stopped and awaited so it does not hold the display for the next test.
  g_subprocess_send_signal(trayer.get(), SIGTERM);
  EXPECT_TRUE(wait_for_exit(trayer.get()));
}

}  // namespace

int main(int argc, char** argv) {
  // gtest strips its own flags before GTK sees the command line.
  testing::InitGoogleTest(&argc, argv);
  // gtk_init_check fails when no display can be opened; the tests then stop with a message instead
  // of crashing.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "tray tests: cannot open the display (run them through run-in-session.sh)\n");
    return 1;
  }
  // A GLib critical is a fault in the code under test: stop on it. One is
  // GTK's own: an icon embedded by trayer often gets a configure event that
  // GtkWindow pairs with an update freeze GDK never counted for a plug window
  // (GTK 3.24.38; a standalone GtkStatusIcon in trayer logs it too). It is
  // logged and let through; everything else stays fatal.
  g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  // In GLib's test log handler, returning FALSE keeps a message from being fatal. Only this one
  // Gdk message is let through.
  g_test_log_set_fatal_handler(
      [](const char* domain, GLogLevelFlags, const char* message, gpointer) -> gboolean {
        // The log domain may be null, so it is checked before it is compared.
        const bool known_gtk_fault = domain && std::string_view(domain) == "Gdk" &&
                                     std::string_view(message).starts_with("gdk_window_thaw_toplevel_updates:");
        return !known_gtk_fault;
      },
      nullptr);
  return RUN_ALL_TESTS();
}
