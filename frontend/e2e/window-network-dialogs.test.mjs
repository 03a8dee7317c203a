// The network dialogs in the desktop window under Xvfb: a network with a
// year of hourly periods is created from the File Operations menu, its path
// from the system's save dialog (scripted); its settings are changed; it is
// copied onto a 3-hourly axis and exported to NetCDF, CSV and Excel; a PyPSA
// CSV folder and the NetCDF file are imported as new networks, which then
// open as the tree's current network. Each job is followed to "completed" in
// the window's job list. The controls are found, clicked and typed into in
// the window's own page (WebKitWebDriver); what happened is read there and
// back through the commands and the files, and the window is photographed
// (xwd) at each stage.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, makeHome, openWindow, startXvfb, stop, waitFor, writeResultsCsvFolder } from './support.mjs';

let xvfb;
let windowHome;
let winEnv;
let answers;
let win; // the window: its process, its page and its photographer
let page;

// One window for the whole file: each test goes on from what the one before it made.
describe('the network dialogs in the window', () => {
  before(async () => {
    xvfb = await startXvfb();
    windowHome = makeHome();
    winEnv = { ...process.env, ...windowHome.env };
    answers = path.join(windowHome.path, 'dialog-answers');
    win = await openWindow(windowHome, xvfb.display, { ...winEnv, VOLTARYNE_DIALOG_ANSWERS: answers });
    page = win.page;
  });

  after(async () => {
    try {
      if (win) {
        const { code } = await stop(win.app);
        assert.equal(code, 0, win.app.output.stderr);
      }
    } finally {
      xvfb?.stop();
      await windowHome?.remove();
    }
  });

  const shot = (name) => win.shot(name);
  const byTestId = (testId) => ({ testId });
  const field = (within, label) => ({ label, exact: true, within });
  const button = (within, name, exact = false) => ({ role: 'button', name, exact, within });
  const valueOf = async (query) => page.evaluate((el) => el.value, await page.element(query));

  // File Operations, then each entry in turn (a submenu's entry opens it).
  // A dialog that closes itself once its job is queued may still be there:
  // the menu waits until no dialog is shown.
  async function menu(items) {
    await page.gone({ role: 'dialog' }, 30000);
    await page.clickOn({ role: 'button', name: 'File Operations' });
    for (const item of items) await page.clickOn({ role: 'menuitem', name: item, exact: typeof item === 'string' });
  }

  // The window's next file dialog answers this path.
  const answerNext = (value) => writeFileSync(answers, `${JSON.stringify(value)}\n`);
  const asked = () => (existsSync(`${answers}.asked`) ? readFileSync(`${answers}.asked`, 'utf8') : '');

  // The networks of a file; none while it cannot be read (the last reason kept for the report).
  let unreadable = '';
  const networksOf = (dbPath) => {
    try {
      return invoke(winEnv, 'list_networks', { request: { db_path: dbPath } });
    } catch (error) {
      unreadable = error.message;
      return [];
    }
  };

  // Follows the job to "completed" in the window's job list, where it is the top row.
  async function completedInWindow(name, screenshot) {
    const row = { css: 'tr[data-job-id]', text: name, nth: 0 };
    const el = await page.element(row, { timeoutMs: 30000 });
    await page.waitFor(`"${name}" completed`, (r) => r.getAttribute('data-status') === 'completed', [el], 60000);
    assert.equal(
      await page.evaluate(() => document.querySelector('tr[data-job-id]').dataset.jobId),
      await page.evaluate((r) => r.dataset.jobId, el),
      `"${name}" is the top row of the job list`,
    );
    shot(screenshot);
  }

  // Opens a database file ("Open Database…", its path from the scripted
  // dialog) and waits until the tree marks its network as the one current network.
  async function openInTree(dbPath, name, screenshot) {
    answerNext(dbPath);
    await menu([/^Open Database…/]);
    const [network] = invoke(winEnv, 'list_networks', { request: { db_path: dbPath } });
    assert.equal(network.name, name);
    const current = '[role="treeitem"][title="Current network (visible on map)"]';
    const key = `${dbPath}:${network.id}`;
    await page.waitFor(
      `${name} as the current network in the tree`,
      (sel, k) => {
        const rows = [...document.querySelectorAll(sel)];
        return rows.length === 1 && rows[0].dataset.nodeKey === k;
      },
      [current, key],
    );
    const others = await page.all({ css: '[role="treeitem"][title="Double-click to set as current network"]' });
    assert.ok(others.length > 0, 'the networks opened before stay in the tree');
    shot(screenshot);
  }

  const gridPath = () => path.join(windowHome.path, 'window_grid.db');
  const gridNetwork = () => invoke(winEnv, 'list_networks', { request: { db_path: gridPath() } })[0];

  test('in the window: a network with a year of hourly periods is created, then copied onto a 3-hourly axis by a job that completes', { timeout: 300000 }, async () => {
    // The save dialog of the creation answers the new file's path.
    answerNext(gridPath());

    // New Network… from the File Operations menu; the name typed; Create Network asks for the file.
    const modal = byTestId('create-network-modal');
    await menu(['New Network…']);
    await page.fill(field(modal, 'Network Name *'), 'Window Grid');
    assert.equal(await page.textOf({ testId: 'period-preview', within: modal }), '8760 periods');
    shot('window-create-network-form.png');
    await page.clickOn(button(modal, 'Create Network'));
    await waitFor('the save dialog', () => asked().includes('"save"'), 20000);
    await page.waitFor('the new network current', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('Window Grid'));
    await waitFor('the new network file', () => networksOf(gridPath()).length > 0, 20000);
    const network = gridNetwork();
    assert.equal(network.name, 'Window Grid');
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: gridPath(), network_id: network.id } }).length, 8760);
    shot('window-create-network-done.png');

    // Edit Time Axis…: 3-hourly, into a file beside the first.
    const dialog = byTestId('time-axis-dialog');
    await menu(['Edit Time Axis…']);
    await page.fill(field(dialog, 'Resolution value'), '3');
    assert.equal(await page.textOf({ testId: 'period-preview', within: dialog }), '2920 periods');
    const threeHourly = path.join(windowHome.path, 'Window Grid_modified.db');
    assert.equal(await valueOf(field(dialog, 'Output File Location *')), threeHourly);
    shot('window-time-axis-form.png');
    await page.clickOn(button(dialog, 'Create Modified Network'));
    const copy = await waitFor('the copied network on the 3-hourly axis', () => networksOf(threeHourly).find((n) => n.time_resolution === 'PT3H'), 30000);
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: threeHourly, network_id: copy.id } }).length, 2920);
    await completedInWindow('Modify Time Axis: Window Grid_modified', 'window-time-axis-completed.png');
  });

  test("in the window: the network's settings are changed, as the commands read them back", { timeout: 300000 }, async () => {
    const network = gridNetwork();
    const main = invoke(winEnv, 'get_master_scenario', { dbPath: gridPath(), networkId: network.id });
    const config = () => invoke(winEnv, 'get_network_config', { request: { db_path: gridPath(), network_id: network.id, scenario_id: main.id } });
    const before = config();

    // The fields hold the stored settings once they are read.
    const panel = byTestId('network-config-panel');
    await menu(['Network Settings…']);
    await page.waitFor('the stored settings', () => document.querySelector('#discount-rate')?.value !== '' && document.querySelector('#discount-rate') !== null);
    await page.clickOn(field(panel, 'Enable Unmet Load Generators'));
    await page.fill(field(panel, 'Discount Rate (annual)'), '0.05');
    await page.fill(field(panel, 'Default Solver'), 'glpk');
    await page.fill(field(panel, 'Notes & Documentation'), 'Typed in the window.');
    shot('window-settings-form.png');
    await page.clickOn(button(panel, 'Save Settings'));
    await page.element({ text: 'Configuration saved successfully', within: panel });

    // Saving writes each changed setting and the notes, which are then read back.
    const savedNotes = () => invoke(winEnv, 'get_network_notes', { dbPath: gridPath(), networkId: network.id }).find((n) => n.title === 'Network Notes')?.content;
    const after = await waitFor(
      'the saved settings',
      () => {
        const now = config();
        return now.solver_name === 'glpk' && savedNotes() === 'Typed in the window.' && now;
      },
      20000,
    );
    shot('window-settings-saved.png');
    assert.equal(after.discount_rate, 0.05);
    assert.equal(after.unmet_load_active, !before.unmet_load_active);
    // The panel closes itself once saved.
    await page.gone(panel);
  });

  // Picks the network in an export dialog's list, and answers the output the
  // dialog then names after the network.
  async function chooseGrid(exportDialog, outputLabel) {
    const list = field(exportDialog, 'Select Network');
    const choices = await page.evaluate((el) => [...el.options].map((o) => o.textContent), await page.element(list));
    assert.ok(choices.some((choice) => choice.startsWith('Window Grid (')), `Window Grid is offered for export: ${choices.join(', ')}`);
    await page.selectOption(list, 'Window Grid (');
    const output = field(exportDialog, outputLabel);
    return page.waitFor('the output named after the network', (el) => el.value, [await page.element(output)]);
  }

  test('in the window: the network is exported to NetCDF through the File Operations menu, its job followed to "completed"', { timeout: 300000 }, async () => {
    const exportDialog = byTestId('netcdf-export-dialog');
    await menu([/^Export/, 'PyPSA NetCDF']);
    const exported = path.join(windowHome.path, 'Window Grid.nc');
    assert.equal(await chooseGrid(exportDialog, 'Output NetCDF File'), exported);
    // With a network and a file, Export Network is enabled.
    await page.element(button(exportDialog, 'Export Network'), { enabled: true });
    shot('window-export-netcdf-form.png');
    await page.clickOn(button(exportDialog, 'Export Network'));
    await completedInWindow('Export NetCDF: Window Grid', 'window-export-netcdf-completed.png');
    assert.ok(existsSync(exported), 'the NetCDF file was written');
    assert.match(readFileSync(exported).subarray(0, 4).toString('latin1'), /^(CDF|\x89HDF)/, 'the file is NetCDF');
  });

  test('in the window: the network is exported to a CSV folder and an Excel workbook, each job followed to "completed"', { timeout: 300000 }, async () => {
    const csvDialog = byTestId('csv-export-dialog');
    await menu([/^Export/, 'CSV Folder']);
    const folder = path.join(windowHome.path, 'Window Grid_csv');
    assert.equal(await chooseGrid(csvDialog, 'Output Directory'), folder);
    shot('window-export-csv-form.png');
    await page.clickOn(button(csvDialog, 'Export Network'));
    await completedInWindow('Export CSV: Window Grid', 'window-export-csv-completed.png');
    assert.ok(readdirSync(folder).includes('network.csv') || readdirSync(folder).includes('snapshots.csv'), `a PyPSA CSV folder: ${readdirSync(folder)}`);
    await page.gone(csvDialog);

    const workbook = path.join(windowHome.path, 'window grid.xlsx');
    answerNext(workbook);
    const excelDialog = byTestId('excel-export-dialog');
    await menu([/^Export/, 'Excel Workbook']);
    // Browse: the window's save dialog answers it.
    await page.clickOn(button(excelDialog, 'Browse'));
    await page.waitFor('the workbook chosen', (el, f) => el.value === f, [await page.element(field(excelDialog, 'Output File')), workbook]);
    assert.match(asked(), /_export_\d{4}-\d{2}-\d{2}\.xlsx/, 'the save dialog offered the dated workbook name');
    shot('window-export-excel-form.png');
    await page.clickOn(button(excelDialog, 'Export', true));
    await completedInWindow('Export Excel', 'window-export-excel-completed.png');
    await waitFor('the workbook', () => existsSync(workbook), 20000);
    assert.equal(readFileSync(workbook).subarray(0, 2).toString('latin1'), 'PK', 'the workbook is an xlsx (zip) file');
    // The dialog closes itself a moment after the export.
    await page.gone(excelDialog);
  });

  test('in the window: a PyPSA CSV folder is imported as a new network, which opens as the current network in the tree', { timeout: 300000 }, async () => {
    const csvFolder = path.join(windowHome.path, 'incoming', 'baltic');
    writeResultsCsvFolder(csvFolder);
    answerNext(csvFolder);
    const dialog = byTestId('csv-import-dialog');
    await menu([/^Import/, 'CSV Folder']);
    await page.clickOn(button(dialog, 'Browse'));
    // The name comes from the folder, the new file goes into the file browser's folder.
    const imported = path.join(windowHome.path, 'baltic.db');
    await page.waitFor('the output named after the folder', (el, f) => el.value === f, [await page.element(field(dialog, 'Output Database File')), imported]);
    assert.equal(await valueOf(field(dialog, 'Network Name')), 'baltic');
    shot('window-import-csv-form.png');
    await page.clickOn(button(dialog, 'Import Network'));
    await completedInWindow('Import PyPSA CSV: baltic', 'window-import-csv-completed.png');
    assert.equal(networksOf(imported)[0]?.name, 'baltic', unreadable);
    await page.gone(dialog);
    await openInTree(imported, 'baltic', 'window-import-csv-tree.png');
  });

  test('in the window: the NetCDF file is imported as a new network, which opens as the current network in the tree', { timeout: 300000 }, async () => {
    answerNext(path.join(windowHome.path, 'Window Grid.nc'));
    const dialog = byTestId('netcdf-import-dialog');
    await menu([/^Import/, 'PyPSA NetCDF']);
    await page.clickOn(button(dialog, 'Browse'));
    const imported = path.join(windowHome.path, 'Window Grid.db');
    await page.waitFor('the output named after the file', (el, f) => el.value === f, [await page.element(field(dialog, 'Output Database File')), imported]);
    await page.fill(field(dialog, 'Network Name'), 'Grid from NetCDF');
    shot('window-import-netcdf-form.png');
    await page.clickOn(button(dialog, 'Import Network'));
    await completedInWindow('Import NetCDF: Grid from NetCDF', 'window-import-netcdf-completed.png');
    const [network] = networksOf(imported);
    assert.equal(network?.name, 'Grid from NetCDF', unreadable);
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: imported, network_id: network.id } }).length, 8760);
    await page.gone(dialog);
    await openInTree(imported, 'Grid from NetCDF', 'window-import-netcdf-tree.png');
  });
});
