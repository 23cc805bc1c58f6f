// The part of start-up that needs no views: restore every log, choose the
// identity to read, and make sure it has a translation and a default study.
import { signal } from '@preact/signals-core';

import { DEFAULT_ADDON } from '../commands/seed.js';

// Restores every log from the local database. A restore that fails is
// reported to the console and boot goes on with whatever was folded.
export async function restoreLocal(commands) {
  try {
    await commands.restoreFromLocal();
  } catch (error) {
    console.warn('Could not restore the local log:', error);
  }
}

// Of all identities, in creation order, the first with sync settings on
// this device (`hasSync`; a device that took over an account's log still
// holds the one it began with); else the first; else none.
export function chooseIdentity(queries, hasSync) {
  const identities = queries.allIdentities();
  return identities.find((identity) => hasSync(identity)) ?? identities[0] ?? null;
}

// Makes `identity` the one the device reads. An older log may have no
// translation or no default study; both are put right by ordinary events.
export function adopt(identity, { queries, commands, reading }) {
  if (identity) {
    if (queries.installedAddons(identity, 'translation').length === 0) {
      commands.installAddon(identity, DEFAULT_ADDON.manifest, DEFAULT_ADDON.url);
    }
    commands.ensureDefaultStory(identity);
  }
  reading.value = identity?.id ?? null;
}

// The whole boot without views: restore, choose and adopt. Answers the
// signal of the identity id being read.
export async function restoreAndChoose({ state, queries, commands, reading = signal(null) }) {
  await restoreLocal(commands);
  adopt(chooseIdentity(queries, (identity) => !!state.getConfig(identity.id).sync), { queries, commands, reading });
  return reading;
}
