// The map in the browser (Chromium, WebGL in SwiftShader), as a modeller
// meets it, on the network files that voltaryne_bench leaves in
// VOLTARYNE_MAP_BENCH_DIR:
//   - features-20000.db: 4,000 buses, 8,000 generators, 5,000 loads and 3,000
//     lines; the time from the network's data in the page to the map having
//     rendered its layers (sources, layers, first frame), and from opening the
//     file to the styled network;
//   - usage-2000-lines.db: 2,000 lines with p0 over 8,760 periods; one
//     symbology pass of the "Network Flow" preset (usage and mean flow of
//     every line through the batched statistics call, enrichment, paint).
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

async function open(file) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('crash', () => console.error('page crashed'));
  page.on('pageerror', (e) => console.error('page error', String(e)));
  page.on('console', (m) => m.type() === 'error' && console.error('console', m.text().slice(0, 300)));
  await page.goto(url);
  await page.waitForSelector('[data-testid="map-canvas"]');
  await page.waitForFunction(() => window.__voltaryneMap?.map, null, { timeout: 60000 });
  appendFileSync(answers, `${JSON.stringify(path.join(dir, file))}\n`);
  const t0 = Date.now();
  await page.keyboard.press('Control+O');
  await page.waitForFunction(() => (window.__voltaryneMap?.symbologyPasses ?? 0) > 0 && window.__voltaryneMap?.lastDrawMs, null, {
    timeout: 120000,
  });
  console.error(`  ${file}: styled after ${Date.now() - t0} ms`);
  return { page, openMs: Date.now() - t0 };
}

const results = [];
const log = (line) => {
  results.push(line);
  console.error(line);
};
{
  const { page, openMs } = await open('features-20000.db');
  const { lastDrawMs, lastDrawFeatures, lastSymbologyMs } = await page.evaluate(() => window.__voltaryneMap);
  log(`features drawn: ${lastDrawFeatures}; drawn and rendered in ${Math.round(lastDrawMs)} ms; first symbology pass ${Math.round(lastSymbologyMs)} ms; file opened to styled map ${openMs} ms`);
  await page.close();
}
{
  const { page } = await open('usage-2000-lines.db');
  const times = [];
  for (let i = 0; i < 3; i++) {
    await page.click('button[aria-label="Map Symbology"]');
    await page.click('[aria-label="Preset"]');
    const before = await page.evaluate(() => window.__voltaryneMap.symbologyPasses);
    await page.click(`[role="option"]:has-text("${i % 2 ? 'Default' : 'Network Flow'}")`);
    await page.waitForFunction((n) => window.__voltaryneMap.symbologyPasses > n, before, { timeout: 120000 });
    if (i % 2 === 0) times.push(await page.evaluate(() => window.__voltaryneMap.lastSymbologyMs));
  }
  const usage = await page.evaluate(() => {
    const f = window.__voltaryneMap.map.querySourceFeatures('network-edges');
    return f.filter((x) => typeof x.properties.usage === 'number').length;
  });
  log(`usage pass over 2,000 lines × 8,760 periods ("Network Flow"): ${times.map((t) => Math.round(t)).join(' ms, ')} ms; features with usage: ${usage}`);
  await page.close();
}
await browser.close();
await stop(server);
home.remove();
for (const line of results) console.log(line);
