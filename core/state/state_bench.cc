// How long the log's heavy paths take on a log of 25,000 events: restoring
// and folding it, merging it back when every line is held or when 1,000
// lines are new, writing it out, and reading one chapter's notes.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "queries/queries.h"
#include "state/runners.h"
#include "state/testing.h"

namespace tovanel {

namespace {

constexpr int kEvents = 25000;
constexpr std::int64_t kStart = 1700000000000;

// A log of one identity: its three first events, then notes created over
// 50 chapters of John, with updates and moves of earlier notes. Each
// update and move is the only one of its note, so nothing is pruned.
std::string MakeLog(int events, std::int64_t start, int notes_at_least = 0) {
  std::string id = "11111111-2222-4333-8444-555555555555";
  std::string story = "notes-" + id;
  std::string out = std::to_string(start) + "/identities/" + id + "/create/v1 {\"name\":\"My Account\",\"id\":\"" + id + "\"}\n" +
                    std::to_string(start) + "/addons/kjv/install/v1 {\"url\":\"bible/kjv/addon.json\",\"type\":\"translation\",\"name\":\"King James Version\",\"abbr\":\"KJV\",\"version\":\"1\"}\n" +
                    std::to_string(start) + "/stories/" + story + "/create/v1 {\"name\":\"My notes\"}";
  int notes = std::max(notes_at_least, (events - 3) * 10 / 16);
  char note_id[40];
  for (int i = 0; i < events - 3; ++i) {
    std::int64_t t = start + 1 + i;
    if (i < notes) {
      std::snprintf(note_id, sizeof note_id, "%08x-0000-4000-8000-%012d", i, i);
      out += "\n" + std::to_string(t) + "/notes/" + note_id + "/create/v1 {\"ref\":\"john." +
             std::to_string(i % 50 + 1) + "." + std::to_string(i % 30 + 1) +
             "\",\"body\":\"A note of some length, as a reader writes one about this verse.\",\"storyId\":\"" + story +
             "\",\"order\":\"V" + std::to_string(i) + "\"}";
    } else {
      int j = i - notes;
      std::snprintf(note_id, sizeof note_id, "%08x-0000-4000-8000-%012d", j / 2, j / 2);
      out += "\n" + std::to_string(t) + "/notes/" + note_id +
             (j % 2 ? "/move/v1 {\"storyId\":\"" + story + "\",\"order\":\"W" + std::to_string(j) + "\"}"
                    : "/update/v1 {\"body\":\"A changed body for this note.\"}");
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Pairs(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    std::size_t space = line.find(' ');
    pairs.emplace_back(line.substr(0, space), line.substr(space + 1));
    pos = end + 1;
  }
  // In key order, as the database hands its pairs back.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

struct Held {
  MemoryDevice device;
  MultipleEventStore state{"tovanelbooks", "v1", Runners(), device};
  Queries queries{state};
  std::string id = "11111111-2222-4333-8444-555555555555";
  explicit Held(const std::string& log) {
    state.CreateDB(id);
    state.ImportRaw(id, log);
  }
};

void BM_RestoreAndFold(benchmark::State& s) {
  auto pairs = Pairs(MakeLog(kEvents, kStart));
  std::vector<StoredEntry> entries;
  for (const auto& [k, v] : pairs) entries.push_back({k, std::optional<std::string_view>(v)});
  // What the databases hand over, made once: copying it is not restoring.
  const std::vector<StoredIdentity> stored = {
      StoredIdentity{"11111111-2222-4333-8444-555555555555", Json::object(), std::move(entries)}};
  for (auto _ : s) {
    auto device = std::make_unique<MemoryDevice>();
    auto state = std::make_unique<MultipleEventStore>("tovanelbooks", "v1", Runners(), *device);
    state->Restore(stored);
    s.PauseTiming();
    state.reset();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreAndFold)->Unit(benchmark::kMillisecond);

void BM_ImportRawAllHeld(benchmark::State& s) {
  std::string log = MakeLog(kEvents, kStart);
  Held held(log);
  for (auto _ : s) benchmark::DoNotOptimize(held.state.ImportRaw(held.id, log));
}
BENCHMARK(BM_ImportRawAllHeld)->Unit(benchmark::kMillisecond);

void BM_ImportRawThousandNew(benchmark::State& s) {
  std::string full = MakeLog(kEvents, kStart);
  // The device holds all but the last 1,000 lines.
  std::size_t cut = full.size();
  for (int i = 0; i < 1000; ++i) cut = full.rfind('\n', cut - 1);
  std::string older = full.substr(0, cut);
  for (auto _ : s) {
    s.PauseTiming();
    auto held = std::make_unique<Held>(older);
    s.ResumeTiming();
    benchmark::DoNotOptimize(held->state.ImportRaw(held->id, full));
    s.PauseTiming();
    held.reset();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_ImportRawThousandNew)->Unit(benchmark::kMillisecond);

void BM_EventsToFile(benchmark::State& s) {
  Held held(MakeLog(kEvents, kStart));
  for (auto _ : s) benchmark::DoNotOptimize(held.queries.EventsToFile(held.id).size());
}
BENCHMARK(BM_EventsToFile)->Unit(benchmark::kMillisecond);

void BM_NotesForChapter(benchmark::State& s) {
  Held held(MakeLog(10003, kStart, 10000));
  for (auto _ : s) benchmark::DoNotOptimize(held.queries.NotesForChapter(held.id, "john.3").size());
}
BENCHMARK(BM_NotesForChapter)->Unit(benchmark::kMillisecond);

// The same, with the JSON text the page receives for it, as the
// WebAssembly figure includes.
void BM_NotesForChapterAsJson(benchmark::State& s) {
  Held held(MakeLog(10003, kStart, 10000));
  for (auto _ : s) {
    std::string out = "[";
    for (const FoldedObject* note : held.queries.NotesForChapter(held.id, "john.3")) {
      if (out.size() > 1) out += ',';
      AppendJson(out, *note);
    }
    out += ']';
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_NotesForChapterAsJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovanel
