// The map library's worker code as a classic script, for the workers the page
// starts from a blob (src/features/map/workers.ts): the module
// "virtual:voltaryne-map-worker" answers it as text (its default). The
// library ships it as a module whose last statement exports its names; a
// classic worker cannot run that statement, so it is dropped here, once, as
// the page is built (done in the page, it took tens of milliseconds of its
// start).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { virtualModule } from './virtual-module.mjs';

/** The code without its closing export statement; throws where the code does not end in one. */
export function withoutClosingExport(code) {
  const last = code.lastIndexOf('export');
  if (last < 0 || !/^export\s*\{[^}]*\};?\s*(\/\/#[^\n]*)?\s*$/.test(code.slice(last)))
    throw new Error("the map library's worker code does not end in an export statement: see scripts/map-worker.mjs");
  return `${code.slice(0, last)};\n`;
}

export function mapWorkerPlugin() {
  const file = path.join(path.dirname(createRequire(import.meta.url).resolve('maplibre-gl/package.json')), 'dist', 'maplibre-gl-worker.mjs');
  return virtualModule('virtual:voltaryne-map-worker', file, () => `export default ${JSON.stringify(withoutClosingExport(readFileSync(file, 'utf8')))};\n`);
}
