// Settings, Reading: the theme, the words of Jesus in red, and word study.
import { html } from './html.js';
import { THEMES } from './layout.js';
import { StrongsSwitch } from './StrongsSwitch.js';

const THEME_NAMES = { system: 'System', light: 'Light', dark: 'Dark' };

export function ReadingSettings({ theme, onTheme, redLetters, onRedLetters, translations }) {
  return html`
    <div class="setting-group">
      <h4 id="theme-label">Theme</h4>
      <div class="segmented" role="radiogroup" aria-labelledby="theme-label">
        ${THEMES.map((t) => html`<label key=${t}><input type="radio" name="theme" value=${t}
          checked=${theme === t} onChange=${() => onTheme(t)} /><span>${THEME_NAMES[t]}</span></label>`)}
      </div>
      <p class="hint">System follows this device's own light or dark setting.</p>
    </div>
    <div class="setting-group">
      <h4>Words of Jesus</h4>
      <div class="setting">
        <span id="red-label">Words of Jesus in red</span>
        <button type="button" class="switch" role="switch" aria-labelledby="red-label"
          aria-checked=${redLetters ? 'true' : 'false'} onClick=${() => onRedLetters(!redLetters)}><span></span></button>
      </div>
      <p class="hint">Some editions mark the words Jesus spoke. Versions that do not mark them are listed under Versions.</p>
    </div>
    <div class="setting-group">
      <h4>Word study</h4>
      <${StrongsSwitch} translations=${translations} />
    </div>`;
}
