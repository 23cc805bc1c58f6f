#include "state/event_store.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "state/superseding.h"

namespace tovanel {
namespace {

// Whole names of version-specific tables: 'v' followed by digits and points.
bool IsVersionTable(std::string_view name) {
  if (name.size() < 2 || name[0] != 'v') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

void Diagnose(EventStore& store, std::string_view what, const Event& event) {
  store.device().Diagnose(std::string(what) + Dump(ToJson(event)));
}

}  // namespace

EventStore::EventStore(std::string name, std::string version, const RunnerTable& runners,
                       Device& device, std::string db_id)
    : name_(std::move(name)), version_(std::move(version)), device_(device),
      db_id_(std::move(db_id)) {
  // Room for a collection per entry, the most there can be: the rules
  // point into collections_, which must not move.
  collections_.reserve(runners.size());
  for (const auto& [entry, rule] : runners) {
    if (IsVersionTable(entry)) continue;
    std::size_t dot = entry.find('.');
    std::string collection = entry.substr(0, dot);
    std::string action = dot == std::string::npos ? std::string() : entry.substr(dot + 1);
    FoldedCollection* objects = GetCollection(collection);
    if (!objects) objects = &collections_.emplace_back(FoldedCollection{collection, "\"" + collection + "\"", {}, {}});
    bool superseding = IsSuperseding(collection, action);
    rules_.push_back(Rule{objects, std::move(action), rule, superseding});
  }
}

const EventStore::Rule* EventStore::RuleFor(const FoldedCollection& objects, std::string_view action) const {
  for (const Rule& r : rules_) {
    if (r.collection == &objects && r.action == action) return &r;
  }
  return nullptr;
}

std::vector<std::string> EventStore::CollectionNames() const {
  std::vector<std::string> names;
  for (const FoldedCollection& c : collections_) names.push_back(c.name);
  return names;
}

FoldedCollection* EventStore::GetCollection(std::string_view name) {
  for (FoldedCollection& c : collections_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const FoldedObject* EventStore::FindByIdWithDeleted(std::string_view collection, std::string_view id) const {
  const FoldedCollection* c = const_cast<EventStore*>(this)->GetCollection(collection);
  return c ? c->Find(id) : nullptr;
}

const FoldedObject* EventStore::FindById(std::string_view collection, std::string_view id) const {
  const FoldedObject* object = FindByIdWithDeleted(collection, id);
  return object && !IsDeleted(*object) ? object : nullptr;
}

std::vector<const FoldedObject*> EventStore::FindAllWithDeleted(std::string_view collection) const {
  std::vector<const FoldedObject*> out;
  if (FoldedCollection* c = const_cast<EventStore*>(this)->GetCollection(collection)) {
    out.reserve(c->objects.size());
    for (const FoldedObject& o : c->objects) out.push_back(&o);
  }
  return out;
}

std::vector<const FoldedObject*> EventStore::FindAll(std::string_view collection) const {
  std::vector<const FoldedObject*> out = FindAllWithDeleted(collection);
  std::erase_if(out, [](const FoldedObject* o) { return IsDeleted(*o); });
  return out;
}

std::string_view EventStore::Keep(std::initializer_list<std::string_view> parts) { return folded_text_.Copy(parts); }

FoldedObject*& EventStore::IndexEntry(FoldedCollection& collection, std::string_view id) {
  return collection.index.try_emplace(id, nullptr).first->second;
}

FoldedObject& EventStore::Append(FoldedCollection& collection) { return collection.objects.emplace_back(); }

std::vector<const Event*> EventStore::FindAllEvents() const {
  std::vector<const Event*> out;
  out.reserve(events_.size());
  for (const Event& e : events_) out.push_back(&e);
  // Held events are in fold order but after events tracked out of order:
  // one look says so, where sorting would compare them all again.
  auto folds_before = [](const Event* a, const Event* b) { return FoldsBefore(*a, *b); };
  if (!std::is_sorted(out.begin(), out.end(), folds_before)) std::stable_sort(out.begin(), out.end(), folds_before);
  return out;
}

std::string_view EventStore::SupersedeName(const Event& event, std::string_view key) {
  std::size_t from = static_cast<std::size_t>(event.collection().data() - event.key().data());
  std::size_t to = static_cast<std::size_t>(event.action().data() + event.action().size() - event.key().data());
  return key.substr(from, to - from);
}

bool EventStore::RunEvent(Event&& event, const DataFields& data) {
  FoldedCollection* objects = GetCollection(event.collection());
  const Rule* rule = objects ? RuleFor(*objects, event.action()) : nullptr;
  if (!rule) {
    device_.Diagnose("No runner found for event: " + std::string(event.collection()) + "." +
                     std::string(event.action()));
    return false;
  }
  // The fold keeps copies of the event's texts: the key for the key set,
  // and the time and the data's fields for the objects. Keys are rarely
  // held already, so the copy is nearly always the one kept.
  std::string_view copied_key = keys_text_.Copy(event.key());
  FoldData fold;
  fold.time = copied_key.substr(0, static_cast<std::size_t>(event.collection().data() - event.key().data() - 1));
  KeepFields(event, data, fold.fields);
  rule->run(*this, *objects, event, fold);
  auto [held, added] = keys_.insert(copied_key);
  std::string_view key = *held;
  if (!newest_time_ || event.time() > *newest_time_) newest_time_ = event.time();
  if (rule->superseding) {
    auto& set = supersede_[SupersedeName(event, key)];
    if (std::find(set.begin(), set.end(), key) == set.end()) set.push_back(key);
  }
  if (added) {
    events_.push_back(std::move(event));
  } else {
    // The same key is the same event: the later copy replaces it in place.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->key() == key) {
        *it = std::move(event);
        break;
      }
    }
  }
  return true;
}

void EventStore::KeepFields(const Event& event, const DataFields& data, CompactFields& fields) {
  std::optional<std::string_view> local = event.local();
  if (!local || local->size() <= 2 || local->front() != '{') return;  // no fields, or not a record
  std::string_view copy = folded_text_.Copy(*local);
  if (data.split) {
    // The same fields, found at the same places in the copy.
    auto moved = [&](std::string_view part) {
      return copy.substr(static_cast<std::size_t>(part.data() - data.text.data()), part.size());
    };
    for (const CompactField& f : data.fields) fields.push_back(CompactField{moved(f.name), moved(f.value)});
    return;
  }
  if (SplitCompactRecord(copy, fields)) return;
  // Data that the splitter does not read (a fraction, a long number) or
  // that is no record at all: each field as Dump writes it.
  fields.clear();
  Json read = event.data();
  if (!read.is_object()) return;
  for (const auto& [name, value] : read.get_ref<const Json::object_t&>()) {
    std::string written_name = Dump(Json(name));
    fields.push_back(CompactField{folded_text_.Copy(std::string_view(written_name).substr(1, written_name.size() - 2)),
                                  folded_text_.Copy(Dump(value))});
  }
}

Event EventStore::Track(std::string_view collection, std::string object_id, std::string_view action,
                        Json data, std::optional<std::int64_t> time, std::optional<std::string> version) {
  if (object_id.empty()) object_id = device_.NewId();
  Event event = MakeEvent(std::string(collection), std::move(object_id), std::string(action), data,
                          time ? *time : device_.Now(), version ? *version : version_);
  Event answer = event;
  if (newest_time_ && event.time() < *newest_time_ && !keys_.contains(event.key())) {
    // It folds before events already folded (a clock behind the log): fold
    // everything again with it, as any device folds the same log, so what
    // this device shows is what every device shows. Written first, since
    // the fold removes it again when a newer event of its set stands.
    device_.PutText(name_, answer.key(), answer.local());
    FoldAll({Pending{std::move(event), DataFields{}}});
    device_.Changed();
    return answer;
  }
  // Folding it on top keeps the state replayable only when it is new and
  // folds after everything held.
  if (keys_.contains(event.key()) || (!events_.empty() && !FoldsBefore(events_.back(), event))) {
    replayable_ = false;
  }
  RunEvent(std::move(event), DataFields{});
  auto superseding = supersede_.find(SupersedeName(answer, answer.key()));
  if (superseding != supersede_.end()) {
    auto& set = superseding->second;
    if (set.size() > 1) {
      ViewSet doomed;
      for (std::string_view k : set) {
        if (k != answer.key()) doomed.insert(k);
      }
      std::string_view kept = *std::find(set.begin(), set.end(), answer.key());
      set.assign(1, kept);
      replayable_ = false;
      // What a new event supersedes was usually written recently: look
      // from the end and stop once every dropped key has been met.
      std::size_t left = doomed.size();
      for (std::size_t i = events_.size(); i-- > 0 && left > 0;) {
        if (doomed.count(events_[i].key())) {
          events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
          --left;
        }
      }
      for (std::string_view k : doomed) {
        keys_.erase(k);
        device_.Remove(name_, k);
      }
    }
  }
  device_.PutText(name_, answer.key(), answer.local());
  device_.Changed();
  return answer;
}

void EventStore::Restore(const std::vector<StoredEntry>& entries) {
  // A database hands its pairs back in key order, which is nearly always
  // fold order. While it is, and nothing was held before, each event folds
  // as soon as it is read, its data still at hand; from the first one out
  // of order on, the rest wait and everything is folded again.
  bool in_order = events_.empty() && replayable_;
  if (in_order) {
    events_.reserve(entries.size());
    keys_.reserve(entries.size());
  }
  std::vector<Pending> rest;
  DataFields data;
  for (const StoredEntry& entry : entries) {
    std::optional<Event> event = ParseEvent(entry.key, entry.value, &data);
    if (!event) {
      device_.Diagnose("Could not parse event key " + std::string(entry.key));
      continue;
    }
    in_order = in_order && (events_.empty() || FoldsBefore(events_.back(), *event));
    if (in_order) {
      RunEvent(std::move(*event), data);
    } else {
      rest.push_back(Pending{std::move(*event), data});
    }
  }
  if (in_order) {
    // A log written before anything pruned it may hold what is superseded,
    // and that was folded as it was read: fold what stands again.
    if (PruneSuperseded()) FoldAll({});
  } else {
    FoldAll(std::move(rest));
  }
  device_.Changed();
}

bool EventStore::ImportRaw(std::string_view text) {
  std::vector<Pending> collected;
  std::unordered_map<std::string, std::size_t> collected_at;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = FindByte(text, pos, '\n');
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    std::size_t space = FindByte(line, 0, ' ');
    std::string_view key = line.substr(0, space);
    // Nearly every line of a merge is held already: settle that on the key
    // alone, before any payload is read.
    if (keys_.contains(key)) continue;
    std::string_view payload = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    DataFields data;
    std::optional<Event> event = ParseEvent(key, payload, &data);
    if (!event) {
      device_.Diagnose("Could not parse event key " + std::string(key));
      continue;
    }
    if (keys_.contains(event->key())) continue;
    device_.PutText(name_, event->key(), event->local());
    // The same key twice is one event: the later line replaces the earlier,
    // as it does on disk.
    auto [seen, first] = collected_at.try_emplace(std::string(event->key()), collected.size());
    if (!first) {
      collected[seen->second] = Pending{std::move(*event), std::move(data)};
      continue;
    }
    collected.push_back(Pending{std::move(*event), std::move(data)});
  }
  if (collected.empty()) return false;
  std::stable_sort(collected.begin(), collected.end(),
                   [](const Pending& a, const Pending& b) { return FoldsBefore(a.event, b.event); });
  if (replayable_ && (events_.empty() || FoldsBefore(events_.back(), collected.front().event)) &&
      !SupersedesHeld(collected)) {
    // Everything new folds after everything held and drops none of it:
    // folding it on top is what folding the whole log again would do.
    FoldMore(std::move(collected));
  } else {
    // An imported event can predate what is folded; replaying it on top
    // would let a stale change win by arriving late. Fold everything again.
    FoldAll(std::move(collected));
  }
  device_.Changed();
  return true;
}

void EventStore::ClearFolded() {
  for (FoldedCollection& c : collections_) {
    c.objects.clear();
    c.index.clear();
  }
  events_.clear();
  keys_.clear();
  supersede_.clear();
  newest_time_.reset();
  keys_text_.Clear();  // after everything that views them
  folded_text_.Clear();
  replayable_ = true;
}

void EventStore::FoldAll(std::vector<Pending> more) {
  std::vector<Pending> all;
  if (events_.empty()) {
    all = std::move(more);
  } else {
    all.reserve(events_.size() + more.size());
    for (Event& held : events_) all.push_back(Pending{std::move(held), DataFields{}});
    std::move(more.begin(), more.end(), std::back_inserter(all));
  }
  std::vector<std::size_t> order(all.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return FoldsBefore(all[a].event, all[b].event); });
  // What is superseded is dropped before anything folds, so that the
  // state is the fold of exactly the events that stay.
  std::vector<bool> doomed(all.size(), false);
  {
    ViewMap<std::size_t> newest;
    for (std::size_t i : order) Contend(newest, all, i, doomed);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (doomed[i]) device_.Remove(name_, all[i].event.key());
  }
  ClearFolded();
  events_.reserve(all.size());
  keys_.reserve(all.size());
  for (std::size_t i : order) {
    if (!doomed[i]) RunEvent(std::move(all[i].event), all[i].data);
  }
}

