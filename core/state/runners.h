#ifndef TOVANEL_STATE_RUNNERS_H_
#define TOVANEL_STATE_RUNNERS_H_

#include "state/event_store.h"

namespace tovanel {

// The whole vocabulary of the event log: for every `<collection>.<action>`
// a log may hold, how it changes the folded state. Collections: identities,
// addons, stories (studies) and notes; these names are on every device's
// disk and in every synced line, so they never change.
const RunnerTable& Runners();

// Files a note whose study is deleted into the log's default study (or no
// study when there is none). A note naming no study, or a study not in the
// log yet, is left alone. Changes the folded note only.
void Refile(EventStore& store, FoldedObject& note);

}  // namespace tovanel

#endif  // TOVANEL_STATE_RUNNERS_H_
