/*
 * Runs one worker thread that applies work_ to queued copies of chunks in push order. push blocks
 * while the queued bytes would exceed the bound. drain waits until the queue is empty and no chunk
 * is in hand. The first error from work_ is kept and returned by every later push and drain.
 */
#include "pipeline.hpp"

#include <utility>

namespace tallyvine::updater {

ChunkPipeline::ChunkPipeline(Work work, std::size_t max_pending_bytes)
    : work_(std::move(work)), max_pending_(max_pending_bytes), worker_([this] { run(); }) {}

ChunkPipeline::~ChunkPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

Result<void> ChunkPipeline::push(std::span<const std::byte> chunk) {
  std::unique_lock lock(mutex_);
  // An empty queue admits any chunk: with a 4 MiB bound, a 6 MiB chunk still goes through alone
  // instead of waiting forever.
  changed_.wait(lock, [&] { return error_ || pending_ == 0 || pending_ + chunk.size() <= max_pending_; });
  if (error_) return std::unexpected(*error_);
  queue_.emplace_back(chunk.begin(), chunk.end());
  pending_ += chunk.size();
  lock.unlock();
  changed_.notify_all();
  return {};
}

Result<void> ChunkPipeline::drain() {
  std::unique_lock lock(mutex_);
  // busy_ covers the chunk the worker has already taken off the queue but not finished.
  changed_.wait(lock, [&] { return error_ || (queue_.empty() && !busy_); });
  if (error_) return std::unexpected(*error_);
  return {};
}

void ChunkPipeline::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Stopping returns at once; queued chunks are not handled.
    if (stopping_) return;
    std::vector<std::byte> chunk = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    // After an error, later chunks are skipped but still subtracted from pending_, so a waiting
    // push wakes.
    Result<void> r = error_ ? Result<void>() : work_(chunk);
    lock.lock();
    busy_ = false;
    pending_ -= chunk.size();
    if (!r && !error_) error_ = r.error();
    changed_.notify_all();
  }
}

}  // namespace tallyvine::updater
