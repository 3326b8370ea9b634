#pragma once
// The shape of the compiled configuration. The values live in src/lib; the
// shell only reads them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallyvine/bundle/bundle.hpp>

namespace tallyvine::shell {

struct Identity {
  std::string_view product_name;  // from the settings
  std::string_view version;       // "1.0.0"
  std::string_view identifier;    // from the settings; names the single-instance channel
  std::string_view authors;
  std::string_view description;
  std::string_view maker_short_name;
};

struct WindowConfig {
  std::string_view label;       // "main"
  std::string_view first_page;  // a path on the front-end's origin, e.g. "/desktop-start"
  std::string_view title;
  int width = 0, height = 0;          // initial inner size, logical pixels
  int min_width = 0, min_height = 0;  // minimum inner size
  bool create_at_start = true;
  bool centred = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
};

// One entry of a URL scope: a scheme, a host that may begin with "*." (any
// subdomain), and any path. A host of "*" matches every host of the scheme.
struct UrlPattern {
  std::string_view scheme;  // "https", "mailto", "http"
  std::string_view host;    // "*.supabase.co", "accounts.google.com"; for mailto the address
  std::string_view port;    // empty: the scheme's default port only
};

// The folders of the file-write scope, by their XDG user-directory name.
enum class KnownFolder { desktop, downloads, documents, home, temp, config, data, cache, pictures, music, videos };

struct Scopes {
  std::span<const UrlPattern> open;         // open with the default handler
  std::span<const UrlPattern> fetch;        // HTTP client
  std::span<const KnownFolder> file_write;  // each folder with everything below it
};

// The one grant: the operations that pages of the front-end's own origin, shown
// in the window `window_label`, may call. No other origin is granted anything.
struct Grant {
  std::string_view window_label;
  std::span<const std::string_view> operations;  // sorted, "facility.operation"
};

struct Config {
  Identity identity;
  std::span<const WindowConfig> windows;
  std::string production_csp;  // one line, "; "-separated, ending with ";"
  std::string development_csp;
  Grant grant;
  Scopes scopes;
  std::span<const std::string_view> deep_link_schemes;  // {"tallyvine"}
  std::string_view updater_endpoint;
  std::string_view updater_pubkey;
  std::string_view local_origin;  // "http://127.0.0.1:<port>"
  int local_origin_port = 0;
  std::string_view hosted_origin;   // pages there get the key but no operation
  std::string_view dev_server_url;  // front-end origin in development mode
  // Top-level documents the main window shows besides the two origins above
  // (space-separated origins): the payment providers' pages always, the
  // database service's sign-in while a sign-in is pending. The loopback return
  // address is never shown. Any other address opens in the system browser.
  std::string_view navigation_origins;
  std::string_view sign_in_navigation_origins;
  std::string_view sign_in_return_origin;
};

// The read-only application context built on the context thread at start-up.
struct Context {
  Config config;
  const bundle::Tables* bundle = nullptr;       // the embedded web bundle
  std::span<const std::byte> default_icon_png;  // the default window icon
};

}  // namespace tallyvine::shell
