// Feeds arbitrary raw log text to an identity's log, twice and then with a
// restore of what reached the disk: none of it may crash the core, a
// second merge of the same text must leave the log as it was, and a merge
// of the log's own text must add nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/commands.h"
#include "state/runners.h"
#include "state/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  MemoryDevice device;
  MultipleEventStore state{"tovanelbooks", "v1", Runners(), device};
  Queries queries{state};
  Commands commands{state, queries};
  commands.AfterRestore();
  std::string me = TextField(*queries.AllIdentities().front(), "id");
  state.ImportRaw(me, text);
  std::string file = queries.EventsToFile(me);
  state.ImportRaw(me, text);
  if (queries.EventsToFile(me) != file || state.ImportRaw(me, file)) std::abort();
  queries.NotesForChapter(me, "john.1");
  queries.NotesForStory(me, "");
  queries.EventsToCarry(me, me);
  for (const FoldedObject* s : queries.AllStories(me)) queries.StoryToShare(me, TextField(*s, "id"));

  MemoryDevice again_device = device;
  MultipleEventStore again{"tovanelbooks", "v1", Runners(), again_device};
  Queries again_queries{again};
  again.Restore({StoredIdentity{me, Json::object(), device.Entries("tovanelbooks-" + me)}});
  if (again_queries.EventsToFile(me) != file) std::abort();
  return 0;
}
