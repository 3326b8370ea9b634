#pragma once
// The one place where page calls are admitted or refused. Pure functions: the
// caller supplies the engine-reported origin and the presented key.
#include <glib.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <tallyvine/shell/config.hpp>

namespace tallyvine::shell {

struct PageCall {
  std::string_view origin;        // the Origin header the engine attached; empty when absent
  std::string_view window_label;  // the window whose webview made the request
  std::string_view key;           // the key the page presented
  std::string_view name;          // operation ("facility.operation") or command name
  bool is_command = false;        // an application command rather than an operation
};

enum class Decision {
  allow,
  no_origin,       // the request carried no Origin: refused
  wrong_key,       // missing key or another process's key
  foreign_origin,  // neither the front-end's origin nor the hosted web origin
  not_granted,     // an operation the grant does not list for this caller
  unknown_command,
};

// `front_end_origin` is the local app origin, or the development server's origin
// in development mode.
Decision decide(const Config& config, std::string_view front_end_origin, std::string_view invoke_key,
                const PageCall& call);

// The text a refused page call fails with.
std::string refusal_message(Decision decision, std::string_view name);

bool is_granted(const Grant& grant, std::string_view operation);

// Compares two keys in time independent of where they differ.
bool keys_equal(std::string_view a, std::string_view b);

// A URL parsed once, by GLib with the flags libsoup uses for HTTP. The scope
// check runs on this parsed form, and the same form is what gets sent or
// opened, so the check and the action can never read the URL differently.
// Empty (get() == nullptr) when the text is not an absolute URL or contains
// control characters or blanks.
class ScopedUrl {
 public:
  static ScopedUrl parse(std::string_view text);
  GUri* get() const { return uri_.get(); }
  explicit operator bool() const { return uri_ != nullptr; }
  std::string to_string() const;

 private:
  struct Unref {
    void operator()(GUri* u) const { g_uri_unref(u); }
  };
  explicit ScopedUrl(GUri* uri) : uri_(uri) {}
  std::unique_ptr<GUri, Unref> uri_;
};

// Whether `url` matches one entry of the scope. The URL must be absolute and
// carry no user information; hosts compare case-insensitively, "*.d" matches
// d's subdomains (not d itself), and a host is matched as written (a trailing
// dot makes another name).
bool url_in_scope(std::span<const UrlPattern> scope, const ScopedUrl& url);
bool url_in_scope(std::span<const UrlPattern> scope, std::string_view url);

// Whether the normalised absolute `path` is one of `folders` or lies below one.
bool path_in_scope(std::span<const std::string> folders, std::string_view path);

// The origin ("scheme://host[:port]") of an absolute http(s) URL; empty otherwise.
std::string origin_of(std::string_view url);

}  // namespace tallyvine::shell
