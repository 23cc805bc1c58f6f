#include "state/event_store.h"

#include <algorithm>
#include <numeric>

#include "state/superseding.h"

namespace tovanel {
namespace {

// Whole names of version-specific tables: 'v' followed by digits and points.
bool IsVersionTable(std::string_view name) {
  if (name.size() < 2 || name[0] != 'v') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

void CopyFields(Json& object, const Json& data) {
  if (!data.is_object()) return;
  for (auto it = data.begin(); it != data.end(); ++it) object[it.key()] = it.value();
}

void Diagnose(EventStore& store, std::string_view what, const Event& event) {
  store.device().Diagnose(std::string(what) + Dump(ToJson(event)));
}

}  // namespace

EventStore::EventStore(std::string name, std::string version, const RunnerTable& runners,
                       Device& device, std::string db_id)
    : name_(std::move(name)), version_(std::move(version)), runners_(runners), device_(device),
      db_id_(std::move(db_id)) {
  for (const auto& [entry, rule] : runners_) {
    if (IsVersionTable(entry)) continue;
    std::string_view collection = std::string_view(entry).substr(0, entry.find('.'));
    if (!GetCollection(collection)) collections_.push_back(Collection{std::string(collection), {}, {}});
  }
}

std::vector<std::string> EventStore::CollectionNames() const {
  std::vector<std::string> names;
  for (const Collection& c : collections_) names.push_back(c.name);
  return names;
}

EventStore::Collection* EventStore::GetCollection(std::string_view name) {
  for (Collection& c : collections_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Json* EventStore::MutableById(std::string_view collection, std::string_view id) {
  Collection* c = GetCollection(collection);
  if (!c) return nullptr;
  auto it = c->index.find(id);
  return it == c->index.end() ? nullptr : it->second;
}

const Json* EventStore::FindByIdWithDeleted(std::string_view collection, std::string_view id) const {
  return const_cast<EventStore*>(this)->MutableById(collection, id);
}

const Json* EventStore::FindById(std::string_view collection, std::string_view id) const {
  const Json* object = FindByIdWithDeleted(collection, id);
  return object && !Truthy(Field(*object, "_deleted")) ? object : nullptr;
}

std::vector<const Json*> EventStore::FindAllWithDeleted(std::string_view collection) const {
  std::vector<const Json*> out;
  if (Collection* c = const_cast<EventStore*>(this)->GetCollection(collection)) {
    out.reserve(c->objects.size());
    for (const Json& o : c->objects) out.push_back(&o);
  }
  return out;
}

std::vector<const Json*> EventStore::FindAll(std::string_view collection) const {
  std::vector<const Json*> out = FindAllWithDeleted(collection);
  std::erase_if(out, [](const Json* o) { return Truthy(Field(*o, "_deleted")); });
  return out;
}

Json& EventStore::Add(Collection& collection, Json object) {
  std::string id = TextField(object, "id");
  collection.objects.push_back(std::move(object));
  Json& added = collection.objects.back();
  collection.index.insert_or_assign(std::move(id), &added);
  return added;
}

std::vector<const Event*> EventStore::FindAllEvents() const {
  std::vector<const Event*> out;
  out.reserve(events_.size());
  for (const Event& e : events_) out.push_back(&e);
  std::stable_sort(out.begin(), out.end(), [](const Event* a, const Event* b) { return FoldsBefore(*a, *b); });
  return out;
}

std::string EventStore::SupersedeKey(const Event& e) {
  std::string key;
  key.reserve(e.collection.size() + e.object_id.size() + e.action.size() + 2);
  key.append(e.collection).append("/").append(e.object_id).append("/").append(e.action);
  return key;
}

bool EventStore::RunEvent(Event&& event) {
  std::string entry;
  entry.reserve(event.collection.size() + 1 + event.action.size());
  entry.append(event.collection).append(".").append(event.action);
  auto rule = runners_.find(entry);
  if (rule == runners_.end()) {
    device_.Diagnose("No runner found for event: " + entry);
    return false;
  }
  rule->second(*this, event);
  if (IsSuperseding(event.collection, event.action)) {
    std::vector<std::string>& set = supersede_[SupersedeKey(event)];
    if (std::find(set.begin(), set.end(), event.key) == set.end()) set.push_back(event.key);
  }
  if (keys_.insert(event.key).second) {
    events_.push_back(std::move(event));
  } else {
    // The same key is the same event: the later copy replaces it in place.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->key == event.key) {
        *it = std::move(event);
        break;
      }
    }
  }
  return true;
}

Event EventStore::Track(std::string_view collection, std::string object_id, std::string_view action,
                        Json data, std::optional<std::int64_t> time, std::optional<std::string> version) {
  if (object_id.empty()) object_id = device_.NewId();
  Event event = MakeEvent(std::string(collection), std::move(object_id), std::string(action),
                          std::move(data), time ? *time : device_.Now(), version ? *version : version_);
  std::optional<std::string> local = ToLocal(event);
  event.line = RawLine(event.key, local);
  // Folding it on top keeps the state replayable only when it is new and
  // folds after everything held.
  if (keys_.contains(event.key) || (!events_.empty() && !FoldsBefore(events_.back(), event))) {
    replayable_ = false;
  }
  Event answer = event;
  RunEvent(std::move(event));
  if (IsSuperseding(answer.collection, answer.action)) {
    auto found = supersede_.find(SupersedeKey(answer));
    if (found != supersede_.end() && found->second.size() > 1) {
      std::unordered_set<std::string> doomed;
      for (std::string& k : found->second) {
        if (k != answer.key) doomed.insert(std::move(k));
      }
      found->second.assign(1, answer.key);
      replayable_ = false;
      // What a new event supersedes was usually written recently: look
      // from the end and stop once every dropped key has been met.
      std::size_t left = doomed.size();
      for (std::size_t i = events_.size(); i-- > 0 && left > 0;) {
        if (doomed.count(events_[i].key)) {
          events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
          --left;
        }
      }
      for (const std::string& k : doomed) {
        keys_.erase(k);
        device_.Remove(name_, k);
      }
    }
  }
  device_.PutText(name_, answer.key, local);
  device_.Changed();
  return answer;
}

void EventStore::Restore(const std::vector<StoredEntry>& entries) {
  std::vector<Event> held = std::move(events_);
  held.reserve(held.size() + entries.size());
  for (const StoredEntry& entry : entries) {
    std::optional<Event> event = ParseEvent(entry.key, entry.value);
    if (!event) {
      device_.Diagnose("Could not parse event key " + std::string(entry.key));
      continue;
    }
    held.push_back(std::move(*event));
  }
  FoldAll(std::move(held));
  device_.Changed();
}

bool EventStore::ImportRaw(std::string_view text) {
  std::vector<Event> collected;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    std::size_t space = line.find(' ');
    std::string_view key = line.substr(0, space);
    // Nearly every line of a merge is held already: settle that on the key
    // alone, before any payload is read.
    if (keys_.contains(key)) continue;
    std::string_view payload = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    std::optional<Event> event = ParseEvent(key, payload);
    if (!event) {
      device_.Diagnose("Could not parse event key " + std::string(key));
      continue;
    }
    if (keys_.contains(event->key)) continue;
    device_.PutText(name_, event->key, ToLocal(*event));
    collected.push_back(std::move(*event));
  }
  if (collected.empty()) return false;
  std::stable_sort(collected.begin(), collected.end(), FoldsBefore);
  if (replayable_ && (events_.empty() || FoldsBefore(events_.back(), collected.front()))) {
    // Everything new folds after everything held: folding it on top is
    // what folding the whole log again would do.
    FoldMore(std::move(collected));
  } else {
    // An imported event can predate what is folded; replaying it on top
    // would let a stale change win by arriving late. Fold everything again.
    std::vector<Event> all = std::move(events_);
    all.insert(all.end(), std::make_move_iterator(collected.begin()), std::make_move_iterator(collected.end()));
    FoldAll(std::move(all));
  }
  device_.Changed();
  return true;
}

void EventStore::ClearFolded() {
  for (Collection& c : collections_) {
    c.objects.clear();
    c.index.clear();
  }
  events_.clear();
  keys_.clear();
  supersede_.clear();
  replayable_ = true;
}

void EventStore::FoldAll(std::vector<Event> events) {
  std::vector<std::size_t> order(events.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return FoldsBefore(events[a], events[b]); });
  ClearFolded();
  events_.reserve(events.size());
  keys_.reserve(events.size());
  for (std::size_t i : order) RunEvent(std::move(events[i]));
  PruneSuperseded();
}

void EventStore::FoldMore(std::vector<Event> added) {
  events_.reserve(events_.size() + added.size());
  for (Event& event : added) RunEvent(std::move(event));
  PruneSuperseded();
}

void EventStore::PruneSuperseded() {
  std::unordered_set<std::string> doomed;
  for (auto& [k, set] : supersede_) {
    if (set.size() < 2) continue;
    // The newest by time wins; of equal times the one folded first stands.
    std::size_t newest = 0;
    for (std::size_t i = 1; i < set.size(); ++i) {
      if (TimeOf(set[i]) > TimeOf(set[newest])) newest = i;
    }
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (i != newest) doomed.insert(set[i]);
    }
    std::string keep = set[newest];
    set.assign(1, std::move(keep));
  }
  if (doomed.empty()) return;
  // What is dropped was folded: the state is no longer the fold of what
  // is left, and only folding everything again makes it so.
  replayable_ = false;
  std::erase_if(events_, [&](const Event& e) { return doomed.count(e.key) > 0; });
  for (const std::string& k : doomed) {
    keys_.erase(k);
    device_.Remove(name_, k);
  }
}

void EventStore::Reset() {
  ClearFolded();
  device_.Clear(name_);
  device_.Changed();
}

void EventStore::Teardown() { device_.Drop(name_); }

