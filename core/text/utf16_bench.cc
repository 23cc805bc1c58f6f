/*
 * Times the UTF-16 count over one verse repeated 64 times, all of it ASCII and so one unit a byte,
 * as bytes per second.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "text/utf16.h"

namespace {

void BM_Utf16Length(benchmark::State& state) {
  std::string verse;
  for (int i = 0; i < 64; ++i) verse += "And God said, Let there be light: and there was light. ";
  for (auto _ : state) benchmark::DoNotOptimize(tovanel::Utf16Length(verse));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(verse.size()));
}
BENCHMARK(BM_Utf16Length);

}  // namespace
