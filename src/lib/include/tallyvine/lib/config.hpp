#pragma once
// The compiled configuration: identity, window list, both content-security
// policies, the permission grant with its scopes, and the facility settings.
// Hosts come from the build's settings profile (<tallyvine/settings.hpp>).
#include <span>
#include <string>
#include <string_view>

#include <tallyvine/shell/config.hpp>

namespace tallyvine::lib {

// The hosts and origins the policies name. Tests build their own.
struct PolicyHosts {
  std::string_view db_https;  // the database service's configured origin, "https://tallyvine.supabase.co"
  std::string_view db_wss;    // the same host over wss, "wss://tallyvine.supabase.co"
  std::string_view pay1_script, pay1_hooks, pay1_api, pay1_domain;
  std::string_view pay2_domain, pay2_objects_domain, pay2_site, pay2_objects, pay2_sandbox;
  std::string_view fonts_css, fonts_files;
  std::string_view google_apis_domain, google_static_domain;
  std::string_view maps_api, maps_static;
  std::string_view hosted_origin;  // "https://app.tallyvine.com"
  std::string_view preview_domain;
  std::string_view updates_origin;  // "https://updates.tallyvine.com"
};

PolicyHosts settings_hosts();
std::string production_csp(const PolicyHosts& hosts);
std::string development_csp(const PolicyHosts& hosts);

// The 121 granted operations, sorted.
std::span<const std::string_view> granted_operations();

// The configuration of this build. Built once; the views it holds stay valid
// for the life of the process.
const shell::Config& configuration();

}  // namespace tallyvine::lib
