#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace tallyvine::updater;

std::vector<std::byte> chunk_of(std::size_t n, int tag) { return std::vector<std::byte>(n, std::byte(tag)); }

TEST(Pipeline, HandsChunksOverInOrderAndBoundsWhatWaits) {
  std::vector<int> seen;
  std::atomic<std::size_t> in_flight{0}, most{0};
  ChunkPipeline p(
      [&](std::span<const std::byte> c) -> Result<void> {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.push_back(static_cast<int>(c[0]));
        in_flight -= c.size();
        return {};
      },
      4096);
  for (int i = 0; i < 50; ++i) {
    auto c = chunk_of(1000, i);
    const std::size_t now = in_flight += c.size();
    most = std::max(most.load(), now);
    ASSERT_TRUE(p.push(c));
  }
  ASSERT_TRUE(p.drain());
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
  // The reader waited for the worker: never more than the bound plus the
  // chunk being pushed was outstanding.
  EXPECT_LE(most.load(), 4096u + 1000u);
}

TEST(Pipeline, TheFirstErrorReachesThePusherAndTheDrain) {
  int handled = 0;
  ChunkPipeline p(
      [&](std::span<const std::byte>) -> Result<void> {
        if (++handled == 3) return fail(Code::io, "disk full");
        return {};
      },
      1 << 20);
  Result<void> pushed;
  for (int i = 0; i < 100 && pushed; ++i) {
    pushed = p.push(chunk_of(10, i));
    if (i == 5) (void)p.drain();  // let the worker reach the failing chunk
  }
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().code, Code::io);
  auto drained = p.drain();
  ASSERT_FALSE(drained);
  EXPECT_EQ(drained.error().message, "disk full");
  EXPECT_EQ(handled, 3);
}

}  // namespace
