#ifndef TOVANEL_STATE_EVENT_STORE_H_
#define TOVANEL_STATE_EVENT_STORE_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "state/device.h"
#include "state/event.h"
#include "state/folded_object.h"
#include "state/json.h"
#include "state/text_arena.h"
#include "text/byte_scan.h"
#include "text/text_hash.h"

namespace tovanel {

// Sets and maps keyed by views of texts that outlive them (see TextArena).
// Open addressing keeps a lookup to about one cache line; entries move when
// the table grows, so nothing may hold a pointer into one across an insert.
using ViewSet = boost::unordered_flat_set<std::string_view, TextHash, SameText>;
template <typename T>
using ViewMap = boost::unordered_flat_map<std::string_view, T, TextHash, SameText>;

// Folded objects of one collection, in the order they were first folded.
// The index maps every object's id to that object; an id may also map to
// nullptr while a rule is about to add its object. A collection never
// moves, so its objects may view its quoted name.
struct FoldedCollection {
  std::string name;
  std::string quoted_name;  // the name as a JSON text
  // A deque keeps object addresses stable; blocks of many objects keep
  // them close together and allocate once for all of them.
  boost::container::deque<FoldedObject, void, boost::container::deque_options_t<boost::container::block_size<64>>>
      objects;
  ViewMap<FoldedObject*> index;

  // The object with `id`, deleted or not; nullptr when there is none.
  FoldedObject* Find(std::string_view id) const {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
  }
};

class EventStore;

// An event as a folding rule is handed it, beside the event itself: its
// time as its key writes it, and the fields of the record its data holds
// (none when it holds no record). Both view texts that last as long as the
// folded state, so the rule may keep them in objects.
struct FoldData {
  std::string_view time;
  CompactFields fields;
};

// A folding rule: how one event changes the folded state of a store.
// `objects` is the event's own collection. Answers the object the event
// folded into, or nullptr when there is none.
using Runner = FoldedObject* (*)(EventStore& store, FoldedCollection& objects, const Event& event,
                                 const FoldData& data);

// `<collection>.<action>` to its rule. Entries named `v<digits and points>`
// would hold version-specific tables; this build has none, and the one
// table folds events of every version.
using RunnerTable = std::map<std::string, Runner, std::less<>>;

// One stored pair of a log database: the key and its local form.
struct StoredEntry {
  std::string_view key;
  std::optional<std::string_view> value;
};

// One identity's event log and the state folded from it.
//
// Invariants: `events_` holds every folded event once (by key) and, after
// a restore or merge, in fold order; `keys_` is exactly the set of their
// keys; each collection's index maps every object's id to that object; for
// superseding actions `supersede_` maps `<collection>/<objectId>/<action>`
// to the keys held of it, and after any public call each set holds one key.
// The keys of those sets are views into `keys_text_`, and the ids of the
// indexes and the names and values of folded objects views into
// `folded_text_`; each is emptied only with what views it. Keys stand
// apart, close together, for the lookups of a merge.
// While `replayable_` holds, `events_` is in fold order and the folded
// state is exactly what folding `events_` from nothing gives, so events
// that fold after the last one held can be folded on top of it.
// The database named `name` holds every held event under its key in local
// form, written through the device in the order of the changes.
class EventStore {
 public:
  EventStore(std::string name, std::string version, const RunnerTable& runners, Device& device,
             std::string db_id = "");
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Records a new event: folds it, drops what it supersedes, writes it.
  // An empty object id becomes a fresh UUID; time defaults to now. An event
  // that folds before events already folded (the device's clock is behind
  // the log) folds the whole log again, so the state stays the fold of
  // exactly the events held.
  Event Track(std::string_view collection, std::string object_id, std::string_view action,
              Json data = Json::object(), std::optional<std::int64_t> time = std::nullopt,
              std::optional<std::string> version = std::nullopt);

  // Folds the log from the database's pairs, given in any order.
  void Restore(const std::vector<StoredEntry>& entries);

  // Merges raw log lines; lines whose key is held are skipped unread.
  // Answers whether anything new was folded.
  bool ImportRaw(std::string_view text);

