// Parsing the largest book (Psalms: 150 chapters, 2461 verses). Reads the
// decompressed book file named by TOVANEL_PSALMS_JSON
// (gzip -dc frontend/bible/kjv/ps.jsonz > ps.json) or, without it, a
// synthetic book of the same shape and size.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bible/book.h"
#include "bible/markup.h"

namespace {

// Builds 150 chapters of one heading and 16 verses, 2400 verses in all, close to the 2461 of the
// real book.
std::string SyntheticPsalms() {
  std::string json = R"({"id":"ps","name":"Psalms","chapters":[)";
  for (int c = 1; c <= 150; ++c) {
    json += c > 1 ? ",[" : "[";
    json += R"({"h":"A Psalm of David.","d":true})";
    for (int v = 1; v <= 16; ++v) {
      // Each verse has one marker and one note, as ParseBook refuses a book where the two counts
      // differ.
      json += R"(,{"v":)" + std::to_string(v) +
              R"(,"html":"<span class=\"q\" data-l=\"1\"></span>The <span class=\"dn\">Lord</span> is my )"
              R"(shepherd; <span class=\"q\" data-l=\"2\"></span>I shall not want, <i>for</i> he leadeth me )"
              R"(beside the still waters.<sup class=\"fn\" data-i=\"0\"></sup>","fn":["Heb. waters of quietness"]})";
    }
    json += "]";
  }
  return json + "]}";
}

// The text is loaded or built once, on the first call, and then shared by the benchmarks.
const std::string& Psalms() {
  static const std::string text = [] {
    if (const char* path = std::getenv("TOVANEL_PSALMS_JSON")) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      // A file that cannot be opened leaves the stream empty, so a wrong path ends in the
      // synthetic book, just as an unset variable does.
      if (!s.str().empty()) return s.str();
    }
    return SyntheticPsalms();
  }();
  return text;
}

void BM_ParsePsalms(benchmark::State& state) {
  // Fetched before the loop so that reading or building the text is not timed.
  const std::string& text = Psalms();
  for (auto _ : state) benchmark::DoNotOptimize(tovanel::ParseBook(text));
  // Total bytes over all iterations, from which the library reports a throughput.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParsePsalms)->Unit(benchmark::kMillisecond);

// For scale: the JSON reader alone, without building or checking the book.
void BM_JsonOfPsalms(benchmark::State& state) {
  const std::string& text = Psalms();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_JsonOfPsalms)->Unit(benchmark::kMillisecond);

void BM_PlainTextOfPsalms(benchmark::State& state) {
  // Parsed outside the loop: only the conversion to plain text is measured.
  const tovanel::Book book = tovanel::ParseBook(Psalms());
  for (auto _ : state) {
    std::size_t chars = 0;
    for (const auto& chapter : book.chapters) {
      for (const auto& item : chapter) {
        if (const auto* v = std::get_if<tovanel::Verse>(&item)) chars += tovanel::PlainText(v->html).size();
      }
    }
    // Using the sum keeps the compiler from dropping the conversions as unused work.
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_PlainTextOfPsalms)->Unit(benchmark::kMillisecond);

}  // namespace
