// Strong's numbers over the Bible text: which words of a verse carry a code
// and what the code means. The add-on's two lexicons are fetched when the
// reader installs it; a translation's word tags are fetched a book at a
// time, the first time a chapter of that book is read. Every file goes
// through the Bible loader into the add-on's version store; what is held
// here in memory is keyed by the manifest's version. Reading never asks the
// log whether the add-on is installed: a missing file answers empty.

export const STRONGS_ID = 'strongs';
export const STRONGS_URL = 'bible/strongs/addon.json';
// Files held parsed in memory, per kind.
export const RECENT = 4;

const CODE = /^([GH])0*(\d+)$/;
const CREDITS = { 'abbott-smith': 'Abbott-Smith', bdb: 'Brown-Driver-Briggs', strong: 'James Strong' };
const GRAMMATICAL = new Set(['prt', 'particle', 'article', 'conj', 'conjunction']);

// "H07225" and " h7225 " give "H7225"; anything else gives null.
export function normaliseCode(code) {
  const m = CODE.exec(String(code ?? '').trim().toUpperCase());
  return m ? `${m[1]}${m[2]}` : null;
}

// The entries [{ code, entry }] with the grammatical ones (missing, without a
// part of speech, or a particle, article or conjunction) last, the rest in
// their order: "the Word" leads with Word.
export function lexicalFirst(entries) {
  const grammatical = ({ entry }) => !entry || !entry.pos || GRAMMATICAL.has(String(entry.pos).toLowerCase());
  return [...entries.filter((e) => !grammatical(e)), ...entries.filter(grammatical)];
}

// The spans of one verse's tags [[start, end, code], ...]: one span per
// (start, end) with every code on it once, in the file's order, sorted by
// start then end.
export function spansOf(tags) {
  const spans = new Map();
  for (const [start, end, code] of tags ?? []) {
    const key = `${start} ${end}`;
    const span = spans.get(key) ?? spans.set(key, { start, end, codes: [] }).get(key);
    if (!span.codes.includes(code)) span.codes.push(code);
  }
  return [...spans.values()].sort((a, b) => a.start - b.start || a.end - b.end);
}

// A memo of at most RECENT pending reads; the least recently asked goes.
function memo() {
  const held = new Map();
  return (key, read) => {
    let pending = held.get(key);
    if (pending) held.delete(key);
    else pending = read().catch((error) => { held.delete(key); throw error; });
    held.set(key, pending);
    while (held.size > RECENT) held.delete(held.keys().next().value);
    return pending;
  };
}

// `bible`: the Bible loader; `queries`, `commands`: the state's (optional).
export function createStrongs({ bible, queries = null, commands = null } = {}) {
  let current = null;
  let tags = memo();
  let lexicons = memo();

  const translationOf = (id) => current?.translations?.find((t) => t.id === id) ?? null;
  const through = (remember, file) => remember(`${current.version} ${file}`, () => bible.fileOf(STRONGS_ID, file));

  const service = {
    id: STRONGS_ID,
    url: STRONGS_URL,

    async load() {
      current = await bible.manifestOf(STRONGS_ID, { retry: true }).catch(() => null) ?? null;
      return current;
    },
    manifest: () => current,
    isInstalled: (identity) => !!identity && !!queries?.isInstalled(identity, STRONGS_ID),
    installSize: () => current?.lexiconSize ?? 0,
    sizeOf: (translationId) => translationOf(translationId)?.size ?? 0,
    attribution: () => current?.attribution ?? [],
    credit(entry) {
      const word = CREDITS[entry?.src];
      return (word && service.attribution().find((line) => line.includes(word))) ?? null;
    },
    coversTranslation: (translationId) => !!translationOf(translationId),
    coversBook: (translationId, bookId) => !!translationOf(translationId)?.books?.[bookId],

    async tagsFor(translationId, bookId) {
      current = await bible.manifestOf(STRONGS_ID).catch(() => null) ?? current;
      if (!current || !service.coversBook(translationId, bookId)) return null;
      const file = (current.tags ?? 'tags/{translation}/{book}.jsonz').replace('{translation}', translationId).replace('{book}', bookId);
      return through(tags, file).catch(() => null);
    },

    async spansForChapter(translationId, bookId, chapter) {
      const file = await service.tagsFor(translationId, bookId);
      const verses = file?.chapters?.[chapter - 1] ?? {};
      return Object.fromEntries(Object.entries(verses).map(([verse, list]) => [verse, spansOf(list)]));
    },

    async spansFor(translationId, bookId, chapter, verse) {
      return (await service.spansForChapter(translationId, bookId, chapter))[String(verse)] ?? [];
    },

    async entry(code) {
      const normal = normaliseCode(code);
      if (!normal || !current) return null;
      const lang = normal[0] === 'G' ? 'greek' : 'hebrew';
      const file = (current.lexicon ?? 'lexicon/{lang}.jsonz').replace('{lang}', lang);
      const lexicon = await through(lexicons, file).catch(() => null);
      return lexicon?.[normal] ?? null;
    },

    // Fetches every lexicon into the version's store; records the install
    // only once all have landed, so a failed install leaves nothing.
    async install(identity, onProgress = () => {}) {
      const manifest = await bible.manifestOf(STRONGS_ID, { retry: true }).catch(() => null);
      if (!manifest) throw new Error("Could not reach Strong's.");
      current = manifest;
      const sizes = manifest.lexiconSizes ?? {};
      const total = manifest.lexiconSize ?? Object.values(sizes).reduce((a, b) => a + b, 0);
      let done = 0;
      onProgress(0, total);
      await Promise.all(Object.keys(sizes).map(async (lang) => {
        await bible.keep(STRONGS_ID, (manifest.lexicon ?? 'lexicon/{lang}.jsonz').replace('{lang}', lang));
        done += sizes[lang];
        onProgress(done, total);
      }));
      if (identity && commands && queries && !queries.isInstalled(identity, STRONGS_ID)) {
        commands.installAddon(identity, manifest, STRONGS_URL);
      }
      return manifest;
    },

    async remove(identity) {
      if (identity && commands && queries?.isInstalled(identity, STRONGS_ID)) commands.uninstallAddon(identity, STRONGS_ID);
      current = null;
      tags = memo();
      lexicons = memo();
      await bible.remove(STRONGS_ID);
    },
  };
  return service;
}
