#pragma once
// The caller's thread of the Windows tests of transfers (the updater's, the
// fetch facility's): what a transfer posts is queued here and run by
// run_until, in order, as the shell's user-interface thread runs what is
// posted to it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tvtest {

class Queue {
 public:
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      ++posts_;
      queue_.push_back(std::move(fn));
      changed_.notify_all();
    };
  }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_until(lock, end, [&] { return !queue_.empty(); })) return false;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
    }
    return true;
  }

  // How many functions were posted so far.
  int posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }

  // Runs what is queued now, without waiting.
  void run_pending() {
    run_until([] { return false; }, std::chrono::milliseconds(0));
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int posts_ = 0;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tvtest