void EventStore::FoldMore(std::vector<Pending> added) {
  // Held events fold before all of these, so of equal times a held one
  // stands; SupersedesHeld made sure no held one falls.
  std::vector<bool> doomed(added.size(), false);
  ViewMap<std::size_t> newest;
  for (std::size_t i = 0; i < added.size(); ++i) {
    const Event& e = added[i].event;
    if (IsSuperseding(e.collection(), e.action()) && supersede_.contains(SupersedeName(e, e.key()))) {
      doomed[i] = true;
    } else {
      Contend(newest, added, i, doomed);
    }
  }
  events_.reserve(events_.size() + added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (doomed[i]) {
      device_.Remove(name_, added[i].event.key());
    } else {
      RunEvent(std::move(added[i].event), added[i].data);
    }
  }
}

void EventStore::Contend(ViewMap<std::size_t>& newest, const std::vector<Pending>& events, std::size_t i,
                         std::vector<bool>& doomed) {
  const Event& e = events[i].event;
  if (doomed[i] || !IsSuperseding(e.collection(), e.action())) return;
  auto [it, first] = newest.try_emplace(SupersedeName(e, e.key()), i);
  if (first) return;
  // Met in fold order: a later time wins, and of equal times the one met
  // first stands.
  if (e.time() > events[it->second].event.time()) {
    doomed[it->second] = true;
    it->second = i;
  } else {
    doomed[i] = true;
  }
}

