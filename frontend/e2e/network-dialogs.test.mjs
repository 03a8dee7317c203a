// The network dialogs end to end in browser mode: `voltaryne serve` with
// its analysis backend, Debian's Chromium, the real page. A modeller creates
// a network with a year of hourly periods, changes its settings, exports it
// to NetCDF, CSV and Excel, imports a PyPSA CSV folder and a NetCDF file as
// new networks, and copies the network onto a 3-hourly axis; each job is
// followed in the job list to "completed". Browser mode has no system
// dialogs: paths are typed into the page's own path dialog.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { answerPathDialog, CHROMIUM_FLAGS, fileMenu, followJob as followJobIn, invoke, jobQueued, makeHome, SCREENSHOTS, serve, stop } from './support.mjs';

let home;
let env;
let server;
let browser;
let page;
let models; // the folder the modeller works in
let dialogAnswers;
const year = new Date().getFullYear();

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  models = path.join(home.path, 'models');
  mkdirSync(models, { recursive: true });
  dialogAnswers = path.join(home.path, 'dialog-answers');
  env.VOLTARYNE_DIALOG_ANSWERS = dialogAnswers;
  const started = await serve(env);
  server = started.server;
  const url = started.url;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('dialog', (dialog) => void dialog.dismiss());
  await page.goto(url);
  await page.getByTestId('main-layout').waitFor();
  mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

const shot = (name) => page.screenshot({ path: path.join(SCREENSHOTS, name) });

const menu = (...items) => fileMenu(page, ...items);

/** Answers the page's own path dialog. */
const typePath = (value) => answerPathDialog(page, value);

/** Opens a database file as "Open Database…" does, its path typed in the page's path dialog. */
async function openDatabase(dbPath, networkName) {
  await menu(/^Open Database…/);
  await typePath(dbPath);
  await page.getByTestId('status-network').filter({ hasText: networkName }).waitFor({ timeout: 30000 });
}

/** Follows a job in the job list until it ends; answers its row. */
const followJob = (name) => followJobIn(page, name);
const queued = jobQueued;

/**
 * Waits for the file's network to show in the network tree under its name, as
 * the current network; opens its components there and answers the counts the
 * tree shows for each kind.
 */
async function inTree(dbPath, name) {
  const [network] = invoke(env, 'list_networks', { request: { db_path: dbPath } });
  const node = (child = '') => page.locator(`[role="treeitem"][data-node-key=${JSON.stringify(`${dbPath}:${network.id}${child}`)}]`);
  const row = node();
  await row.filter({ hasText: name }).waitFor({ timeout: 30000 });
  assert.equal(await row.getAttribute('title'), 'Current network (visible on map)');
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
  const components = node(':components');
  if ((await components.getAttribute('aria-expanded')) !== 'true') await components.click();
  await row.getByTestId('tree-count').waitFor();
  const counts = {};
  for (const kind of ['bus', 'generator', 'load', 'line']) {
    const count = node(`:${kind}`).getByTestId('tree-count');
    counts[kind] = (await count.count()) > 0 ? Number(await count.textContent()) : 0;
  }
  return counts;
}

const gridPath = () => path.join(models, 'nordic_grid.db');

