// Checks the design tokens in styles.css: the night palette is one set of
// values written twice, no colour is written outside the token blocks, the
// type scale keeps its order, and the colours meet their contrast floors
// (WCAG 2 relative luminance).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const css = readFileSync(new URL('./styles.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

function block(selector) {
  const start = css.indexOf(`${selector} {`);
  assert.ok(start >= 0, `no block ${selector}`);
  const open = css.indexOf('{', start);
  const end = css.indexOf('}', open);
  return { text: css.slice(start, end + 1), body: css.slice(open + 1, end) };
}

function declarations(body) {
  const out = new Map();
  for (const decl of body.split(';')) {
    const i = decl.indexOf(':');
    if (i > 0) out.set(decl.slice(0, i).trim(), decl.slice(i + 1).trim().replace(/\s+/g, ' '));
  }
  return out;
}

const dayBlock = block(':root');
const darkBlock = block(':root[data-theme="dark"]');
const systemBlock = block(':root:not([data-theme="light"])');
const day = declarations(dayBlock.body);
const nightOnly = declarations(darkBlock.body);
const night = new Map([...day, ...nightOnly]);

// Resolves a token to [r, g, b, a], following var() references.
function colour(tokens, value) {
  value = value.replace(/var\((--[\w-]+)\)/g, (_, name) => tokens.get(name));
  let m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (m) {
    const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
    return [0, 2, 4].map((i) => Number.parseInt(h.slice(i, i + 2), 16)).concat(1);
  }
  m = /^rgb\(\s*([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\s*\)$/.exec(value);
  assert.ok(m, `not a colour: ${value}`);
  return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
}

const over = ([r, g, b, a], ground) => [r, g, b].map((c, i) => c * a + ground[i] * (1 - a)).concat(1);
const channel = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

test('the night palette is written twice with the same values and changes only tokens', () => {
  const fromSystem = declarations(systemBlock.body);
  assert.deepEqual(fromSystem, nightOnly);
  for (const name of nightOnly.keys()) {
    assert.ok(name.startsWith('--') || name === 'color-scheme', `${name} changes at night`);
    if (name.startsWith('--')) assert.ok(day.has(name), `${name} has no day value`);
  }
  assert.equal(nightOnly.get('color-scheme'), 'dark');
  assert.equal(declarations(block(':root[data-theme="light"]').body).get('color-scheme'), 'light');
  assert.equal(day.get('color-scheme'), 'light dark');
});

test('no rule writes a literal colour outside the token blocks', () => {
  let rest = css;
  for (const b of [dayBlock, darkBlock, systemBlock]) rest = rest.replace(b.text, '');
  rest = rest.replace(/url\([^)]*\)/g, '');
  const literal = /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklch|oklab)\(|(?<![-\w])(?:black|white|red|green|blue|gray|grey|yellow)(?![-\w])/gi;
  assert.deepEqual(rest.match(literal) ?? [], []);
});

test('four type sizes in their fixed order', () => {
  const px = (name) => Number.parseFloat(day.get(name));
  assert.deepEqual(['--fs-sm', '--fs-md', '--fs-read', '--fs-lg'].map(px), [13, 16, 19, 22]);
});

test('the palettes meet their contrast floors', () => {
  for (const [name, tokens] of [['day', day], ['night', night]]) {
    const c = (token) => colour(tokens, tokens.get(token));
    const bg = c('--bg');
    const floors = [
      ...['--bg', '--hover', '--confirm'].map((g) => ['--danger', c(g), g, 4.5]),
      ['--confirm', c('--card'), '--card', 1.1],
      ['--wj', bg, '--bg', 4.5],
      ['--wj', over(c('--mark'), bg), '--mark', 4.5],
      ['--wj', over(c('--mark-strong'), bg), '--mark-strong', 4.5],
      ...['--sync-ok', '--sync-busy'].flatMap((dot) =>
        ['--bg', '--hover', '--bar-top', '--bar-bottom'].map((g) => [dot, c(g), g, 3])),
      ['--bar-fg', c('--bar-top'), '--bar-top', 7],
      ['--bar-fg', c('--bar-bottom'), '--bar-bottom', 7],
      ['--bar-muted', c('--bar-top'), '--bar-top', 4.5],
      ['--bar-muted', c('--bar-bottom'), '--bar-bottom', 4.5],
      ['--fg', bg, '--bg', 7],
      // Muted words are still words: labels, counts and verse numbers.
      ...['--bg', '--hover', '--card'].map((g) => ['--muted', c(g), g, 4.5]),
    ];
    for (const [fg, ground, groundName, floor] of floors) {
      const ratio = contrast(c(fg), ground);
      assert.ok(ratio >= floor, `${name}: ${fg} on ${groundName} is ${ratio.toFixed(2)}:1, under ${floor}:1`);
    }
  }
});

test('the margins appear at the Bible pane widths the margin layout counts on', async () => {
  const { MARGINS } = await import('./src/app/layout.js');
  assert.ok(css.includes(`@container (min-width: ${MARGINS.one}px) {\n  .reader-grid {`), 'the grid of text and margins');
  assert.ok(css.includes(`@container (min-width: ${MARGINS.both}px) { .reader-grid .margin.left { visibility: visible; } }`), 'the left margin');
});

test('the night bar is lighter than the night page', () => {
  const c = (token) => colour(night, night.get(token));
  assert.ok(luminance(c('--bar-bottom')) > luminance(c('--bg')));
});
