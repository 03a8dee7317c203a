// The offline base map's first full draw beside the page's first paint, in
// Chromium without a GPU (WebGL in SwiftShader, the software renderer), as a
// modeller on a machine without a graphics card meets it: three runs, each a
// fresh browser on a fresh page, times from the start of the navigation.
//   - first paint: the browser's first contentful paint of the page;
//   - base map drawn: the map's first frame with every tile of the offline
//     style laid out and drawn (the mark "voltaryne-map-drawn" the map sets
//     at its "load"); a run counts only when that frame holds the base map's
//     land, coasts and borders and the map reported no error;
//   - map made: when the map was made (its drawing surface and its style
//     read; "voltaryne-map-made"), which splits the time between the page's
//     own start and the map's drawing.
// A screenshot of the last run lands in VOLTARYNE_BENCH_OUT (default: a
// temporary folder, printed).
// Usage (after building): node bench/base_map_browser_bench.mjs
//   (VOLTARYNE_BINARY names the executable; default build/bin/voltaryne)
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const root = path.resolve(import.meta.dirname, '..');
const require = createRequire(path.join(root, 'frontend', 'package.json'));
const { chromium } = require('playwright-core');
const { CHROMIUM_FLAGS, makeHome, start, stop, waitFor } = await import(path.join(root, 'frontend', 'e2e', 'support.mjs'));

const RUNS = 3;
// No GPU: the GPU process is off and WebGL runs in SwiftShader.
const flags = [...CHROMIUM_FLAGS, '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const out = process.env.VOLTARYNE_BENCH_OUT ?? mkdtempSync(path.join(tmpdir(), 'voltaryne-base-map-'));

const home = makeHome();
const env = { ...process.env, ...home.env };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const server = start(['serve'], env);
const url = await waitFor('the address', () => {
  const end = server.output.stdout.indexOf('\n');
  return end >= 0 ? server.output.stdout.slice(0, end) : null;
});

const runs = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: flags });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
      const failures = [];
      page.on('pageerror', (e) => failures.push(`page error: ${e}`));
      page.on('console', (m) => m.text().startsWith('Map error') && failures.push(m.text()));
      await page.goto(url);
      const drawn = await page.waitForFunction(() => performance.getEntriesByName('voltaryne-map-drawn')[0]?.startTime, null, {
        timeout: 120000,
        polling: 20,
      });
      const drawnMs = await drawn.jsonValue();
      const paintMs = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN);
      const madeMs = await page.evaluate(() => performance.getEntriesByName('voltaryne-map-made')[0]?.startTime ?? NaN);
      // What that frame drew of the base map, by layer.
      const baseMap = await page.evaluate(() =>
        [...new Set(window.__voltaryneMap.map.queryRenderedFeatures().map((f) => f.layer.id).filter((id) => id.startsWith('offline-')))].sort(),
      );
      if (baseMap.join() !== 'offline-borders,offline-coast,offline-land' || failures.length)
        throw new Error(`run ${run}: the base map was not drawn whole (${baseMap.join(', ') || 'nothing'}): ${failures.join('; ')}`);
      const renderer = await page.evaluate(() => {
        const gl = document.createElement('canvas').getContext('webgl2');
        const info = gl?.getExtension('WEBGL_debug_renderer_info');
        return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
      });
      if (run === RUNS) await page.screenshot({ path: path.join(out, 'base-map.png') });
      runs.push({ paintMs, madeMs, drawnMs, renderer });
      console.error(`run ${run}: first paint ${Math.round(paintMs)} ms, map made ${Math.round(madeMs)} ms, base map drawn ${Math.round(drawnMs)} ms (${renderer})`);
    } finally {
      await browser.close();
    }
  }
} finally {
  await stop(server);
  await home.remove();
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const paints = runs.map((r) => r.paintMs);
const draws = runs.map((r) => r.drawnMs);
const list = (values) => values.map((v) => `${Math.round(v)}`).join(', ');
console.log(`renderer: ${runs[0].renderer}`);
console.log(`page first paint (ms):     ${list(paints)}; median ${Math.round(median(paints))}`);
console.log(`map made (ms):             ${list(runs.map((r) => r.madeMs))}`);
console.log(`base map first draw (ms):  ${list(draws)}; median ${Math.round(median(draws))}`);
console.log(`base map / first paint:    ${(median(draws) / median(paints)).toFixed(2)}`);
console.log(`screenshot: ${path.join(out, 'base-map.png')}`);
