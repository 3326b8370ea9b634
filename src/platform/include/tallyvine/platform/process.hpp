#pragma once
// Starting helper programs: from an argument vector, never through a command
// interpreter. The desktop's opener (xdg-open, the shell-execute action on
// Windows) is one of them, and a serial queue runs jobs that must keep their
// order off the user-interface thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvine::platform::process {

// Runs argv[0] (looked up on PATH when it has no slash) with the arguments as
// given, standard input from /dev/null, no descriptor of ours beyond standard
// output and error inherited, and waits for it to end. Returns its exit status
// (128 + the signal number when a signal ended it), or the operating system's
// description of the error when it could not be started. With a time limit, a
// program still running when it passes is killed and reported as ended by
// SIGKILL (status 137).
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv,
                                             std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Hands `address` to the desktop's default handler for its scheme, as one
// argument that no command interpreter sees (`xdg-open <address>`; the
// shell-execute "open" action on Windows, whose failure counts as status 1),
// and waits for the opener to end. Its exit status, or the system's error text
// when it could not be started. Blocking: call it off the user-interface
// thread (see opener_queue).
std::expected<int, std::string> open_with_default_handler(std::string_view address);

// One worker thread that runs queued jobs in order of arrival, started with the
// first job. It lives as long as the process; jobs that report back post to the
// user-interface thread themselves.
class SerialQueue {
 public:
  // Callable from any thread.
  void push(std::function<void()> job);

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

// The queue of the desktop opener, one per process: opening addresses one
// after another keeps their order, and the wait for the opener never blocks
// the event loop (a tallyvine:// address makes xdg-open start this program
// again, and that second launch is handed to the running copy's loop).
SerialQueue& opener_queue();

#ifdef _WIN32
// UTF-8 text as the wide text the Windows API takes.
std::wstring widen(std::string_view utf8);
// The system's description of a Windows error code, in UTF-8, without the
// trailing line break.
std::string system_message(unsigned long code);
#endif

}  // namespace tallyvine::platform::process