bool EventStore::SupersedesHeld(const std::vector<Pending>& added) const {
  for (const Pending& p : added) {
    const Event& e = p.event;
    if (!IsSuperseding(e.collection(), e.action())) continue;
    auto held = supersede_.find(SupersedeName(e, e.key()));
    if (held == supersede_.end()) continue;
    for (std::string_view k : held->second) {
      if (TimeOf(k) < e.time()) return true;
    }
  }
  return false;
}

bool EventStore::PruneSuperseded() {
  ViewSet doomed;
  for (auto& [name, set] : supersede_) {
    if (set.size() < 2) continue;
    // The newest by time wins; of equal times the one folded first stands.
    std::size_t newest = 0;
    for (std::size_t i = 1; i < set.size(); ++i) {
      if (TimeOf(set[i]) > TimeOf(set[newest])) newest = i;
    }
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (i != newest) doomed.insert(set[i]);
    }
    set.assign(1, set[newest]);
  }
  if (doomed.empty()) return false;
  // What is dropped was folded: the state is no longer the fold of what
  // is left, and only folding everything again makes it so.
  replayable_ = false;
  std::erase_if(events_, [&](const Event& e) { return doomed.count(e.key()) > 0; });
  for (std::string_view k : doomed) {
    device_.Remove(name_, k);
    keys_.erase(k);
  }
  return true;
}

