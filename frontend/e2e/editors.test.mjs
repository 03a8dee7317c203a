// The editors end to end in browser mode: `voltaryne serve`, Debian's
// Chromium, the real page and commands. A modeller creates a generator with
// the form, edits p_nom in the table, gives it a p_max_pu profile in the
// timeseries editor, exports its chart's rows as CSV and imports them again, adds and
// edits a constraint and recolours a carrier; every change is read back
// through the commands, and each step leaves a screenshot.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createModel, invoke, makeHome, openDatabaseInPage, revealInGrid, SCREENSHOTS, start, stop, waitFor } from './support.mjs';

// The editor's chart line, drawn.
const CHART_LINE = '[data-testid="editor-chart"] .recharts-line-curve';
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'];

let home;
let env;
let server;
let url;
let browser;
let page;
let model;
let answers;
const failures = [];

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, '');
  env.VOLTARYNE_DIALOG_ANSWERS = answers;
  model = createModel(env, home.path);
  server = start(['serve'], env);
  url = await waitFor('the address', () => {
    const end = server.output.stdout.indexOf('\n');
    return end >= 0 ? server.output.stdout.slice(0, end) : null;
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  page = await browser.newPage({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  page.on('pageerror', (error) => failures.push(String(error)));
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.goto(url);
  await page.waitForSelector('[data-testid="main-layout"]');
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

const shot = (name) => page.screenshot({ path: `${SCREENSHOTS}/${name}.png` });
const call = (name, args) => invoke(env, name, args);
const generators = () => call('list_components', { request: { db_path: model.dbPath, network_id: model.network.id, component_type: 'GENERATOR' } });
const attribute = (componentId, attributeName, scenarioId = null) => call('get_attribute', { dbPath: model.dbPath, componentId, attributeName, scenarioId });

async function chooseTableType(label) {
  await page.click('[aria-label="Table type"]');
  await page.click(`[role="option"]:text-is("${label}")`);
  await page.waitForSelector('[data-testid="table-grid"]');
}

let generatorId;

test('a generator made with the form, its p_nom edited in the table; a refused edit shows why and keeps the stored value', async () => {
  await page.keyboard.press('Alt+2');
  await page.waitForSelector('[data-testid="row-North"]');
  await shot('editors-buses');
  await chooseTableType('Generators');
  await page.click('button:has-text("Add new generator")');
  await page.waitForSelector('[data-testid="component-form"] [data-testid="field-bus_id"]');
  await page.click('[data-testid="field-bus_id"] [role="combobox"]');
  await page.click('[data-testid="field-bus_id"] [role="option"]:text-is("South")');
  await page.waitForFunction(() => document.querySelector('[data-testid="field-bus_id"] [role="combobox"]')?.textContent === 'South');
  await shot('editors-form');
  const title = await page.textContent('[data-testid="component-form"] h2');
  const id = Number(/Create Generator - Generator (\d+)/.exec(title)?.[1]);
  assert.ok(id > 0, title);
  await page.click('[data-testid="component-form-save"]');
  await page.waitForSelector(`[data-testid="row-Generator ${id}"]`);
  generatorId = id;
  const made = generators().find((g) => g.id === id);
  assert.equal(made.name, `Generator ${id}`);
  const south = call('list_components', { request: { db_path: model.dbPath, network_id: model.network.id, component_type: 'BUS' } }).find((b) => b.name === 'South');
  assert.equal(made.bus_id, south.id);
  assert.deepEqual(attribute(id, 'p_nom'), { Static: { Float: 0 } }, 'the rule defaults are stored');

  const cell = `[data-testid="row-Generator ${id}"] [data-testid="cell-p_nom"]`;
  await revealInGrid(page, cell);
  await page.dblclick(`${cell} span`);
  await page.fill(`${cell} input`, '250');
  await page.keyboard.press('Enter');
  await page.waitForFunction((sel) => document.querySelector(sel)?.textContent === '250', cell);
  await waitFor('p_nom stored', () => JSON.stringify(attribute(id, 'p_nom')) === JSON.stringify({ Static: { Float: 250 } }), 5000);

  // An empty p_nom is not a number: the cell says so and shows the stored value again.
  await page.dblclick(`${cell} span`);
  await page.fill(`${cell} input`, '');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`${cell} [data-testid="cell-error"]`);
  assert.match(await page.textContent(`${cell} [data-testid="cell-error"]`), /is not a number/);
  assert.match(await page.textContent(cell), /^250/);
  assert.deepEqual(attribute(id, 'p_nom'), { Static: { Float: 250 } });
  await shot('editors-table-refused-edit');
});

test('a p_max_pu profile from the timeseries editor, exported and imported again as CSV', async () => {
  const row = `[data-testid="row-Generator ${generatorId}"]`;
  await revealInGrid(page, `${row} [data-testid="timeseries-button-p_max_pu"]`);
  await page.click(`${row} [data-testid="timeseries-button-p_max_pu"]`);
  await page.waitForSelector('[data-testid="timeseries-editor"]');
  await page.fill('#param-baseValue', '0.8');
  await page.click('[data-testid="timeseries-editor"] button:text-is("Generate")');
  await page.waitForSelector(CHART_LINE, { state: 'attached' });
  await shot('editors-timeseries-generated');
  await page.click('[data-testid="timeseries-editor"] button:has-text("Save")');
  await page.waitForSelector('[data-testid="timeseries-modal"]', { state: 'detached' });
  const periods = call('get_network_time_periods', { request: { db_path: model.dbPath, network_id: model.network.id } });
  const stored = call('get_timeseries_attribute', { dbPath: model.dbPath, componentId: generatorId, attributeName: 'p_max_pu', scenarioId: null });
  assert.equal(stored.length, periods.length);
  assert.ok(stored.every((p) => Math.abs(p.value - 0.8) < 1e-9));
  await page.waitForFunction((sel) => document.querySelector(sel)?.textContent?.includes('Timeseries'), `${row} [data-testid="cell-p_max_pu"]`);

  // Export the series (the browser downloads it), change it, import it again.
  await page.click(`${row} [data-testid="timeseries-button-p_max_pu"]`);
  await page.waitForSelector(CHART_LINE, { state: 'attached' });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:has-text("Export CSV")')]);
  assert.equal(download.suggestedFilename(), `Generator ${generatorId}_p_max_pu_timeseries.csv`);
  // The chart's rows as the chart shows them (the whole day fits its window); the import reads them back.
  const exported = readFileSync(await download.path(), 'utf8').split('\n');
  assert.equal(exported[0], 'hour,value');
  assert.equal(exported.length, periods.length + 1);
  assert.equal(exported[1], '2026-01-01 00:00:00,0.8');
  const edited = [exported[0], ...exported.slice(1).map((line, i) => line.replace(/,.*$/, `,${i % 2 ? '0.25' : '0.5'}`)), exported[3], 'not a time, 1'];
  const file = path.join(home.path, 'p_max_pu.csv');
  writeFileSync(file, edited.join('\n'));
  await page.click('[aria-label="Data source"]');
  await page.click('[role="option"]:text-is("Import from CSV")');
  await page.setInputFiles('[data-testid="csv-file-input"]', file);
  await page.waitForSelector('[data-testid="csv-import-report"]');
  const report = await page.textContent('[data-testid="csv-import-report"]');
  assert.match(report, /2 lines skipped/);
  assert.match(report, new RegExp(`Line ${periods.length + 2}: period already given on line 4`));
  assert.match(report, /not a date/);
  await shot('editors-timeseries-imported');

  // The chart is the kit's chart card: one smooth line, horizontal grid
  // lines, time ticks at least 32 px apart, the hovered period's tooltip,
  // and a PNG of the plot as drawn.
  const chart = page.getByTestId('editor-chart');
  await page.waitForFunction((sel) => /C/.test(document.querySelector(sel)?.getAttribute('d') ?? ''), CHART_LINE);
  assert.equal(await chart.locator('.recharts-line').count(), 1);
  assert.ok((await chart.locator('.recharts-cartesian-grid-horizontal line').count()) >= 3, 'horizontal grid lines');
  assert.equal(await chart.locator('.recharts-cartesian-grid-vertical line').count(), 0);
  // The time axis's tick labels (the value axis's are numbers), left to right.
  const ticks = await chart
    .locator('.recharts-cartesian-axis-tick-value')
    .evaluateAll((texts) => texts.filter((t) => /^2026-/.test(t.textContent)).map((t) => t.getBoundingClientRect().toJSON()).sort((a, b) => a.x - b.x));
  assert.ok(ticks.length >= 2, 'time ticks');
  for (let i = 1; i < ticks.length; i++) assert.ok(ticks[i].left - ticks[i - 1].right >= 0 && ticks[i].x - ticks[i - 1].x >= 32, JSON.stringify(ticks));
  const plot = await chart.getByTestId('chart-plot').boundingBox();
  await page.mouse.move(plot.x + plot.width / 2, plot.y + plot.height / 2);
  const tooltip = chart.getByTestId('editor-tooltip');
  await tooltip.waitFor();
  assert.match(await tooltip.textContent(), /^Period: \d+2026-01-01 \d\d:00:00Value: 0\.(250|500) per unit$/);
  await shot('editors-timeseries-chart');
  const [image] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: 'Export PNG' }).click()]);
  assert.equal(image.suggestedFilename(), `Generator ${generatorId}_p_max_pu_timeseries.png`);
  await image.saveAs(path.join(SCREENSHOTS, 'editors-timeseries-export.png'));
  await page.click('[data-testid="timeseries-editor"] button:has-text("Save")');
  await page.waitForSelector('[data-testid="timeseries-modal"]', { state: 'detached' });
  const reread = call('get_timeseries_attribute', { dbPath: model.dbPath, componentId: generatorId, attributeName: 'p_max_pu', scenarioId: null });
  assert.deepEqual(
    reread.map((p) => p.value),
    periods.map((_, i) => (i % 2 ? 0.25 : 0.5)),
  );
});

