// The map in the browser (Chromium, WebGL in SwiftShader), as a modeller
// meets it, on the network files that voltaryne_bench leaves in
// VOLTARYNE_MAP_BENCH_DIR:
//   - features-20000.db: 4,000 buses, 8,000 generators, 5,000 loads and 3,000
//     lines; the time from the network's sources being added to the map to
//     the map's last idle with the network styled (tiles laid out, frames
//     drawn), and from opening the file to the same;
//   - usage-2000-lines.db: 2,000 lines with p0 over 8,760 periods; the
//     "Network Flow" preset chosen, to the map's last idle with it drawn
//     (usage and mean flow of every line through the batched statistics
//     call, enrichment, paint, tiling, frames); twice, "Default" between.
// Screenshots of both land in VOLTARYNE_MAP_BENCH_DIR.
// Usage (after building): bench/map_browser_bench.sh
import { appendFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const root = path.resolve(import.meta.dirname, '..');
const require = createRequire(path.join(root, 'frontend', 'package.json'));
const { chromium } = require('playwright-core');
const { makeHome, start, stop, waitFor } = await import(path.join(root, 'frontend', 'e2e', 'support.mjs'));

const dir = process.env.VOLTARYNE_MAP_BENCH_DIR;
if (!dir) throw new Error('set VOLTARYNE_MAP_BENCH_DIR to the folder voltaryne_bench filled');
const flags = ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

const home = makeHome();
const env = { ...process.env, ...home.env };
delete env.DISPLAY;
const answers = path.join(home.path, 'answers');
const server = start(['serve'], { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
const url = await waitFor('the address', () => {
  const end = server.output.stdout.indexOf('\n');
  return end >= 0 ? server.output.stdout.slice(0, end) : null;
});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: flags });

// The harness watches the map from outside the page's own code: when the
// network's first source is added, every frame and every "idle" (all tiles
// laid out, nothing left to draw).
function watch(page) {
  return page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    const watched = (window.__benchWatch = { added: null, idle: [], frames: 0, rendered: 0 });
    const addSource = map.addSource.bind(map);
    map.addSource = (id, ...rest) => {
      if (id === 'network-edges') watched.added = performance.now();
      return addSource(id, ...rest);
    };
    map.on('idle', () => watched.idle.push(performance.now()));
    map.on('render', () => {
      watched.frames += 1;
      watched.rendered = performance.now();
    });
  });
}

// Waits until `passes` symbology passes have run and the map has stayed idle
// for a while after its last frame; answers the time of that last idle.
async function settled(page, passes) {
  await page.waitForFunction((n) => (window.__voltaryneMap?.symbologyPasses ?? 0) >= n, passes, { timeout: 120000 });
  const handle = await page.waitForFunction(
    () => {
      const w = window.__benchWatch;
      const last = w.idle.at(-1);
      return last !== undefined && last >= w.rendered && performance.now() - last > 1500 ? last : false;
    },
    null,
    { timeout: 120000, polling: 100 },
  );
  return handle.jsonValue();
}

async function open(file) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('crash', () => console.error('page crashed'));
  page.on('pageerror', (e) => console.error('page error', String(e)));
  page.on('console', (m) => m.type() === 'error' && console.error('console', m.text().slice(0, 300)));
  await page.goto(url);
  await page.waitForSelector('[data-testid="map-canvas"]');
  await page.waitForFunction(() => window.__voltaryneMap?.map?.isStyleLoaded(), null, { timeout: 60000 });
  await watch(page);
  appendFileSync(answers, `${JSON.stringify(path.join(dir, file))}\n`);
  const opened = await page.evaluate(() => performance.now());
  await page.keyboard.press('Control+O');
  const idle = await settled(page, 1);
  const { added, frames } = await page.evaluate(() => window.__benchWatch);
  return { page, drawnMs: idle - added, openMs: idle - opened, frames };
}

const results = [];
const log = (line) => {
  results.push(line);
  console.error(line);
};
{
  const { page, drawnMs, openMs, frames } = await open('features-20000.db');
  const features = await page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    const ids = (id) => new Set(map.querySourceFeatures(id).map((f) => f.properties.id)).size;
    return ['network-buss', 'network-generators', 'network-loads', 'network-edges'].reduce((n, id) => n + ids(id), 0);
  });
  await page.screenshot({ path: path.join(dir, 'features-20000.png') });
  log(
    `20,000 features: drawn (sources added to the map idle with the styled network) in ${Math.round(drawnMs)} ms, ` +
      `${frames} frames; file opened to styled map ${Math.round(openMs)} ms; features on the map: ${features}; ` +
      `screenshot ${path.join(dir, 'features-20000.png')}`,
  );
  await page.close();
}
{
  const { page } = await open('usage-2000-lines.db');
  const times = [];
  for (let i = 0; i < 3; i++) {
    await page.click('button[aria-label="Map Symbology"]');
    await page.click('[aria-label="Preset"]');
    const before = await page.evaluate(() => window.__voltaryneMap.symbologyPasses);
    const option = page.locator(`[role="option"]:has-text("${i % 2 ? 'Default' : 'Network Flow'}")`);
    await option.waitFor();
    await page.evaluate(() => {
      window.__benchWatch.chosen = null;
      document.addEventListener('pointerdown', () => (window.__benchWatch.chosen = performance.now()), { capture: true, once: true });
    });
    await option.click();
    const idle = await settled(page, before + 1);
    const chosen = await page.evaluate(() => window.__benchWatch.chosen);
    if (i % 2 === 0) times.push(idle - chosen);
  }
  const usage = await page.evaluate(() => {
    const f = window.__voltaryneMap.map.querySourceFeatures('network-edges');
    return new Set(f.filter((x) => typeof x.properties.usage === 'number').map((x) => x.properties.id)).size;
  });
  await page.screenshot({ path: path.join(dir, 'usage-2000-lines.png') });
  log(
    `usage pass over 2,000 lines × 8,760 periods ("Network Flow" chosen to the map idle with it drawn): ` +
      `${times.map((t) => Math.round(t)).join(' ms, ')} ms; lines with usage on the map: ${usage}`,
  );
  await page.close();
}
await browser.close();
await stop(server);
await home.remove();
for (const line of results) console.log(line);