void EventStore::Reset() {
  ClearFolded();
  device_.Clear(name_);
  device_.Changed();
}

void EventStore::Teardown() { device_.Drop(name_); }

FoldedObject* CreateRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data) {
  std::string_view id = store.Keep({"\"", event.object_id(), "\""});
  FoldedObject*& entry = store.IndexEntry(objects, id.substr(1, id.size() - 2));
  if (FoldedObject* existing = entry) {
    // An update may have created it already: fold into that one object
    // rather than leave two sharing an id. updatedAt and _deleted stay.
    existing->SetAll(data.fields);
    existing->Set("id", id);
    existing->Set("createdAt", data.time);
    existing->Set("_collection", objects.quoted_name);
    return existing;
  }
  // A new object: the data's own fields, in their order, then the
  // object's own.
  FoldedObject& object = store.Append(objects);
  object.SetAll(data.fields);
  object.Set("id", id);
  object.Set("createdAt", data.time);
  if (!object.Get("updatedAt").Truthy()) object.Set("updatedAt", "0");
  object.Set("_collection", objects.quoted_name);
  return entry = &object;
}

FoldedObject* UpdateRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data) {
  FoldedObject* existing = objects.Find(event.object_id());
  if (!existing) return CreateRule(store, objects, event, data);
  existing->Set("updatedAt", data.time);
  existing->SetAll(data.fields);
  return existing;
}

FoldedObject* DeleteRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data) {
  FoldedObject* existing = objects.Find(event.object_id());
  if (!existing) {
    Diagnose(store, "Object not found for event: ", event);
    return nullptr;
  }
  existing->Set("_deleted", "true");
  existing->Set("deletedAt", data.time);
  return existing;
}

}  // namespace tovanel
