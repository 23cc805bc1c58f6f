// Search over the built King James Version (TOVANEL_BIBLE_DIR, else
// frontend/bible): index build, loading a saved index, and each query of
// the fixed benchmark set (core/search/testdata/bench-queries.txt), which
// scripts/bench-search.mjs reads too and sets beside MiniSearch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "search/built_books.h"

namespace tovanel::search {
namespace {

const std::filesystem::path kSourceDir = std::filesystem::path(__FILE__).parent_path();

// The KJV's books, or none when the data is not built.
const std::vector<LoadedBook>& Books() {
  static const auto* books = [] {
    const char* env = std::getenv("TOVANEL_BIBLE_DIR");
    const std::filesystem::path dir = env && *env ? std::filesystem::path(env) : kSourceDir / "../../frontend/bible";
    return new std::vector<LoadedBook>(BuiltBooks(dir / "kjv"));
  }();
  return *books;
}

Engine& Built() {
  static Engine* engine = [] {
    auto* e = new Engine;
    e->Index("kjv", Books());
    return e;
  }();
  return *engine;
}

bool Skip(benchmark::State& state) {
  if (!Books().empty()) return false;
  state.SkipWithError("the KJV is not built");
  return true;
}

void SearchBuild(benchmark::State& state) {
  if (Skip(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto books = Books();
    Engine e;
    state.ResumeTiming();
    e.Index("kjv", std::move(books));
  }
}

void SearchLoad(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string saved = *Built().Snapshot();
  state.counters["snapshot_bytes"] = static_cast<double>(saved.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto books = Books();
    Engine e;
    state.ResumeTiming();
    if (!e.Index("kjv", std::move(books), saved)) state.SkipWithError("the saved index was not used");
  }
}

void SearchQuery(benchmark::State& state, std::string query) {
  if (Skip(state)) return;
  Engine& e = Built();
  for (auto _ : state) benchmark::DoNotOptimize(e.Search(query));
}

// One benchmark per query of the shared set, registered at start-up.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("SearchBuild", SearchBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("SearchLoad", SearchLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
  std::ifstream in(kSourceDir / "testdata/bench-queries.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.back() == '|') line.back() = ' ';
    benchmark::RegisterBenchmark(("SearchQuery/" + line).c_str(), SearchQuery, line)->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
}  // namespace tovanel::search
