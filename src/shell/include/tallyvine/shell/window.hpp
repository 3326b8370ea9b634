#pragma once
// A top-level window with its webview. Every method must be called on the UI
// thread (use App::post from elsewhere).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tallyvine/shell/result.hpp>

namespace tallyvine::shell {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct WindowEvent {
  enum class Kind { resized, moved, close_requested };
  Kind kind = Kind::resized;
  Size size;          // inner size after the event
  Position position;  // inner position after the event
};

using ListenerId = std::uint64_t;

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string_view label() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;  // presents the window and gives it the keyboard focus
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_focused() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_maximized() const = 0;

  virtual std::string title() const = 0;
  virtual Result<void> set_title(std::string_view title) = 0;

  // Logical pixels. The inner area is the window without its frame.
  virtual Size inner_size() const = 0;
  virtual Result<void> set_inner_size(Size size) = 0;
  virtual Position inner_position() const = 0;
  virtual Result<void> set_inner_position(Position position) = 0;
  virtual Position outer_position() const = 0;
  virtual Size outer_size() const = 0;
  virtual Result<void> set_min_size(Size size) = 0;
  virtual double scale_factor() const = 0;

  // Runs a script in the top frame of the current page; the result is dropped.
  virtual void evaluate_script(std::string_view script) = 0;
  // Loads an absolute URL in the webview.
  virtual void load_url(std::string_view url) = 0;
  virtual std::string url() const = 0;
  // The address of the document shown, as its load committed: kept while
  // another load is still provisional (url() is then the address being
  // loaded). A backend that cannot tell them apart answers url().
  virtual std::string committed_url() const { return url(); }

  // Resize, move and close-requested events. A close request is not
  // cancellable: the window closes after the listeners ran.
  virtual ListenerId on_event(std::function<void(const WindowEvent&)> listener) = 0;
  virtual void remove_listener(ListenerId id) = 0;
};

}  // namespace tallyvine::shell
