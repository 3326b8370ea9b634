// The two policies, written out in full for the release hosts: a directive or
// source out of place shows up as a text difference.
#include <gtest/gtest.h>

#include <tallyvine/lib/config.hpp>

namespace {

using tallyvine::lib::PolicyHosts;

// Fixed hosts are passed in rather than read from settings, so the expected policies below are
// exact strings. With designated initializers, the fields must be listed in their declared order.
PolicyHosts release_hosts() {
  return PolicyHosts{
      .db_https = "https://*.supabase.co",
      .db_wss = "wss://*.supabase.co",
      .pay1_script = "js.stripe.com",
      .pay1_hooks = "hooks.stripe.com",
      .pay1_api = "api.stripe.com",
      .pay1_domain = "stripe.com",
      .pay2_domain = "paypal.com",
      .pay2_objects_domain = "paypalobjects.com",
      .pay2_site = "www.paypal.com",
      .pay2_objects = "www.paypalobjects.com",
      .pay2_sandbox = "www.sandbox.paypal.com",
      .fonts_css = "fonts.googleapis.com",
      .fonts_files = "fonts.gstatic.com",
      .google_apis_domain = "googleapis.com",
      .google_static_domain = "gstatic.com",
      .maps_api = "maps.googleapis.com",
      .maps_static = "maps.gstatic.com",
      .hosted_origin = "https://app.tallyvine.com",
      .preview_domain = "tallyvine-preview.app",
      .updates_origin = "https://updates.tallyvine.com",
  };
}

TEST(Csp, ProductionPolicyForReleaseHosts) {
  EXPECT_EQ(
      tallyvine::lib::production_csp(release_hosts()),
      "default-src 'self' https://*.supabase.co https://*.stripe.com https://api.stripe.com https://*.paypal.com "
      "https://*.paypalobjects.com wss://*.supabase.co https://fonts.gstatic.com https://fonts.googleapis.com "
      "https://*.googleapis.com https://*.gstatic.com 'unsafe-inline'; "
      "img-src 'self' data: blob: https: http:; "
      "media-src 'self' blob: https:; "
      "script-src 'self' https://js.stripe.com https://maps.googleapis.com https://www.paypal.com "
      "https://www.paypalobjects.com 'unsafe-inline'; "
      "style-src 'self' https://fonts.googleapis.com 'unsafe-inline'; "
      "frame-src https://js.stripe.com https://hooks.stripe.com https://*.stripe.com https://www.paypal.com "
      "https://www.sandbox.paypal.com; "
      "connect-src 'self' https://app.tallyvine.com https://*.tallyvine-preview.app https://updates.tallyvine.com "
      "https://*.supabase.co wss://*.supabase.co https://api.stripe.com https://*.stripe.com https://*.paypal.com "
      "https://*.paypalobjects.com https://maps.googleapis.com https://maps.gstatic.com ws://localhost:* "
      "wss://localhost:*;");
}

TEST(Csp, DevelopmentPolicyForReleaseHosts) {
  EXPECT_EQ(tallyvine::lib::development_csp(release_hosts()),
            "default-src 'self' http://127.0.0.1:* http://localhost:* https: data: blob:; "
            "img-src 'self' http://127.0.0.1:* http://localhost:* https: data: blob:; "
            "media-src 'self' blob: data: https: http:; "
            "script-src 'self' http://127.0.0.1:* http://localhost:* https://js.stripe.com https://maps.googleapis.com "
            "https://www.paypal.com https://www.paypalobjects.com 'unsafe-inline' 'unsafe-eval'; "
            "style-src 'self' http://127.0.0.1:* http://localhost:* https://fonts.googleapis.com 'unsafe-inline'; "
            "font-src 'self' data: http://127.0.0.1:* http://localhost:* https://fonts.gstatic.com; "
            "frame-src 'self' http://127.0.0.1:* http://localhost:* https://js.stripe.com https://hooks.stripe.com "
            "https://*.stripe.com https://www.paypal.com https://www.sandbox.paypal.com; "
            "connect-src 'self' http://127.0.0.1:* http://localhost:* https://*.supabase.co wss://*.supabase.co "
            "https://api.stripe.com https://*.stripe.com https://*.paypal.com https://*.paypalobjects.com "
            "https://maps.googleapis.com https://maps.gstatic.com ws://127.0.0.1:* ws://localhost:* "
            "wss://127.0.0.1:* wss://localhost:*;");
}

// A label and a substring that the production policy must not contain.
struct Absent {
  const char* name;
  const char* text;
};

// These checks restate, independently of the exact text above, the properties production must keep
// if that expected string is ever rewritten.
TEST(Csp, ProductionPolicyLeavesOutWhatItMustNot) {
  const std::string policy = tallyvine::lib::production_csp(release_hosts());
  const Absent cases[] = {
      {"no font-src directive", "font-src"},
      {"no unsafe-eval", "'unsafe-eval'"},
      {"no loopback address", "127.0.0.1"},
      {"frame-src does not list self", "frame-src 'self'"},
  };
  // npos from find means the text is absent anywhere in the policy.
  for (const auto& c : cases) EXPECT_EQ(policy.find(c.text), std::string::npos) << c.name;
}

// The configuration stores the policies built from settings_hosts(), not from release_hosts(), so
// this test ties the stored strings to the builders whatever the settings hold.
TEST(Csp, ConfiguredPoliciesUseTheSettingsHosts) {
  const auto& config = tallyvine::lib::configuration();
  EXPECT_EQ(config.production_csp, tallyvine::lib::production_csp(tallyvine::lib::settings_hosts()));
  EXPECT_EQ(config.development_csp, tallyvine::lib::development_csp(tallyvine::lib::settings_hosts()));
}

}  // namespace
