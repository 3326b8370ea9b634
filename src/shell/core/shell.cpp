#include "shell.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <tallyvine/shell/deep_links.hpp>
#include <tallyvine/shell/operations.hpp>
#include <tallyvine/updater/install.hpp>

#include "../page_scripts.hpp"
#include "call.hpp"

namespace tallyvine::shell::core {

namespace {

// Page calls carry small argument records; a file written through
// fs.write_file is the largest thing that legitimately comes this way.
constexpr std::size_t default_call_limit = std::size_t{64} * 1024;
constexpr scripts::CallLimit call_limits[] = {
    {"fs.write_file", std::size_t{16} * 1024 * 1024},
    {"http.fetch", std::size_t{4} * 1024 * 1024},
    {"print_restaurant_kitchen_ticket", std::size_t{1024} * 1024},
};
constexpr int max_calls_in_flight = 64;

std::size_t call_limit(std::string_view name) {
  for (const auto& l : call_limits)
    if (l.name == name) return l.max_bytes;
  return default_call_limit;
}

std::string not_available(std::string_view name) { return std::string(name) + " is not available in this application"; }

}  // namespace

Shell::Shell(Parts parts, Context context, LaunchOptions options)
    : parts_(std::move(parts)), context_(std::move(context)), options_(std::move(options)) {
  front_end_origin_ = std::string(options_.development ? context_.config.dev_server_url : context_.config.local_origin);
  if (auto url = start_url(options_.argv)) start_urls_ = {std::move(*url)};
  // Resolved now, before an update can replace the file: afterwards
  // /proc/self/exe keeps naming the old build.
  if (auto exe = updater::running_executable()) executable_ = std::move(*exe);
}

Shell::~Shell() = default;

std::optional<std::string> Shell::start_url(const std::vector<std::string>& argv) const {
  return deep_links::start_url(deep_links::program_arguments(argv), context_.config.deep_link_schemes);
}

std::vector<std::string> Shell::trusted_origins() const {
  std::vector<std::string> trusted{front_end_origin_};
  if (!context_.config.hosted_origin.empty()) trusted.emplace_back(context_.config.hosted_origin);
  return trusted;
}

std::vector<std::string> Shell::page_scripts() const {
  std::vector<std::string> sources{scripts::page_api(trusted_origins())};
  if (options_.development) sources.push_back(scripts::development_csp(context_.config.development_csp));
  // The native dialogs facility adds no page script: alert, confirm and prompt
  // stay the engine's own synchronous dialogs, shown by the window, because a
  // page's `if (confirm(...))` must get the user's answer, not a promise.
  for (const Facility& f : parts_.facilities) {
    if (f.kind == FacilityKind::opener) sources.push_back(scripts::opener());
    if (f.kind == FacilityKind::notifications) sources.push_back(scripts::notifications());
  }
  return sources;
}

std::size_t Shell::largest_call_bytes() {
  std::size_t largest = default_call_limit;
  for (const auto& l : call_limits) largest = std::max(largest, l.max_bytes);
  return largest;
}

std::string Shell::bridge_script() const {
  return scripts::isolated_bridge(parts_.key, trusted_origins(), call_limits, default_call_limit, max_calls_in_flight);
}

NavigationOrigins Shell::navigation_origins() const {
  const Config& config = context_.config;
  return NavigationOrigins{
      .front_end = front_end_origin_,
      .hosted = origin_of(config.hosted_origin),
      .always = origin_list(config.navigation_origins),
      .during_sign_in = origin_list(config.sign_in_navigation_origins),
      .sign_in_return = origin_list(config.sign_in_return_origin),
  };
}

std::string reply_text(const CommandResult& result) {
  Json reply = Json::object();
  if (result) {
    reply["ok"] = true;
    reply["value"] = *result;
  } else {
    reply["ok"] = false;
    reply["error"] = result.error();
  }
  return dump(reply);
}

void Shell::second_launch(const SecondLaunch& launch) {
  if (auto url = start_url(launch.argv)) {
    start_urls_ = {std::move(*url)};
    const std::vector<std::string> urls = start_urls_;
    auto listeners = url_listeners_;  // a listener may unsubscribe while we iterate
    for (auto& [id, fn] : listeners) fn(urls);
  }
  const auto& single = parts_.facilities.front();
  if (single.second_instance) single.second_instance(*this, launch);
}

void Shell::run_setup() {
  if (!parts_.setup) return;
  if (auto r = parts_.setup(*this); !r) {
    std::fprintf(stderr, "%s\n", ("Failed to setup app: " + r.error().message).c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
}

// The event bus.

void Shell::deliver(const Event& event, std::string_view only_window) {
  auto listeners = listeners_;  // a listener may (un)subscribe while we iterate
  for (auto& [id, entry] : listeners)
    if (entry.first == event.name) entry.second(event);
  const std::string payload = event.payload.dump();
  for (Window* w : all_windows()) {
    if (!only_window.empty() && w->label() != only_window) continue;
    auto page = page_listeners_.find(w->label());
    if (page == page_listeners_.end()) continue;
    const bool listens = std::ranges::any_of(page->second, [&](const auto& e) { return e.second == event.name; });
    if (listens) w->evaluate_script(scripts::dispatch_event(event.name, payload));
  }
}

void Shell::emit(std::string_view event, const Json& payload) { deliver(Event{std::string(event), payload, {}}, {}); }

void Shell::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  if (target.empty()) return;
  deliver(Event{std::string(event), payload, {}}, target);
}

ListenerId Shell::listen(std::string_view event, EventListener listener) {
  ListenerId id = next_id();
  listeners_[id] = {std::string(event), std::move(listener)};
  return id;
}

void Shell::unlisten(ListenerId id) { listeners_.erase(id); }

void Shell::add_page_listener(const Window& window, ListenerId id, std::string event) {
  page_listeners_[std::string(window.label())][id] = std::move(event);
}

void Shell::remove_page_listener(const Window& window, ListenerId id) {
  if (auto it = page_listeners_.find(window.label()); it != page_listeners_.end()) it->second.erase(id);
}

void Shell::page_committed(const Window& window) {
  if (auto it = page_listeners_.find(window.label()); it != page_listeners_.end()) it->second.clear();
  CallBudget& budget = calls_[std::string(window.label())];
  ++budget.document;
  budget.in_flight = 0;
}

void Shell::menu_activated(std::string_view id) {
  if (parts_.menu_listener) parts_.menu_listener(*this, id);
}

// Deep links.

ListenerId Shell::on_open_urls(std::function<void(const std::vector<std::string>&)> listener) {
  ListenerId id = next_id();
  url_listeners_[id] = std::move(listener);
  return id;
}

// Page calls. The caller is identified by what the engine says: the window
// whose page sent the message and the address that window shows. The origin
// the bridge reports must agree with that address, so a document that is being
// replaced cannot call with the rights of the one replacing it.

void Shell::receive(Window& caller, std::string_view shown_url, const PageMessage& message, CommandDone reply) {
  auto refuse = [&](const std::string& text) { reply(std::unexpected(text)); };
  if (!message.is_object) return refuse("refused: not a page call");
  const std::string& name = message.name;
  // The key comes first, before anything the message carries is looked at.
  if (!keys_equal(message.key.value_or(""), parts_.key)) return refuse(refusal_message(Decision::wrong_key, name));
  const std::string shown = origin_of(shown_url);
  const auto reported = message.origin ? message.origin() : std::nullopt;
  if (shown.empty() || !reported) return refuse(refusal_message(Decision::no_origin, name));
  if (*reported != shown) return refuse(refusal_message(Decision::foreign_origin, name));
  const std::string label(caller.label());
  if (calls_[label].in_flight >= max_calls_in_flight) return refuse("refused: too many calls to the shell at once");

  // Arguments arrive as JSON text, so their size is known before they are
  // parsed, and the parse is linear and bounded by the call's limit.
  const auto text = message.args ? message.args() : std::nullopt;
  if (!text) return refuse("refused: the call to " + name + " has no arguments");
  if (text->size() > call_limit(name)) return refuse("refused: the call to " + name + " is too large");
  auto args = parse_json(*text);
  if (!args) return refuse("refused: the arguments of " + name + " are not valid JSON");

  CallBudget& budget = calls_[label];
  ++budget.in_flight;
  dispatch(name, shown, caller, *args,
           [this, label, document = budget.document, reply = std::move(reply)](CommandResult r) {
             if (this->window(label)) {
               if (auto it = calls_.find(label);
                   it != calls_.end() && it->second.document == document && it->second.in_flight > 0)
                 --it->second.in_flight;
             }
             reply(std::move(r));
           });
}

void Shell::dispatch(std::string_view name, std::string_view origin, Window& window, const Json& args,
                     CommandDone done) {
  const Command* command = nullptr;
  for (const Command& c : parts_.commands)
    if (c.name == name) command = &c;
  // Operations are "facility.name"; application commands are single words.
  const bool is_command = name.find('.') == std::string_view::npos;
  PageCall pc{origin, window.label(), parts_.key, name, is_command};
  Decision d = decide(context_.config, front_end_origin_, parts_.key, pc);
  if (d == Decision::allow && is_command && !command) d = Decision::unknown_command;
  if (d != Decision::allow) return done(std::unexpected(refusal_message(d, name)));
  if (command) return command->run(*this, args, std::move(done));
  // The permission check has admitted the call; a scoped operation checks its
  // scope itself, right before it acts.
  const Operation* op = find_operation(name);
  if (!op || !op->available) return done(std::unexpected(not_available(name)));
  OperationCall call{*this, window, name, args, std::move(done)};
  op->handler(call);
}

}  // namespace tallyvine::shell::core
