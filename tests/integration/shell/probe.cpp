// A small application on the real shell, for the integration tests: it serves
// a fake bundle, installs a test menu, and writes what reaches it (second
// launches, menu choices, deep links) as lines of JSON to a record file.
//
//   shell_probe --port N --record FILE [--label L] [--id ID] [args...]
#include <brotli/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <tallyvine/bundle/bundle.hpp>
#include <tallyvine/lib/config.hpp>
#include <tallyvine/lib/setup.hpp>
#include <tallyvine/shell/builder.hpp>

namespace shell = tallyvine::shell;
namespace bundle = tallyvine::bundle;

namespace {

// Path of the record file, set from --record before the app is built, so every callback below
// writes to the same place.
std::string record_path;

// Each call reopens the file in append mode and writes one JSON value per line, so lines from
// different callbacks pile up in the order they ran and the test can read the file while the probe
// keeps running.
void record(const shell::Json& line) {
  std::ofstream out(record_path, std::ios::app);
  out << shell::dump(line) << "\n";
}

// Builds bundle tables from in-memory pages: add() compresses and stores each one, and finish()
// then points one Asset at each stored buffer. Call finish() only after the last add(), because
// later push_backs into data may move the strings the Asset pointers refer to.
struct FakeBundle {
  std::vector<std::string> keys, data;
  std::vector<bundle::Asset> assets;
  std::vector<std::string_view> script_hashes;
  std::vector<bundle::PageHashes> pages;
  bundle::Tables tables;

  void add(std::string key, const std::string& plain) {
    // The buffer is the encoder's worst-case size plus slack. n goes in as that capacity and comes
    // back as the compressed length, and the string is then cut to it. The encoder runs at quality
    // 5 with a window exponent of 22.
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
    size_t n = out.size();
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &n,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    keys.push_back(std::move(key));
    data.push_back(std::move(out));
    // plains runs parallel to keys and data: index i in each of the three describes the same
    // asset, and finish() joins them by that index.
    plains.push_back(static_cast<std::uint32_t>(plain.size()));
  }
  std::vector<std::uint32_t> plains;

  void finish() {
    for (std::size_t i = 0; i < keys.size(); ++i)
      assets.push_back({keys[i], reinterpret_cast<const std::uint8_t*>(data[i].data()),
                        static_cast<std::uint32_t>(data[i].size()), plains[i]});
    // The script hashes and pages stay empty; the tables are built only from the compressed
    // assets.
    tables = {assets, script_hashes, pages};
  }
};

// Mixes role items with custom entries. The custom ids are what the menu listener records, and
// their accelerators are the keys the shell test presses.
shell::MenuBar test_menu() {
  using shell::MenuEntry;
  using shell::MenuItem;
  using shell::MenuRole;
  using shell::MenuRoleEntry;
  return shell::MenuBar{{
      shell::Submenu{"Tallyvine",
                     {MenuItem{MenuRoleEntry{MenuRole::about}}, MenuItem{MenuRoleEntry{MenuRole::services}},
                      MenuItem{MenuRoleEntry{MenuRole::separator}},
                      MenuItem{MenuEntry{"menu_open_settings", "Configuración", "CmdOrCtrl+,"}},
                      MenuItem{MenuEntry{"menu_quit", "Salir", "CmdOrCtrl+Q"}}}},
      shell::Submenu{"Ir a",
                     {MenuItem{MenuEntry{"menu_go_pos", "POS", "CmdOrCtrl+2"}},
                      MenuItem{MenuEntry{"menu_toggle_window", "Mostrar/Ocultar ventana", "CmdOrCtrl+Shift+M"}}}},
  }};
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string label = "main", id = "com.orvex.tallyvine.probe";
  shell::LaunchOptions options;
  options.argv.emplace_back(argv[0]);
  // Each known flag takes the next argument. Everything else, including an unknown flag or a known
  // flag with no value after it, is appended after argv[0] to options.argv. This is how the test's
  // deep links and "--flag" reach the shell.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // atoi yields 0 for text that is not a number.
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--record" && i + 1 < argc) record_path = argv[++i];
    else if (a == "--label" && i + 1 < argc) label = argv[++i];
    else if (a == "--id" && i + 1 < argc) id = argv[++i];
    else options.argv.push_back(a);
  }

