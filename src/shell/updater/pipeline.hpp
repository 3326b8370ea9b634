#pragma once
// Hashing and writing a package off the thread that reads it from the network,
// so the three overlap. The queue between them is bounded: when the disk falls
// behind, the reader waits instead of holding the package in memory.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <tallyvine/updater/error.hpp>

namespace tallyvine::updater {

class ChunkPipeline {
 public:
  using Work = std::function<Result<void>(std::span<const std::byte>)>;

  ChunkPipeline(Work work, std::size_t max_pending_bytes);
  ~ChunkPipeline();  // stops the worker; chunks not yet handled are dropped
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // Queues a copy of `chunk`. Returns the worker's first error, if any.
  Result<void> push(std::span<const std::byte> chunk);
  // Waits until every queued chunk has been handled; the first error, if any.
  Result<void> drain();

 private:
  void run();

  Work work_;
  std::size_t max_pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::byte>> queue_;
  std::size_t pending_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::optional<Error> error_;
  std::thread worker_;
};

}  // namespace tallyvine::updater