test('a network with a year of hourly periods is created from the menu; the preview counts what is made', async () => {
  await menu('New Network…');
  const modal = page.getByTestId('create-network-modal');
  await modal.getByLabel('Network Name *').fill('Nordic Grid');
  await modal.getByLabel('Description').fill('Four price zones, hourly');
  assert.equal(await modal.getByTestId('period-preview').textContent(), '8760 periods');
  await shot('create-network-form.png');

  // An end before the start is refused before anything is asked.
  await modal.getByLabel('End Date date').fill(`${year - 1}-12-31`);
  assert.equal(await modal.getByTestId('period-preview').textContent(), 'Invalid: End time must be after start time');
  assert.equal(await modal.getByRole('button', { name: 'Create Network' }).isDisabled(), true);
  await shot('create-network-invalid.png');
  await modal.getByLabel('End Date date').fill(`${year}-12-31`);

  // Cancelling the path keeps what was typed.
  await modal.getByRole('button', { name: 'Create Network' }).click();
  await page.getByTestId('typed-path-dialog').getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await modal.getByLabel('Network Name *').inputValue(), 'Nordic Grid');
  assert.equal(await modal.getByLabel('Description').inputValue(), 'Four price zones, hourly');

  await modal.getByRole('button', { name: 'Create Network' }).click();
  const picker = page.getByTestId('typed-path-dialog');
  // Proposed in the folder the Directory panel shows.
  const shown = await page.getByTestId('current-folder').textContent();
  assert.equal(await picker.getByLabel('Path').inputValue(), path.join(shown, 'nordic_grid.db'));
  await typePath(gridPath());
  await modal.waitFor({ state: 'detached' });
  await page.getByTestId('status-network').filter({ hasText: 'Nordic Grid' }).waitFor({ timeout: 30000 });
  await shot('create-network-done.png');

  const [network] = invoke(env, 'list_networks', { request: { db_path: gridPath() } });
  assert.equal(network.time_resolution, 'PT1H');
  const periods = invoke(env, 'get_network_time_periods', { request: { db_path: gridPath(), network_id: network.id } });
  assert.equal(periods.length, 8760, 'creation made as many periods as the preview said');
});

test("the network's settings are changed; an invalid discount rate saves nothing", async () => {
  const [network] = invoke(env, 'list_networks', { request: { db_path: gridPath() } });
  // The dialog edits the settings of the current scenario, the network's main one.
  const main = invoke(env, 'get_master_scenario', { dbPath: gridPath(), networkId: network.id });
  const config = () => invoke(env, 'get_network_config', { request: { db_path: gridPath(), network_id: network.id, scenario_id: main.id } });
  const before = config();

  await menu('Network Settings…');
  const panel = page.getByTestId('network-config-panel');
  await panel.getByText(`Configuring settings for scenario ID: ${main.id}`).waitFor();
  await page.waitForFunction(() => document.querySelector('#discount-rate')?.value !== '');
  await panel.getByLabel('Enable Unmet Load Generators').click();
  await panel.getByLabel('Default Solver').fill('glpk');
  await panel.getByLabel('Discount Rate (annual)').fill('1.5');
  await panel.getByRole('button', { name: 'Save Settings' }).click();
  await panel.getByRole('alert').filter({ hasText: 'Discount rate must be a number between 0 and 1' }).waitFor();
  await shot('settings-invalid.png');
  const unchanged = config();
  assert.deepEqual(unchanged, before, 'nothing was written');

  await panel.getByLabel('Discount Rate (annual)').fill('0.05');
  await panel.getByLabel('Currency').fill('EUR');
  await panel.getByLabel('Notes & Documentation').fill('Zones NO1 to NO4; loads from the 2023 statistics.');
  await panel.getByRole('button', { name: 'Save Settings' }).click();
  await panel.getByText('Configuration saved successfully').waitFor();
  await shot('settings-saved.png');
  await panel.waitFor({ state: 'detached', timeout: 5000 });

  const after = config();
  assert.equal(after.discount_rate, 0.05);
  assert.equal(after.solver_name, 'glpk');
  assert.equal(JSON.parse(after.currency), 'EUR', 'a setting beyond the fixed four reads as its JSON text');
  assert.equal(after.unmet_load_active, !before.unmet_load_active);
  const notes = invoke(env, 'get_network_notes', { dbPath: gridPath(), networkId: network.id });
  assert.equal(notes.find((n) => n.title === 'Network Notes')?.content, 'Zones NO1 to NO4; loads from the 2023 statistics.');
});

