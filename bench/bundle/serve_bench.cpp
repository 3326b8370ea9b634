// Serving every asset of the real export, against the two bounds that matter:
// raw Brotli decoding of the same streams and a memcpy of the plain bytes.
#include <tallyvine/bundle/bundle.hpp>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstring>
#include <string>
#include <vector>

namespace tb = tallyvine::bundle;

namespace {

constexpr std::string_view kPolicy =
    "default-src 'self' https://*.db.example 'unsafe-inline'; img-src 'self' data: blob: https: http:; "
    "script-src 'self' https://js.pay.example https://maps.example 'unsafe-inline'; style-src 'self' "
    "'unsafe-inline'; connect-src 'self' https://app.example;";

int64_t total_plain() {
  int64_t n = 0;
  for (const auto& a : tb::embedded().assets) n += a.plain_size;
  return n;
}

const tb::Asset& largest() {
  const tb::Asset* best = &tb::embedded().assets.front();
  for (const auto& a : tb::embedded().assets) {
    if (a.plain_size > best->plain_size) best = &a;
  }
  return *best;
}

void BM_ServeAll(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    for (const auto& a : tb::embedded().assets) {
      auto r = tb::serve(tb::embedded(), a.key, kPolicy);
      benchmark::DoNotOptimize(r.body.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * total_plain());
}
BENCHMARK(BM_ServeAll)->Unit(benchmark::kMillisecond);

void BM_RawDecodeAll(benchmark::State& state) {
  std::vector<uint8_t> buffer(largest().plain_size);
  for ([[maybe_unused]] auto _ : state) {
    for (const auto& a : tb::embedded().assets) {
      size_t size = buffer.size();
      BrotliDecoderDecompress(a.size, a.data, &size, buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * total_plain());
}
BENCHMARK(BM_RawDecodeAll)->Unit(benchmark::kMillisecond);

void BM_MemcpyAll(benchmark::State& state) {
  std::vector<std::string> plain;
  for (const auto& a : tb::embedded().assets) {
    plain.emplace_back();
    tb::decompress(a, plain.back());
  }
  std::vector<char> buffer(largest().plain_size);
  for ([[maybe_unused]] auto _ : state) {
    for (const auto& p : plain) {
      std::memcpy(buffer.data(), p.data(), p.size());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * total_plain());
}
BENCHMARK(BM_MemcpyAll)->Unit(benchmark::kMillisecond);

void BM_ServeLargest(benchmark::State& state) {
  const auto& a = largest();
  state.SetLabel(std::string(a.key));
  for ([[maybe_unused]] auto _ : state) {
    auto r = tb::serve(tb::embedded(), a.key, kPolicy);
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetBytesProcessed(state.iterations() * a.plain_size);
}
BENCHMARK(BM_ServeLargest)->Unit(benchmark::kMicrosecond);

void BM_ServeHtmlPage(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    auto r = tb::serve(tb::embedded(), "/desktop-start/", kPolicy);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ServeHtmlPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
