// embed_bundle <web-export-folder> <output-folder> [--quality N]
#include "embed.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    // Exit code 2 means bad usage, 1 means the build or write threw.
    std::fprintf(stderr, "usage: embed_bundle <web-export-folder> <output-folder> [--quality N]\n");
    return 2;
  }
  int quality = 11;
  // Options are only read from the third argument on and need a following value. The last
  // --quality wins, and std::atoi gives 0 for text that is not a number.
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--quality") quality = std::atoi(argv[i + 1]);
  }
  try {
    // threads is left at 0, so build sizes the worker pool from hardware concurrency.
    auto bundle = tallyvine::embed::build(argv[1], quality);
    tallyvine::embed::write_sources(bundle, argv[2]);
    size_t total = 0;
    // bundle.bin is these streams laid end to end, so total is its size.
    for (const auto& e : bundle.entries) total += e.compressed.size();
    std::printf("embed_bundle: %zu assets, %zu compressed bytes, %zu script hashes, %zu pages\n", bundle.entries.size(),
                total, bundle.script_hashes.size(), bundle.pages.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
