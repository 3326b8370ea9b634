// Helper programs from an argument vector, and the serial queue's order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <tallyvine/platform/process.hpp>

namespace process = tallyvine::platform::process;

namespace {

TEST(RunAndWait, StatusesAndErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::expected<int, std::string> want;
  } cases[] = {
      {"success", {"true"}, 0},
      {"exit status", {"sh", "-c", "exit 7"}, 7},
      {"signal", {"sh", "-c", "kill -TERM $$"}, 128 + 15},
      // Each argument arrives as it was given; none is read by a command
      // interpreter on the way.
      {"arguments verbatim", {"sh", "-c", "[ \"$1\" = 'a b;$(exit 3)*' ]", "sh", "a b;$(exit 3)*"}, 0},
      {"standard input is empty", {"sh", "-c", "read line"}, 1},
      {"missing program", {"/nonexistent/program"}, std::unexpected(std::string("No such file or directory"))},
      {"empty", {}, std::unexpected(std::string("Invalid argument"))},
  };
  for (const auto& c : cases) EXPECT_EQ(process::run_and_wait(c.argv), c.want) << c.name;
}

TEST(RunAndWait, OnlyStandardDescriptorsAreInherited) {
  // Descriptor 3 onwards of ours is closed in the helper.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(process::run_and_wait({"sh", "-c", "[ ! -e /proc/self/fd/" + std::to_string(fds[1]) + " ]"}), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(SerialQueue, RunsJobsOneAtATimeInOrder) {
  // The worker lives as long as the process, so the queue must too.
  static process::SerialQueue& queue = *new process::SerialQueue();
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> order;
  int running = 0, most_at_once = 0;
  for (int i = 0; i < 20; ++i) {
    queue.push([&, i] {
      {
        std::lock_guard lock(mutex);
        most_at_once = std::max(most_at_once, ++running);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard lock(mutex);
      --running;
      order.push_back(i);
      done.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(most_at_once, 1);
}

}  // namespace
