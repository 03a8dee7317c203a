// The offline base map's data, made from the Natural Earth atlas that the
// world-atlas package ships (src/features/map/base-map/atlas.ts does the
// work): the 1:110m set the map draws at low zoom, bundled with the map,
// and the 1:50m set it reads (a chunk of its own) when zoomed in.
//
//   node scripts/base-map.mjs update   writes both files
//   node scripts/base-map.mjs check    fails when a file differs from what the atlas gives
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const FRONTEND = join(dirname(fileURLToPath(import.meta.url)), '..');
export const FILES = {
  '110m': join(FRONTEND, 'src', 'features', 'map', 'base-map', 'ne-110m.json'),
  '50m': join(FRONTEND, 'src', 'features', 'map', 'base-map', 'ne-50m.json'),
};

async function atlas() {
  const bundled = await build({
    entryPoints: [join(FRONTEND, 'src', 'features', 'map', 'base-map', 'atlas.ts')],
    bundle: true,
    format: 'esm',
    platform: 'node',
    write: false,
    absWorkingDir: FRONTEND,
  });
  return import(`data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString('base64')}`);
}

const { geographyOf } = await atlas();
const mode = process.argv[2];
let stale = false;
for (const [scale, file] of Object.entries(FILES)) {
  const topology = JSON.parse(readFileSync(join(FRONTEND, 'node_modules', 'world-atlas', `countries-${scale}.json`), 'utf8'));
  const text = `${JSON.stringify(geographyOf(topology))}\n`;
  if (mode === 'update') writeFileSync(file, text);
  else if (mode === 'check') {
    let shipped = null;
    try {
      shipped = readFileSync(file, 'utf8');
    } catch {
      // missing: stale
    }
    if (shipped !== text) {
      console.error(`${file} is stale: run node scripts/base-map.mjs update`);
      stale = true;
    }
  } else {
    console.error('usage: node scripts/base-map.mjs update|check');
    process.exit(2);
  }
}
process.exit(stale ? 1 : 0);
