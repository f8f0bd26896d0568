// Prints the reference table for the colour-scheme tests as JSON on standard output.
//
// The app builds its light and dark schemes from one seed: the seed's hue and chroma give six tonal
// palettes (primary: hue, chroma; secondary: hue, chroma / 3; tertiary: hue + 60, chroma / 2; error:
// 25, 84; neutral and neutral variant: chroma 0; a grey seed counts as chroma 0), and each role is
// one tone of one palette. This
// script computes the same roles with an independent HCT implementation, so our own maths can be
// checked against it.
//
// Run it outside the repository, never adding the package to it:
//   mkdir /tmp/oracle && cd /tmp/oracle && npm init -y && npm install @material/material-color-utilities@0.4.0
//   cp <repo>/tools/scheme_oracle/scheme_oracle.mjs . && node scheme_oracle.mjs > <repo>/tests/core/theme/scheme_oracle.json
import { register } from 'node:module';

// The package's modules import each other without the ".js" that Node's ESM resolver wants.
register(
  'data:text/javascript,' +
    encodeURIComponent(`
export async function resolve(specifier, context, next) {
  try {
    return await next(specifier, context);
  } catch (error) {
    if (error.code === 'ERR_MODULE_NOT_FOUND' && specifier.startsWith('.')) return next(specifier + '.js', context);
    throw error;
  }
}`),
);
const { Hct } = await import('@material/material-color-utilities');

const seeds = [
  0xff315aae, // the app's default seed
  0xff808080, // grey
  0xffff0000, // saturated red
  0xff0000ff, // blue
  0xff00c853, // green
  0xffffeb3b, // yellow
  0xff6750a4, // violet
  0xff3584e4, // a desktop accent blue
  0xff101010, // near black
  0xffffffff, // white
];

// role: [palette, light tone, dark tone]
const roles = [
  ['primary', 'primary', 40, 80],
  ['onPrimary', 'primary', 100, 20],
  ['primaryContainer', 'primary', 90, 30],
  ['onPrimaryContainer', 'primary', 10, 90],
  ['secondary', 'secondary', 40, 80],
  ['onSecondary', 'secondary', 100, 20],
  ['secondaryContainer', 'secondary', 90, 30],
  ['onSecondaryContainer', 'secondary', 10, 90],
  ['tertiary', 'tertiary', 40, 80],
  ['onTertiary', 'tertiary', 100, 20],
  ['tertiaryContainer', 'tertiary', 90, 30],
  ['onTertiaryContainer', 'tertiary', 10, 90],
  ['error', 'error', 40, 80],
  ['onError', 'error', 100, 20],
  ['errorContainer', 'error', 90, 30],
  ['onErrorContainer', 'error', 10, 90],
  ['surface', 'neutral', 98, 6],
  ['surfaceContainerLowest', 'neutral', 100, 4],
  ['surfaceContainerLow', 'neutral', 96, 10],
  ['surfaceContainer', 'neutral', 94, 12],
  ['surfaceContainerHigh', 'neutral', 92, 17],
  ['surfaceContainerHighest', 'neutral', 90, 22],
  ['onSurface', 'neutral', 10, 90],
  ['onSurfaceVariant', 'neutralVariant', 30, 80],
  ['outline', 'neutralVariant', 50, 60],
  ['outlineVariant', 'neutralVariant', 80, 30],
  ['inverseSurface', 'neutral', 20, 90],
  ['onInverseSurface', 'neutral', 95, 20],
  ['inversePrimary', 'primary', 80, 40],
  ['surfaceTint', 'primary', 40, 80],
];

const hex = (argb) => '#' + (argb >>> 0).toString(16).padStart(8, '0').toUpperCase();
const round = (x) => Math.round(x * 1e4) / 1e4;

// A grey seed (equal red, green and blue) carries no colour: its palettes get chroma 0, which
// the solver turns into pure greys (CAM16 itself gives sRGB greys a faint chroma).
const isGrey = (argb) => ((argb >> 16) & 0xff) === ((argb >> 8) & 0xff) && ((argb >> 8) & 0xff) === (argb & 0xff);

function palettes(seed) {
  const hct = Hct.fromInt(seed);
  const chroma = isGrey(seed) ? 0 : hct.chroma;
  return {
    primary: [hct.hue, chroma],
    secondary: [hct.hue, chroma / 3],
    tertiary: [(hct.hue + 60) % 360, chroma / 2],
    error: [25, 84],
    neutral: [hct.hue, 0],
    neutralVariant: [hct.hue, 0],
  };
}

const schemes = seeds.map((seed) => {
  const hct = Hct.fromInt(seed);
  const p = palettes(seed);
  const scheme = (dark) =>
    Object.fromEntries(
      roles.map(([name, palette, light, darkTone]) => {
        const [hue, chroma] = p[palette];
        return [name, hex(Hct.from(hue, chroma, dark ? darkTone : light).toInt())];
      }),
    );
  return {
    seed: hex(seed),
    hue: round(hct.hue),
    chroma: round(hct.chroma),
    tone: round(hct.tone),
    light: scheme(false),
    dark: scheme(true),
  };
});

// The solver on its own, over hues, chromas and tones, out-of-gamut requests included.
const solver = [];
for (let hue = 0; hue < 360; hue += 30)
  for (const chroma of [0, 16, 48, 120])
    for (const tone of [0, 5, 25, 50, 75, 95, 100])
      solver.push([hue, chroma, tone, hex(Hct.from(hue, chroma, tone).toInt())]);

console.log(JSON.stringify({ schemes, solver }, null, 1));
