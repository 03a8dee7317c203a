// The editors measured in the real page: `voltaryne serve` in a temporary
// HOME, Debian's Chromium driven by playwright-core. A network of one year
// of hourly periods (8,760) with 5,000 generators, 50 buses and 50 loads (two
// scenarios, so that each page also reads the scenario counts of its cells) is built
// through the commands; then, each several times, the median of:
//   - loading the 5,000-row generator table until its first page is drawn;
//   - turning to another page of it;
//   - the table tab's first table (50 buses, with the view's code) and a 50-row load table, read and drawn;
//   - opening the timeseries editor on a stored 8,760-point series until its chart is drawn;
//   - saving 8,760 points from the editor until the cell shows the stored series.
//   node bench/editors/editors_browser_bench.mjs [BUILD_DIR]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
const { chromium } = createRequire(path.join(root, 'frontend', 'package.json'))('playwright-core');
const RUNS = 5;
const GENERATORS = Number(process.env.BENCH_GENERATORS ?? 5000);

const home = mkdtempSync(path.join(tmpdir(), 'voltaryne-bench-'));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const server = spawn(path.join(build, 'bin', 'voltaryne'), ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  let out = '';
  server.stdout.setEncoding('utf8').on('data', (d) => {
    out += d;
    if (out.includes('\n')) resolve(out.slice(0, out.indexOf('\n')));
  });
});
const base = new URL(url);
const token = /token=([0-9a-f]+)/.exec(url)[1];