test('a constraint added and edited with the constraint editor', async () => {
  await chooseTableType('Constraints');
  await page.click('button:has-text("Add new constraint")');
  await page.selectOption('[aria-label="Example"]', 'Primary Energy Limit (CO2 emissions)');
  await page.fill('#constraint-priority', '2.7');
  await shot('editors-constraint-new');
  await page.click('[data-testid="constraint-save"]');
  await page.waitForSelector('[data-testid="row-Primary Energy Limit"]');
  const [constraint] = call('list_components', { request: { db_path: model.dbPath, network_id: model.network.id, component_type: 'CONSTRAINT' } });
  assert.equal(constraint.name, 'Primary Energy Limit');
  assert.deepEqual(attribute(constraint.id, 'priority'), { Static: { Integer: 2 } });
  assert.match(attribute(constraint.id, 'constraint_code').Static.String, /^# Primary Energy Limit/);

  await page.click('[data-testid="row-Primary Energy Limit"] button:has-text("Edit Code")');
  await page.waitForFunction(() => document.querySelector('#constraint-name')?.value === 'Primary Energy Limit');
  await page.fill('#constraint-priority', '5');
  await page.uncheck('#constraint-active');
  await page.click('[data-testid="constraint-save"]');
  await page.waitForSelector('[data-testid="constraint-editor"]', { state: 'detached' });
  assert.deepEqual(attribute(constraint.id, 'priority'), { Static: { Integer: 5 } });
  assert.deepEqual(attribute(constraint.id, 'is_active'), { Static: { Boolean: false } });
});

test("a carrier's colour edited in the carrier table", async () => {
  await chooseTableType('Carriers');
  await page.click('[data-testid="row-gas"] [data-testid="carrier-color-swatch"]');
  await page.waitForSelector('[data-testid="carrier-color-picker"]');
  await shot('editors-carrier-picker');
  await page.click('[data-testid="carrier-color-picker"] [title="#22c55e"]');
  await page.waitForSelector('[data-testid="carrier-color-picker"]', { state: 'detached' });
  const gas = call('list_carriers', { dbPath: model.dbPath, networkId: model.network.id }).find((c) => c.name === 'gas');
  assert.equal(gas.color.toLowerCase(), '#22c55e');
  await shot('editors-carriers');
});

test('the asset viewer shows the picked component and stores an edit in the current scenario', async () => {
  await chooseTableType('Generators');
  // A click in the row (here on its latitude) picks the component.
  await page.click('[data-testid="row-Hydro North"] [data-testid="cell-latitude"]');
  await page.keyboard.press('Control+Alt+B');
  await page.waitForSelector('[data-testid="asset-viewer"]');
  // Switch to the other scenario and store p_nom there only.
  await page.click('[data-testid="status-scenario"]');
  await page.click('[role="option"]:has-text("High demand")');
  const cell = '[data-testid="asset-row-p_nom"] [data-testid="cell-p_nom"]';
  await page.waitForSelector(cell);
  await page.dblclick(`${cell} span`);
  await page.fill(`${cell} input`, '120');
  await page.keyboard.press('Enter');
  const hydro = generators().find((g) => g.name === 'Hydro North');
  const read = (scenarioId) => {
    try {
      return JSON.stringify(attribute(hydro.id, 'p_nom', scenarioId));
    } catch (error) {
      return String(error.message);
    }
  };
  await waitFor('p_nom in the scenario', () => read(model.scenarioId) === JSON.stringify({ Static: { Float: 120 } }), 5000);
  assert.match(read(null), /Attribute not found/, 'the master scenario is left as it was');
  assert.match(await page.textContent('[data-testid="asset-row-p_nom"]'), /120/);
  await shot('editors-asset-viewer');
  assert.deepEqual(failures, []);
});
