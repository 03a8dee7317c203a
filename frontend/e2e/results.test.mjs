// The results view end to end in browser mode: `voltaryne serve` with its
// backend, Debian's Chromium, the real page and commands. A network imported
// from a small PyPSA CSV folder is solved from the results view, the solve
// job followed in the job list to its end, and the view shows the summary,
// the stacked dispatch, the dispatch and capacity mix and a component
// series; each chart is saved as PNG (a real image) and CSV (the values the
// commands answer). A network over two years shows each year.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, invoke, makeHome, openDatabaseInPage, SCREENSHOTS, start, stop, waitFor, writeResultsCsvFolder } from './support.mjs';

let home;
let env;
let server;
let url;
let browser;
let answers;

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, '');
  env.VOLTARYNE_DIALOG_ANSWERS = answers;
  server = start(['serve'], env);
  url = await waitFor('the address', () => {
    const end = server.output.stdout.indexOf('\n');
    return end >= 0 ? server.output.stdout.slice(0, end) : null;
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

const call = (name, args) => invoke(env, name, args);
const token = () => new URL(url).hash.replace('#token=', '');

// A command called by the page itself, as a view of the application would.
async function pageCommand(page, cmd, args) {
  const answer = await page.evaluate(
    async ({ token, cmd, args }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      return r.json();
    },
    { token: token(), cmd, args },
  );
  assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.value;
}

// The layout with its job list open, once the backend beside it answers.
async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('dialog', (dialog) => {
    failures.push(`alert: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready', null, { timeout: 60000 });
  await page.keyboard.press('Control+J');
  await page.waitForSelector('[data-testid="job-list"], [data-testid="job-list-empty"]');
  return { page, failures };
}

// The job's row in the job list, once it has completed.
const jobDone = (page, jobId) =>
  page.waitForSelector(`[data-testid="job-list"] tr[data-job-id="${jobId}"][data-status="completed"]`, { timeout: 30000 });

// Imports the folder into a new database file through the import job, as the import dialog does, and opens it.
async function importAndOpen(page, folder, name) {
  const dbPath = path.join(home.path, `${name}.db`);
  const { job_id: jobId } = await pageCommand(page, 'queue_import_csv', { csvDirectory: folder, dbPath, networkName: name });
  await jobDone(page, jobId);
  await openDatabaseInPage(page, dbPath);
  await page.waitForFunction((n) => document.querySelector('[data-testid="status-network"]')?.textContent?.includes(n), name);
  return dbPath;
}

// Solves the current network with the results view's button and follows its job to the end.
async function solveFromView(page) {
  await page.keyboard.press('Alt+3');
  await page.waitForSelector('[data-testid="results-viewer"]');
  await page.waitForSelector('text=No solve results available. Run the optimization solver to view results here.');
  const before = await page.$$eval('[data-testid="job-list"] tr[data-job-id]', (rows) => rows.map((r) => r.dataset.jobId));
  await page.click('[data-testid="solve-network"]');
  const row = await page.waitForFunction(
    (known) => [...document.querySelectorAll('[data-testid="job-list"] tr[data-job-id]')].find((r) => !known.includes(r.dataset.jobId))?.dataset.jobId,
    before,
    { timeout: 15000 },
  );
  const jobId = await row.jsonValue();
  await jobDone(page, jobId);
  await page.waitForSelector('[data-testid="metric-card"]');
  // The job list closed again: the results take the whole centre.
  await page.keyboard.press('Control+J');
  await page.waitForSelector('[data-testid="job-list"]', { state: 'hidden' });
}

// A screenshot once the page stands still (the charts' drawing animations have ended).
async function stillShot(page, name) {
  let previous = await page.screenshot();
  for (;;) {
    const current = await page.screenshot();
    if (current.equals(previous)) break;
    previous = current;
  }
  writeFileSync(`${SCREENSHOTS}/${name}.png`, previous);
}

async function chooseView(page, label) {
  await page.click(`[role="tablist"][aria-label="Results views"] button:text-is("${label}")`);
  await page.waitForFunction((l) => document.querySelector('[aria-label="Results views"] [aria-selected="true"]')?.textContent === l, label);
}

async function chooseChart(page, title) {
  await page.click('[data-testid="chart-type"]');
  await page.click(`[role="menuitem"]:has-text("${title}")`);
  await page.waitForFunction((t) => document.querySelector('[data-testid="chart-type"]')?.textContent === t, title);
}

// Saves the shown chart through its buttons: in browser mode each is a
// download, no native dialog asked. Answers the PNG's size and the CSV's lines.
async function exportShownChart(page, name) {
  const png = path.join(home.path, `${name}.png`);
  const csv = path.join(home.path, `${name}.csv`);
  const [pngDownload] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('button:has-text("Export PNG")')]);
  assert.match(pngDownload.suggestedFilename(), /\.png$/);
  await pngDownload.saveAs(png);
  const [csvDownload] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('button:has-text("Export CSV")')]);
  assert.match(csvDownload.suggestedFilename(), /\.csv$/);
  await csvDownload.saveAs(csv);
  assert.ok(!existsSync(`${answers}.asked`) || !readFileSync(`${answers}.asked`, 'utf8').includes('"save"'), 'no native save dialog asked');
  const bytes = readFileSync(png);
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], `${name}.png is a PNG`);
  assert.equal(bytes.toString('ascii', 12, 16), 'IHDR');
  const size = { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  assert.ok(size.width > 400 && size.height > 400, `${name}.png is ${size.width}×${size.height}`);
  copyFileSync(png, `${SCREENSHOTS}/results-export-${name}.png`);
  return { png: size, csv: readFileSync(csv, 'utf8').split('\n') };
}

// A cost as the summary writes it: in thousands, millions or billions, one decimal.
function costText(cost) {
  const [divisor, suffix] = cost >= 1e9 ? [1e9, 'B'] : cost >= 1e6 ? [1e6, 'M'] : cost >= 1e3 ? [1e3, 'K'] : [1, ''];
  return `${(cost / divisor).toLocaleString('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 })}${suffix}`;
}

const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b)), `${what}: ${a} against ${b}`);

test('an imported network solved from the results view: summary, charts and a component series, each chart saved as PNG and CSV', async () => {
  const folder = path.join(home.path, 'two-buses');
  writeResultsCsvFolder(folder);
  const { page, failures } = await openPage();
  const dbPath = await importAndOpen(page, folder, 'two-buses');
  const target = { dbPath, networkId: 1, scenarioId: null };
  await solveFromView(page);

  // The summary: the stored figures, in the view's units.
  const stored = call('get_solve_results', target);
  const stats = JSON.parse(stored.results_json).network_statistics;
  assert.equal(await page.textContent('[data-testid="metric-total"]'), costText(stats.core_summary.total_cost));
  assert.equal(await page.textContent('[data-testid="metric-generation"]'), `${(stats.core_summary.total_generation_mwh / 1000).toFixed(0)} GWh`);
  assert.equal(await page.textContent('[data-testid="metric-unmet"]'), '0.0%');
  assert.deepEqual(JSON.parse(await page.textContent('[data-testid="detailed-results"]')), JSON.parse(stored.results_json));
  await stillShot(page, 'results-summary');

  // The stacked dispatch: every period of the day, the carriers' power as the dispatch command answers it.
  const dispatch = call('get_carrier_dispatch_data_all_periods', target);
  assert.equal(dispatch.dispatch_points.length, 24);
  await chooseView(page, 'Chart Gallery');
  await page.waitForSelector('[data-testid="dispatch-legend"]');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-area');
  assert.equal(await page.textContent('[data-testid="time-range-caption"]'), '2030-01-01 00:00:00 → 2030-01-01 23:00:00');
  await stillShot(page, 'results-stacked-dispatch');
  const stacked = await exportShownChart(page, 'stacked-dispatch');
  const [header, ...lines] = stacked.csv;
  const carriers = header.split(',').slice(1);
  assert.deepEqual([...carriers].sort(), ['gas', 'wind']);
  assert.equal(lines.length, 24);
  lines.forEach((line, i) => {
    const [hour, ...values] = line.split(',');
    const point = dispatch.dispatch_points[i];
    assert.equal(hour, point.formatted_time);
    carriers.forEach((c, j) => close(Number(values[j]), Math.max(0, point.carrier_values[c] ?? 0), `${c} at ${hour}`));
  });

  // The dispatch mix: each carrier's energy over the day, in GWh (hourly periods: the sum of the powers).
  await chooseChart(page, 'Dispatch Mix');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-bar-rectangle');
  await stillShot(page, 'results-dispatch-mix');
  const mix = await exportShownChart(page, 'dispatch-mix');
  assert.equal(mix.csv[0], 'Category,Value,Color');
  const energy = (carrier) => dispatch.dispatch_points.reduce((sum, p) => sum + (p.carrier_values[carrier] ?? 0), 0) / 1000;
  const mixRows = Object.fromEntries(mix.csv.slice(1).map((line) => line.split(',')).map(([category, value, colour]) => [category, { value: Number(value), colour }]));
  assert.deepEqual(Object.keys(mixRows).sort(), ['Gas', 'Onshore wind']);
  close(mixRows['Onshore wind'].value, energy('wind'), 'wind energy');
  close(mixRows.Gas.value, energy('gas'), 'gas energy');
  assert.equal(mixRows['Onshore wind'].colour, '#3498db');

  // The capacity mix: the installed capacity of the solve, per carrier.
  await chooseChart(page, 'Capacity Mix');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-bar-rectangle');
  await stillShot(page, 'results-capacity-mix');
  const capacity = await exportShownChart(page, 'capacity-mix');
  const [year] = call('get_solve_results_by_year', target);
  const installed = JSON.parse(year.results_json).network_statistics.custom_statistics.capacity_by_carrier;
  assert.deepEqual(
    capacity.csv.slice(1).map((line) => line.split(',').slice(0, 2)),
    Object.entries(installed).filter(([, v]) => v > 0).map(([c, v]) => [c, String(v)]),
  );

  // A component series: the wind generator's dispatch, as its attribute holds it.
  await chooseView(page, 'Data Explorer');
  const box = page.locator('[data-testid="results-view-card"] button[role="combobox"]');
  await page.waitForFunction(() => document.body.innerText.includes('No series selected'));
  await box.click();
  const option = page.locator('[role="option"]', { hasText: /^wind north - Active Power/ }).first();
  await option.click();
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="explorer-legend"]');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-line');
  await stillShot(page, 'results-explorer');
  const series = await exportShownChart(page, 'timeseries-chart');
  const [wind] = call('list_components', { request: { db_path: dbPath, network_id: 1, component_type: 'GENERATOR' } }).filter((g) => g.name === 'wind north');
  const points = call('get_timeseries_attribute', { dbPath, componentId: wind.id, attributeName: 'p', scenarioId: null });
  assert.equal(series.csv[0], `hour,GENERATOR_${wind.id}_p_main`);
  assert.equal(series.csv.length, 25);
  series.csv.slice(1).forEach((line, i) => close(Number(line.split(',')[1]), points[i].value, `wind p at ${i}`));
  assert.deepEqual(failures, []);
  await page.close();
});

test('a network over two years: the summary lists each year, the dispatch and capacity mix draw a bar per year', async () => {
  const folder = path.join(home.path, 'two-years');
  writeResultsCsvFolder(folder, '2030-12-31T12:00:00Z');
  const { page, failures } = await openPage();
  const dbPath = await importAndOpen(page, folder, 'two-years');
  await solveFromView(page);
  const years = call('get_solve_results_by_year', { dbPath, networkId: 1, scenarioId: null });
  assert.deepEqual(years.map((y) => y.year), [2030, 2031]);

  await page.click('[data-testid="summary-year"]');
  assert.deepEqual(await page.$$eval('[role="menuitem"]', (items) => items.map((i) => i.textContent)), ['All Years', '2030', '2031']);
  await page.click('[role="menuitem"]:has-text("2031")');
  await page.waitForFunction(() => document.querySelector('[data-testid="summary-year"]')?.textContent === '2031');
  const costLater = JSON.parse(years[1].results_json).network_statistics.core_summary.total_cost;
  assert.equal(await page.textContent('[data-testid="metric-total"]'), costText(costLater));
  await page.waitForSelector('text=(2031)');
  await stillShot(page, 'results-year-2031');

  await chooseView(page, 'Chart Gallery');
  await chooseChart(page, 'Dispatch Mix');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-bar-rectangle');
  await stillShot(page, 'results-dispatch-mix-years');
  const mix = await exportShownChart(page, 'dispatch-mix-years');
  assert.deepEqual(mix.csv.map((line) => line.split(',')[0]), ['category', '2030', '2031']);

  await chooseChart(page, 'Capacity Mix');
  await page.waitForSelector('[data-testid="chart-plot"] .recharts-bar-rectangle');
  await stillShot(page, 'results-capacity-mix-years');
  const capacity = await exportShownChart(page, 'capacity-mix-years');
  const [header, ...rows] = capacity.csv.map((line) => line.split(','));
  assert.deepEqual(rows.map((r) => r[0]), ['2030', '2031']);
  years.forEach((y, i) => {
    const installed = JSON.parse(y.results_json).network_statistics.custom_statistics.capacity_by_carrier;
    header.slice(1).forEach((carrier, j) => close(Number(rows[i][j + 1]), installed[carrier] ?? 0, `${carrier} in ${y.year}`));
  });
  assert.deepEqual(failures, []);
  await page.close();
});
