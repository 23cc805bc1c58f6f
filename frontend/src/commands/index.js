// The only writer of the event log. Each command checks its arguments,
// throws the reader's message and records nothing when a check fails, and
// otherwise records its events and answers what it recorded. `onTrack`
// (identity, event) hears of every event recorded.
import { idOf } from '../queries/index.js';

export class Commands {
  constructor(state, queries) {
    this.state = state;
    this.queries = queries;
    this.onTrack = null;
  }

  #run(identity, name, ...args) {
    const answer = this.state.change(() => JSON.parse(this.state.core.command(name, JSON.stringify([idOf(identity), ...args]))));
    for (const [id, event] of answer.events) {
      const record = idOf(identity) === id && typeof identity === 'object' ? identity : this.queries.allIdentities().find((i) => i.id === id) ?? { id };
      this.onTrack?.(record, event);
    }
    return answer.result;
  }

  track(identity, collection, objectId, action, data = {}) { return this.#run(identity, 'track', collection, objectId ?? '', action, data); }

  // Restores every log; then makes the first identity on a first start,
  // or files loose notes everywhere else.
  async restoreFromLocal() {
    await this.state.restore();
    this.#run(null, 'afterRestore');
  }

  addIdentity(identity = {}) {
    const answer = this.state.change(() => JSON.parse(this.state.core.command('addIdentity', JSON.stringify([identity ?? {}]))));
    const created = answer.events[0][1];
    for (const [, event] of answer.events) this.onTrack?.(created.data, event);
    return answer.result;
  }

  ensureDefaultStory(identity) { return this.#run(identity, 'ensureDefaultStory'); }
  setDefaultStory(identity, story) { return this.#run(identity, 'setDefaultStory', idOf(story)); }
  fileLooseNotes(identity) { return this.#run(identity, 'fileLooseNotes'); }
  installAddon(identity, manifest, url) { return this.#run(identity, 'installAddon', manifest ?? null, url ?? ''); }
  uninstallAddon(identity, addon) { return this.#run(identity, 'uninstallAddon', idOf(addon)); }
  addStory(identity, story) { return this.#run(identity, 'addStory', story ?? {}); }
  renameStory(identity, story, name) { return this.#run(identity, 'renameStory', idOf(story), name ?? null); }
  deleteStory(identity, story) { return this.#run(identity, 'deleteStory', idOf(story)); }
  importSharedStory(identity, shared) { return this.#run(identity, 'importSharedStory', shared ?? null); }
  addNote(identity, note) { return this.#run(identity, 'addNote', note ?? {}); }
  updateNote(identity, note, body) { return this.#run(identity, 'updateNote', idOf(note), body ?? null); }
  deleteNote(identity, note) { return this.#run(identity, 'deleteNote', idOf(note)); }
  moveNote(identity, note, place = {}) { return this.#run(identity, 'moveNote', idOf(note), place ?? {}); }
}