void CreateRule(EventStore& store, const Event& event) {
  EventStore::Collection* collection = store.GetCollection(event.collection);
  if (!collection) return;
  if (Json* existing = store.MutableById(event.collection, event.object_id)) {
    // An update may have created it already: fold into that one object
    // rather than leave two sharing an id. updatedAt and _deleted stay.
    CopyFields(*existing, event.data);
    (*existing)["id"] = event.object_id;
    (*existing)["createdAt"] = event.time;
    (*existing)["_collection"] = event.collection;
    return;
  }
  Json object = Json::object();
  if (event.data.is_object()) {
    // A new object: the data's fields are distinct already, so they go in
    // as they are, in their order, without looking for each first.
    const auto& fields = event.data.get_ref<const Json::object_t&>();
    auto& copied = object.get_ref<Json::object_t&>();
    copied.reserve(fields.size() + 4);
    for (const auto& field : fields) copied.emplace_back(field.first, field.second);
  }
  const Json& updated = Field(event.data, "updatedAt");
  object["id"] = event.object_id;
  object["createdAt"] = event.time;
  object["updatedAt"] = Truthy(updated) ? updated : Json(0);
  object["_collection"] = event.collection;
  store.Add(*collection, std::move(object));
}

void UpdateRule(EventStore& store, const Event& event) {
  Json* existing = store.MutableById(event.collection, event.object_id);
  if (!existing) return CreateRule(store, event);
  (*existing)["updatedAt"] = event.time;
  CopyFields(*existing, event.data);
}

void DeleteRule(EventStore& store, const Event& event) {
  Json* existing = store.MutableById(event.collection, event.object_id);
  if (!existing) return Diagnose(store, "Object not found for event: ", event);
  (*existing)["_deleted"] = true;
  (*existing)["deletedAt"] = event.time;
}

}  // namespace tovanel