  // The held events in fold order.
  std::vector<const Event*> FindAllEvents() const;
  const std::vector<Event>& events() const { return events_; }

  std::vector<const FoldedObject*> FindAll(std::string_view collection) const;
  std::vector<const FoldedObject*> FindAllWithDeleted(std::string_view collection) const;
  const FoldedObject* FindById(std::string_view collection, std::string_view id) const;
  const FoldedObject* FindByIdWithDeleted(std::string_view collection, std::string_view id) const;

  // For folding rules: a collection by name (nullptr when the runner table
  // names no such collection); a copy of `parts`, joined, that lasts as
  // long as the folded state; the index entry of `id` (such a copy) in a
  // collection, added as nullptr when it has none and valid until that
  // index changes again; and a new empty object at the end of a
  // collection, which stays where it is made.
  FoldedCollection* GetCollection(std::string_view name);
  std::string_view Keep(std::initializer_list<std::string_view> parts);
  FoldedObject*& IndexEntry(FoldedCollection& collection, std::string_view id);
  FoldedObject& Append(FoldedCollection& collection);

  // Forgets every event and object and clears the database.
  void Reset();
  // Deletes the database.
  void Teardown();

  const std::string& name() const { return name_; }
  const std::string& db_id() const { return db_id_; }
  Device& device() { return device_; }
  std::vector<std::string> CollectionNames() const;

 private:
  // An event on its way to be folded, with what was split of its data.
  struct Pending {
    Event event;
    DataFields data;
  };

  // Runs the rule for one event and holds it; false when no rule exists.
  bool RunEvent(Event&& event, const DataFields& data);
  // Appends to `fields` the fields of the event's data when it is a
  // record, as copies in `folded_text_`; `data` is what was split of it.
  void KeepFields(const Event& event, const DataFields& data, CompactFields& fields);
  void ClearFolded();
  // Folds the held events and `more` again from nothing, less what the
  // newest of each superseding set drops.
  void FoldAll(std::vector<Pending> more);
  // Folds `added`, which are new, in fold order, after what is held, and
  // drop nothing held (see SupersedesHeld), on top of what is held.
  void FoldMore(std::vector<Pending> added);
  // Whether any of `added` is newer than a held event of its superseding set.
  bool SupersedesHeld(const std::vector<Pending>& added) const;
  // Sets `events[i]` against the newest met so far of its superseding set
  // (`newest`, by set name), marking the loser in `doomed`.
  static void Contend(ViewMap<std::size_t>& newest, const std::vector<Pending>& events, std::size_t i,
                      std::vector<bool>& doomed);
  // Drops all but the newest of each superseding set from what is held and
  // from the database, after they were folded; answers whether any fell.
  bool PruneSuperseded();
  // A runner table entry, split for quick matching.
  struct Rule {
    const FoldedCollection* collection;  // in collections_, which never reallocates
    std::string action;
    Runner run;
    bool superseding;  // only the latest of these on an object counts
  };
  const Rule* RuleFor(const FoldedCollection& objects, std::string_view action) const;
  // The name of an event's superseding set, `<collection>/<objectId>/
  // <action>`, as it stands inside `key`, the event's key or a copy of it.
  static std::string_view SupersedeName(const Event& event, std::string_view key);

  std::string name_;
  std::string version_;
  std::vector<Rule> rules_;  // the runner table's entries, version tables aside
  Device& device_;
  std::string db_id_;
  TextArena keys_text_;
  TextArena folded_text_;
  std::vector<Event> events_;
  ViewSet keys_;
  // Nearly always one key a set, held in place.
  ViewMap<boost::container::small_vector<std::string_view, 1>> supersede_;
  bool replayable_ = true;
  // The latest time of the events folded since the state was last folded
  // from nothing; none while nothing was.
  std::optional<std::int64_t> newest_time_;
  std::vector<FoldedCollection> collections_;
};

// The generic rules that the runner table builds on.
FoldedObject* CreateRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data);
FoldedObject* UpdateRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data);
FoldedObject* DeleteRule(EventStore& store, FoldedCollection& objects, const Event& event, const FoldData& data);

}  // namespace tovanel

#endif  // TOVANEL_STATE_EVENT_STORE_H_