async function call(cmd, args) {
  const r = await fetch(new URL('/bridge/invoke', base), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
    body: JSON.stringify({ cmd, args }),
  });
  const answer = await r.json();
  if (!answer.ok) throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
  return answer.value;
}
async function inParallel(items, limit, fn) {
  let next = 0;
  await Promise.all(Array.from({ length: limit }, async () => {
    while (next < items.length) await fn(items[next++]);
  }));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (runs: ${xs.map((x) => x.toFixed(0)).join(', ')})`;

let browser;
try {
  // The model, through the commands.
  const started = performance.now();
  const dbPath = await call('create_network_database', {
    filePath: path.join(home, 'year'),
    networkConfig: {
      name: 'Year',
      description: 'bench',
      timeResolutionMinutes: 60,
      startDateTime: '2026-01-01 00:00:00',
      endDateTime: '2027-01-01 00:00:00',
      initializeWithDefaultCarriers: true,
    },
  });
  const [network] = await call('list_networks', { request: { db_path: dbPath } });
  if (process.env.BENCH_SCENARIOS !== '1') await call('create_scenario', { dbPath, networkId: network.id, name: 'High', description: null, isMaster: false });
  const request = (component_type, name, extra) => ({
    request: { db_path: dbPath, network_id: network.id, component_type, name, description: null, longitude: null, latitude: null, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null, ...extra },
  });
  const buses = [];
  for (let i = 0; i < 50; i++) buses.push(await call('create_component', request('BUS', `Bus ${String(i).padStart(2, '0')}`, { latitude: 50 + i / 10, longitude: 10 })));
  for (let i = 0; i < 50; i++) await call('create_component', request('LOAD', `Load ${String(i).padStart(2, '0')}`, { bus_id: buses[i] }));
  const ids = Array.from({ length: GENERATORS }, (_, i) => i);
  const generatorIds = [];
  await inParallel(ids, 8, async (i) => {
    generatorIds[i] = await call('create_component', request('GENERATOR', `Gen ${String(i).padStart(4, '0')}`, { bus_id: buses[i % 50], latitude: 50, longitude: 10 }));
  });
  const periods = await call('get_network_time_periods', { request: { db_path: dbPath, network_id: network.id } });
  const first = generatorIds[0]; // "Gen 0000"
  await call('set_timeseries_attribute', {
    dbPath,
    componentId: first,
    attributeName: 'p_max_pu',
    timeseries: periods.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, value: 0.5 + 0.4 * Math.sin(p.period_index / 24) })),
    scenarioId: null,
  });
  console.log(`model: ${periods.length} periods, ${GENERATORS} generators, 50 buses, built in ${((performance.now() - started) / 1000).toFixed(1)} s`);

  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  // A fresh page with the database open (as the network manager opens a chosen file): every table is then read from the native side.
  const freshPage = async () => {
    await page.goto('about:blank');
    await page.goto(url);
    await page.waitForSelector('[data-testid="main-layout"]');
    await page.evaluate((file) => window.dispatchEvent(new CustomEvent('file-selected', { detail: { filePath: file } })), dbPath);
    await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Year'));
  };

  const profiled = async (what, fn) => {
    if (process.env.BENCH_TRACE === what) {
      await browser.startTracing(page, { categories: ['devtools.timeline', 'blink'] });
      const result = await fn();
      const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
      const total = new Map();
      for (const e of events) if (e.ph === 'X' && e.dur) total.set(e.name, (total.get(e.name) ?? 0) + e.dur / 1000);
      console.log([...total.entries()].sort((a, b) => b[1] - a[1]).slice(0, 14).map(([k, v]) => `  ${v.toFixed(0)} ms ${k}`).join('\n'));
      return result;
    }
    if (process.env.BENCH_PROFILE !== what) return fn();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
    const result = await fn();
    const { profile } = await cdp.send('Profiler.stop');
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const n = byId.get(id);
      const k = `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
      self.set(k, (self.get(k) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    console.log([...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `  ${v.toFixed(0)} ms ${k}`).join('\n'));
    return result;
  };
  // Clicks a control inside the page and times, in the page, until the awaited element is there and painted.
  const timed = (click, awaited, options = {}) =>
    page.evaluate(
      ({ click, awaited, detached }) =>
        new Promise((resolve, reject) => {
          const target = document.querySelector(click);
          if (!target) return reject(new Error(`no ${click}`));
          const t0 = performance.now();
          target.click();
          const deadline = t0 + 60000;
          const check = () => {
            const present = document.querySelector(awaited) !== null;
            if (present !== detached) requestAnimationFrame(() => resolve(performance.now() - t0));
            else if (performance.now() > deadline) reject(new Error(`no ${awaited} after 60 s`));
            else requestAnimationFrame(check);
          };
          check();
        }),
      { click, awaited, detached: options.detached ?? false },
    ).catch(async (error) => {
      await page.screenshot({ path: path.join(tmpdir(), 'editors-bench-failure.png') });
      throw error;
    });
  const chooseType = async (label, firstRow) => {
    await page.click('[aria-label="Table type"]');
    const options = await page.$$('[role="option"]');
    const names = await Promise.all(options.map((o) => o.textContent()));
    await page.evaluate((i) => document.querySelectorAll('[role="option"]')[i].setAttribute('data-bench', 'choose'), names.indexOf(label));
    return timed('[data-bench="choose"]', `[data-testid="row-${firstRow}"]`);
  };

  const tableRuns = async () => {
    const runs = { bus: [], loads: [], load: [], next: [] };
    for (let run = 0; run < RUNS; run++) {
      await freshPage();
      await page.evaluate(() => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Table').setAttribute('data-bench', 'table'));
      runs.bus.push(await timed('[data-bench="table"]', '[data-testid="row-Bus 00"]'));
      runs.load.push(await chooseType('Generators', 'Gen 0000'));
      runs.next.push(await profiled('page', () => timed('[aria-label="Next page"]', '[data-testid="row-Gen 0050"]')));
      runs.loads.push(await profiled('loads', () => chooseType('Loads', 'Load 00')));
    }
    return runs;
  };

  const button = '[data-testid="row-Gen 0000"] [data-testid="timeseries-button-p_max_pu"]';
  const { revealInGrid } = await import(path.join(root, 'frontend', 'e2e', 'support.mjs'));
  const editorRuns = async () => {
    await freshPage();
    await page.keyboard.press('Alt+2');
    await page.waitForSelector('[data-testid="row-Bus 00"]');
    await chooseType('Generators', 'Gen 0000');
    await revealInGrid(page, button);
    const open = [];
    const save = [];
    for (let run = 0; run < RUNS; run++) {
      await page.waitForSelector(button);
      open.push(await profiled('open', () => timed(button, '[data-testid="series-chart"] path[d^="M"]')));
      await page.fill('#param-baseValue', String(0.1 * (run + 1)));
      await page.click('[data-testid="timeseries-editor"] button:text-is("Generate")');
      await page.waitForFunction(() => document.querySelector('[data-testid="editor-notice"]')?.textContent?.startsWith('Generated 8760'));
      await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="timeseries-editor"] button')].find((b) => b.textContent.trim() === 'Save').setAttribute('data-bench', 'save'),
      );
      save.push(await timed('[data-bench="save"]', '[data-testid="timeseries-modal"]', { detached: true }));
    }
    return { open, save };
  };
  const report = (how, tables, editor) => {
    console.log(`${how}: 50-row bus table, the first table shown:   ${fmt(tables.bus)}`);
    console.log(`${how}: 50-row load table read and drawn:         ${fmt(tables.loads)}`);
    console.log(`${how}: 5,000-row generator table read and drawn:    ${fmt(tables.load)}`);
    console.log(`${how}: next page of the 5,000 generators drawn:     ${fmt(tables.next)}`);
    console.log(`${how}: timeseries editor opened on 8,760 points:    ${fmt(editor.open)}`);
    console.log(`${how}: 8,760 points saved and read back:            ${fmt(editor.save)}`);
  };

  // Browser mode answers a browser that accepts brotli with brotli at its
  // slowest setting; the same runs with gzip asked for show what that costs.
  const servedTables = await tableRuns();
  const servedEditor = await editorRuns();
  await page.setExtraHTTPHeaders({ 'Accept-Encoding': 'gzip' });
  const gzipTables = await tableRuns();
  const gzipEditor = await editorRuns();
  report('as served (brotli)', servedTables, servedEditor);
  report('answers in gzip   ', gzipTables, gzipEditor);
  const stored = await call('get_timeseries_attribute', { dbPath, componentId: first, attributeName: 'p_max_pu', scenarioId: null });
  if (stored.length !== 8760) throw new Error(`stored ${stored.length} points`);
} finally {
  await browser?.close();
  server.kill('SIGTERM');
  await new Promise((r) => server.on('exit', r));
  rmSync(home, { recursive: true, force: true });
}