test('the network is exported to NetCDF, CSV and Excel; each job is followed to "completed"', async () => {
  const [network] = invoke(env, 'list_networks', { request: { db_path: gridPath() } });
  const buses = ['NO1', 'NO2'].map((name, i) =>
    invoke(env, 'create_component', {
      request: { db_path: gridPath(), network_id: network.id, component_type: 'BUS', name, description: null, longitude: 10 + i, latitude: 60 - i, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null },
    }),
  );
  assert.equal(buses.length, 2);

  await menu('Export', 'PyPSA NetCDF');
  let dialog = page.getByTestId('netcdf-export-dialog');
  await dialog.getByLabel('Select Network').selectOption({ label: 'Nordic Grid (nordic_grid)' });
  assert.equal(await dialog.getByLabel('Output NetCDF File').inputValue(), path.join(models, 'Nordic Grid.nc'));
  await dialog.getByRole('button', { name: 'Export Network' }).click();
  await queued(dialog);
  assert.match(await dialog.getByTestId('transfer-queued').textContent(), /^Export job queued: /);
  await shot('export-netcdf-queued.png');
  const netcdfRow = await followJob('Export NetCDF: Nordic Grid');
  assert.equal(await netcdfRow.getByTestId('job-type').textContent(), 'Export');
  assert.ok(existsSync(path.join(models, 'Nordic Grid.nc')));

  await menu('Export', 'CSV Folder');
  dialog = page.getByTestId('csv-export-dialog');
  await dialog.getByLabel('Select Network').selectOption({ label: 'Nordic Grid (nordic_grid)' });
  await dialog.getByRole('button', { name: 'Export Network' }).click();
  await queued(dialog);
  await followJob('Export CSV: Nordic Grid');
  assert.ok(readdirSync(path.join(models, 'Nordic Grid_csv')).includes('buses.csv'));

  await menu('Export', 'Excel Workbook');
  dialog = page.getByTestId('excel-export-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  // Proposed in the folder the Directory panel shows.
  assert.match(await page.getByTestId('typed-path-dialog').getByLabel('Path').inputValue(), /^\/.*\/Nordic Grid_export_\d{4}-\d{2}-\d{2}\.xlsx$/);
  await typePath(path.join(models, 'nordic.xlsx'));
  await dialog.getByRole('button', { name: 'Export', exact: true }).click();
  await dialog.locator('[data-testid="excel-done"], [role="alert"]').first().waitFor({ timeout: 60000 });
  assert.equal(await dialog.getByTestId('excel-done').textContent(), 'Export completed successfully!');
  await shot('export-excel-done.png');
  // The workbook export runs as a job too, done by the time the dialog hears back.
  await followJob('Export Excel');
  assert.ok(existsSync(path.join(models, 'nordic.xlsx')));
  await dialog.waitFor({ state: 'detached' });
  await shot('export-jobs-completed.png');
});

test('a PyPSA CSV folder and a NetCDF file are imported as new networks, which then open', async () => {
  const csv = path.join(home.path, 'incoming', 'baltic');
  mkdirSync(csv, { recursive: true });
  const hours = Array.from({ length: 24 }, (_, h) => `2030-01-01 ${String(h).padStart(2, '0')}:00:00`);
  writeFileSync(path.join(csv, 'snapshots.csv'), `snapshot\n${hours.join('\n')}\n`);
  writeFileSync(path.join(csv, 'buses.csv'), 'name,v_nom,x,y\nRiga,330.0,24.1,56.9\nVilnius,330.0,25.3,54.7\n');
  writeFileSync(path.join(csv, 'generators.csv'), 'name,bus,p_nom,marginal_cost\nhydro Riga,Riga,400.0,5.0\n');
  writeFileSync(path.join(csv, 'loads.csv'), 'name,bus\nVilnius load,Vilnius\n');
  writeFileSync(path.join(csv, 'loads-p_set.csv'), `snapshot,Vilnius load\n${hours.map((h, i) => `${h},${200 + 5 * i}`).join('\n')}\n`);
  writeFileSync(path.join(csv, 'lines.csv'), 'name,bus0,bus1,x,s_nom\nRiga-Vilnius,Riga,Vilnius,0.1,500.0\n');

  await menu('Import', 'CSV Folder');
  let dialog = page.getByTestId('csv-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await typePath(csv);
  assert.equal(await dialog.getByLabel('Network Name').inputValue(), 'baltic');
  // The new file goes by default into the file browser's folder (here the
  // one of the database opened before), or else beside the source.
  assert.ok(
    [path.join(models, 'baltic.db'), path.join(home.path, 'incoming', 'baltic.db')].includes(
      await dialog.getByLabel('Output Database File').inputValue(),
    ),
  );
  await dialog.getByLabel('Output Database File').fill(path.join(models, 'baltic.db'));
  await shot('import-csv-form.png');
  await dialog.getByRole('button', { name: 'Import Network' }).click();
  await queued(dialog);
  await shot('import-csv-queued.png');
  await followJob('Import PyPSA CSV: baltic');
  await openDatabase(path.join(models, 'baltic.db'), 'baltic');
  // Opened, the imported network shows in the tree with what the folder held.
  assert.deepEqual(await inTree(path.join(models, 'baltic.db'), 'baltic'), { bus: 2, generator: 1, load: 1, line: 1 });
  await shot('import-csv-opened.png');

  const nc = path.join(models, 'Nordic Grid.nc');
  assert.ok(existsSync(nc), 'the NetCDF export of the earlier test is there');
  await menu('Import', 'PyPSA NetCDF');
  dialog = page.getByTestId('netcdf-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await typePath(nc);
  await dialog.getByLabel('Network Name').fill('Nordic from NetCDF');
  await dialog.getByLabel('Output Database File').fill(path.join(models, 'nordic_nc.db'));
  await dialog.getByRole('button', { name: 'Import Network' }).click();
  await queued(dialog);
  await followJob('Import NetCDF: Nordic from NetCDF');
  await openDatabase(path.join(models, 'nordic_nc.db'), 'Nordic from NetCDF');
  assert.deepEqual(await inTree(path.join(models, 'nordic_nc.db'), 'Nordic from NetCDF'), { bus: 2, generator: 0, load: 0, line: 0 });
  const [imported] = invoke(env, 'list_networks', { request: { db_path: path.join(models, 'nordic_nc.db') } });
  assert.equal(invoke(env, 'get_network_time_periods', { request: { db_path: path.join(models, 'nordic_nc.db'), network_id: imported.id } }).length, 8760);
  await shot('import-netcdf-opened.png');
});

test('a time-axis change to 3-hourly makes a new file that opens', async () => {
  await openDatabase(gridPath(), 'Nordic Grid');
  await menu('Edit Time Axis…');
  const dialog = page.getByTestId('time-axis-dialog');
  assert.equal(await dialog.getByLabel('Start Date & Time date').inputValue(), `${year}-01-01`);
  assert.equal(await dialog.getByLabel('End Date & Time time').inputValue(), '23:59:59');
  assert.equal(await dialog.getByLabel('New Network Name *').inputValue(), 'Nordic Grid_modified');
  assert.equal(await dialog.getByLabel('Output File Location *').inputValue(), path.join(models, 'Nordic Grid_modified.db'));
  await dialog.getByLabel('Resolution value').fill('3');
  assert.equal(await dialog.getByTestId('period-preview').textContent(), '2920 periods');
  await dialog.getByLabel('New Network Name *').fill('Nordic Grid 3h');
  await dialog.getByLabel('Output File Location *').fill(path.join(models, 'nordic_3h.db'));
  await shot('time-axis-form.png');
  await dialog.getByRole('button', { name: 'Create Modified Network' }).click();
  const status = dialog.getByRole('status');
  await status.waitFor({ timeout: 30000 });
  assert.match(await status.textContent(), /^Time-axis job queued: /);
  await shot('time-axis-queued.png');
  const row = await followJob('Modify Time Axis: Nordic Grid 3h');
  assert.equal(await row.getByTestId('job-type').textContent(), 'Time axis modification');
  await openDatabase(path.join(models, 'nordic_3h.db'), 'Nordic Grid 3h');
  const [copy] = invoke(env, 'list_networks', { request: { db_path: path.join(models, 'nordic_3h.db') } });
  assert.equal(copy.time_resolution, 'PT3H');
  assert.equal(invoke(env, 'get_network_time_periods', { request: { db_path: path.join(models, 'nordic_3h.db'), network_id: copy.id } }).length, 2920);
  await shot('time-axis-opened.png');
});