  // These objects are static so that they live until main returns. context.bundle and the window
  // span point at them for the whole run of the app.
  static FakeBundle fake;
  fake.add("/desktop-start/index.html", "<!doctype html><title>probe</title><p>probe page</p>");
  fake.add("/desktop-start/index.txt", "payload");
  fake.finish();

  static std::string origin = "http://127.0.0.1:" + std::to_string(port);
  // The label is left empty here and set below, because it is only known after the arguments are
  // parsed.
  static shell::WindowConfig window{.label = "",
                                    .first_page = "/desktop-start",
                                    .title = "Probe",
                                    .width = 800,
                                    .height = 600,
                                    .min_width = 400,
                                    .min_height = 300};
  // The label is "main" unless --label overrides it; the test passes "other" to check that the
  // missing main window is fatal.
  static std::string label_storage = label, id_storage = id;
  window.label = label_storage;
  shell::Context context;
  context.config = tallyvine::lib::configuration();
  // The identifier also names the desktop entry file (identifier + ".desktop") that the deep-link
  // test reads.
  context.config.identity.identifier = id_storage;
  context.config.windows = std::span<const shell::WindowConfig>(&window, 1);
  context.config.local_origin = origin;
  context.config.local_origin_port = port;
  context.bundle = &fake.tables;

  tallyvine::lib::Integrations parts;
  // Records a later launch's arguments and working folder; the test compares both with what it
  // started the second copy with.
  parts.second_instance = [](shell::App&, const shell::SecondLaunch& launch) {
    shell::Json line = shell::Json::object();
    line["second_launch"] = launch.argv;
    line["cwd"] = launch.cwd;
    record(line);
  };
  parts.menu_listener = [](shell::App& app, std::string_view menu_id) {
    record(shell::Json{{"menu", std::string(menu_id)}});
    // The quit entry ends the app with status 0, which the accelerator test expects from the first
    // process.
    if (menu_id == "menu_quit") app.exit(0);
  };
  // Setup runs every piece; the probe leaves out placement, the loopback
  // server and the tray.
  parts.restore_window_state = [](shell::App&, shell::Window&) {};
  parts.loopback_server = [](shell::App&) {};
  parts.tray = [](shell::App&) -> shell::Result<void> { return {}; };
  // This hook, used for saving window state, here records every window event. Any kind other than
  // resized or moved is written as "close_requested", and only resized adds the new size.
  parts.attach_window_state_listener = [](shell::App&, shell::Window& w) {
    w.on_event([](const shell::WindowEvent& e) {
      using K = shell::WindowEvent::Kind;
      shell::Json line = shell::Json::object();
      line["window_event"] = e.kind == K::resized ? "resized" : e.kind == K::moved ? "moved" : "close_requested";
      if (e.kind == K::resized) {
        line["width"] = e.size.width;
        line["height"] = e.size.height;
      }
      record(line);
    });
  };
  parts.menu_bar = [] { return test_menu(); };
  parts.deep_link_handler = [](shell::App&, std::string_view url) {
    record(shell::Json{{"deep_link", std::string(url)}});
  };

  shell::Builder builder;
  // The single-instance plugin gets the same callback that parts.second_instance holds.
  builder.install(shell::single_instance(parts.second_instance));
  for (auto kind : {shell::FacilityKind::opener, shell::FacilityKind::http_client, shell::FacilityKind::process,
                    shell::FacilityKind::dialogs, shell::FacilityKind::file_system, shell::FacilityKind::notifications,
                    shell::FacilityKind::deep_links, shell::FacilityKind::updater})
    builder.install(shell::facility(kind));
  builder.commands(tallyvine::lib::app_commands({}));
  builder.menu_listener(parts.menu_listener);
  // parts is captured by copy, so the lambda keeps its own callbacks. "setup done" is recorded
  // only on success; the test waits for that line, and a failure is handed back to the shell
  // unchanged.
  builder.setup([parts](shell::App& app) {
    auto r = tallyvine::lib::setup(app, parts);
    if (r) record(shell::Json{{"setup", "done"}});
    return r;
  });
  auto app = std::move(builder).build(std::move(context), std::move(options));
  // A build error's message goes to standard error, which the tests redirect to a file, and the
  // exit status is 1.
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  // The app's run result becomes the process exit status that the tests check.
  return (*app)->run();
}
