// A shared route's study: whenever the route's payload changes, the shared
// study is unknown (null) and the study pane unfolds; once the payload has
// decoded, and the route still holds it, it is the study, or false when
// the link is not a valid study.
import { effect } from '@preact/signals-core';

import { decodeStory } from '../queries/share.js';

// Answers the watch's disposer.
export function followSharedLink({ route, shared, unfold, decode = decodeStory }) {
  let payload = null;
  return effect(() => {
    const r = route.value;
    const now = r.page === 'shared' ? r.shared ?? '' : null;
    if (now === payload) return;
    payload = now;
    shared.value = null;
    if (now === null) return;
    unfold();
    decode(now).then((study) => {
      if (payload === now) shared.value = study ?? false;
    });
  });
}
