// The screens of the settings dialog. SECTIONS are the menu's rows, in menu
// order; PAGES open from inside a section and are not in the menu, each
// naming the section it sits under. A row is { key, title, view } (a page
// adds `under`); `dot` on a section names the dialog prop holding the status
// that its menu button shows.
// Every view gets the dialog's own props. A key with no row opens the menu.
import { AboutSettings } from './AboutSettings.js';
import { AccountSettings } from './AccountSettings.js';
import { HistorySettings } from './HistorySettings.js';
import { OwnStorage } from './OwnStorage.js';
import { ReadingSettings } from './ReadingSettings.js';
import { SyncSettings } from './SyncSettings.js';
import { Versions } from './Versions.js';

// Menu order: reading, history, sync, versions, account, about. A section's
// row goes in its place here once its screen exists; Sync's row carries
// `dot: 'syncState'`.
export const SECTIONS = [
  { key: 'reading', title: 'Reading', view: ReadingSettings },
  { key: 'history', title: 'History', view: HistorySettings },
  { key: 'sync', title: 'Sync', view: SyncSettings, dot: 'syncState' },
  { key: 'versions', title: 'Versions', view: Versions },
  { key: 'account', title: 'Account', view: AccountSettings },
  { key: 'about', title: 'About', view: AboutSettings },
];

// Pages under a section, such as `storage` "Your own storage" under `sync`.
export const PAGES = [
  { key: 'storage', title: 'Your own storage', view: OwnStorage, under: 'sync' },
];

// The section shown beside the menu before the reader opens another: a
// reader changes something there far more often than anything else.
export const FIRST = 'reading';
