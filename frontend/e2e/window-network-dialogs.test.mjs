// The network dialogs in the desktop window under Xvfb: a network with a
// year of hourly periods is created from the File Operations menu, its path
// from the system's save dialog (scripted); its settings are changed; it is
// copied onto a 3-hourly axis and exported to NetCDF, CSV and Excel; a PyPSA
// CSV folder and the NetCDF file are imported as new networks, which then
// open as the tree's current network. Each job is followed to "Completed" in
// the window's job list. The window's page cannot be queried from here, so
// each control is first found in the same page in browser mode at the
// window's size, then clicked in the window at that place, and the window is
// awaited through its picture (what the click opened drawn there, the typed
// text taken in); what happened is read back through the commands and the
// files, and the window is photographed (xwd) at each stage.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import {
  afterWindowChange,
  answerPathDialog,
  CHROMIUM_FLAGS,
  countPixels,
  invoke,
  makeHome,
  openWindow,
  photograph,
  regionOfBox,
  regionPixels,
  serve,
  startXvfb,
  stop,
  waitFor,
  writeResultsCsvFolder,
} from './support.mjs';

let xvfb;
// The window's files, and those of the page in browser mode that finds the controls.
let windowHome;
let browserHome;
let winEnv;
let answers;
let win; // the window: its process, xdotool, its id and its photographer
let server;
let browser;
let page;

// One window and one page for the whole file: each test goes on from what the one before it made.
describe('the network dialogs in the window', () => {
  before(async () => {
    xvfb = await startXvfb();
    [windowHome, browserHome] = [makeHome(), makeHome()];
    winEnv = { ...process.env, ...windowHome.env };
    answers = path.join(windowHome.path, 'dialog-answers');
    // A steady text cursor, so that a field's picture holds still once typed into.
    const gtk = path.join(windowHome.env.XDG_CONFIG_HOME, 'gtk-3.0');
    mkdirSync(gtk, { recursive: true });
    writeFileSync(path.join(gtk, 'settings.ini'), '[Settings]\ngtk-cursor-blink = false\n');
    win = await openWindow(windowHome, xvfb.display, { ...winEnv, VOLTARYNE_DIALOG_ANSWERS: answers });
    const [width, height] = /Geometry: (\d+)x(\d+)/.exec(win.xdotool('getwindowgeometry', win.id)).slice(1).map(Number);

    // The same page in browser mode, at the window's size, tells where each control is.
    const brEnv = { ...process.env, ...browserHome.env };
    delete brEnv.DISPLAY;
    let url;
    ({ server, url } = await serve(brEnv));
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
    page = await browser.newPage({ viewport: { width, height } });
    await page.goto(url);
    await page.getByTestId('main-layout').waitFor();
  });

  after(async () => {
    await browser?.close();
    if (server) await stop(server);
    try {
      if (win) {
        const { code } = await stop(win.app);
        assert.equal(code, 0, win.app.output.stderr);
      }
    } finally {
      xvfb?.stop();
      await windowHome?.remove();
      await browserHome?.remove();
    }
  });

  const shot = (name) => win.shot(name);
  const xdotool = (...args) => win.xdotool(...args);
  const picture = () => photograph(xvfb.display, win.id);
  const windowChange = (region, what, act, more = {}) => afterWindowChange({ display: xvfb.display, id: win.id, region, what, ...more }, act);

  function clickAt(box) {
    xdotool('mousemove', '--window', win.id, String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2)));
    xdotool('click', '1');
  }

  // Clicks a control in the page, then at the same place in the window. With
  // `opens`, what the click shows in the page (once `ready` has resolved
  // there, when given), the window is awaited until it has drawn something
  // new at that place.
  async function click(locator, { opens, ready } = {}) {
    await locator.waitFor();
    const box = await locator.boundingBox();
    assert.ok(box, `${locator} has a place in the page`);
    await locator.click();
    if (!opens) return clickAt(box);
    await opens.waitFor();
    await ready?.();
    // A click the window has not answered after a while is made again: on a
    // loaded machine the first one can come before the window listens.
    await windowChange(regionOfBox(await opens.boundingBox()), `${opens} in the window`, () => clickAt(box), { retryMs: 8000, timeoutMs: 40000 });
  }

  // Replaces a field's text in the page and in the window, and waits until the window shows what was typed.
  async function replaceText(locator, text) {
    await locator.waitFor();
    const box = await locator.boundingBox();
    await locator.fill(text);
    await windowChange(regionOfBox(box), `"${text}" typed in the window`, () => {
      clickAt(box);
      xdotool('key', 'ctrl+a');
      xdotool('type', '--delay', '20', text);
    });
  }

  const fileOperations = () => page.getByRole('button', { name: 'File Operations' });
  // An entry by its name, or by a pattern where the name ends in its shortcut.
  const menuItem = (name) => page.getByRole('menuitem', { name, exact: true });
  // File Operations, then each entry in turn; the last one is chosen and
  // `opens` what it shows, as for click.
  async function menu(items, last = {}) {
    await click(fileOperations(), { opens: menuItem(items[0]) });
    for (const [i, item] of items.entries()) await click(menuItem(item), i < items.length - 1 ? { opens: menuItem(items[i + 1]) } : last);
  }

  // Answers the page's own path dialog (browser mode has no system dialogs).
  async function typePath(value) {
    const picker = page.getByTestId('typed-path-dialog');
    await picker.getByLabel('Path').fill(value);
    await picker.getByRole('button', { name: 'Choose' }).click();
    await picker.waitFor({ state: 'detached' });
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

  // The job list: the top row's job name and status badge, whose green says "Completed".
  const green = (r, g, b) => r < 90 && g > 160 && b < 140 && g - r > 80;
  async function topRowInPage() {
    const cells = page.locator('tr[data-job-id]').first().locator('td');
    return { name: regionOfBox(await cells.nth(1).boundingBox()), badge: regionOfBox(await cells.nth(3).boundingBox()) };
  }
  // The top row as the window shows it before a job is queued (no dialog
  // open), so that the next job's row can be told from it.
  async function jobListTop() {
    const top = await topRowInPage();
    return { ...top, before: regionPixels(picture(), top.name) };
  }
  // Follows the job to "completed" in the page, then in the window: its row
  // at the top of the list with a green badge and, when the list held a job
  // before (`top`), another name there than it showed.
  async function completedInWindow(name, top, screenshot) {
    const row = page.locator('tr[data-job-id]', { hasText: name }).first();
    await row.waitFor({ timeout: 30000 });
    await page.waitForFunction((el) => el?.getAttribute('data-status') === 'completed', await row.elementHandle(), { timeout: 60000 });
    assert.equal(await page.locator('tr[data-job-id]').first().getAttribute('data-job-id'), await row.getAttribute('data-job-id'));
    const badge = (await topRowInPage()).badge;
    // The pointer away from the list, whose rows light up under it.
    xdotool('mousemove', '--window', win.id, '700', '150');
    await waitFor(
      `"${name}" completed at the top of the window's job list`,
      () => {
        const image = picture();
        return (!top || !regionPixels(image, top.name).equals(top.before)) && countPixels(image, badge, green) > 30;
      },
      60000,
    );
    shot(screenshot);
  }

  // The current network's mark in the tree: its blue bar and name (about 300
  // pixels of this blue; another network's row has its icon's 50 or so).
  const blue = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;
  // Opens a database file in the page and in the window ("Open Database…",
  // its path asked by the page's path dialog and the window's scripted dialog) and
  // waits until the window's tree marks the file's network as the current
  // one, at the row where the page's tree shows it by name.
  async function openInTree(windowPath, pagePath, name, screenshot) {
    answerNext(windowPath);
    await menu([/^Open Database…/]);
    await answerPathDialog(page, pagePath);
    const [network] = invoke(winEnv, 'list_networks', { request: { db_path: windowPath } });
    assert.equal(network.name, name);
    // In the page the network is listed first and made current a moment later.
    const row = page.locator(`[role="treeitem"][data-node-key=${JSON.stringify(`${pagePath}:${network.id}`)}][title="Current network (visible on map)"]`);
    await row.filter({ hasText: name }).waitFor({ timeout: 20000 });
    // The mark moves there from the network that was current before: no other network's row keeps it.
    const place = regionOfBox(await row.boundingBox());
    const others = await page.locator('[role="treeitem"][title="Double-click to set as current network"]').all();
    assert.ok(others.length > 0, 'the networks opened before stay in the tree');
    const otherPlaces = await Promise.all(others.map(async (other) => regionOfBox(await other.boundingBox())));
    await waitFor(
      `${name} as the one current network in the window's tree`,
      () => {
        const image = picture();
        return countPixels(image, place, blue) > 200 && otherPlaces.every((other) => countPixels(image, other, blue) < 100);
      },
      20000,
    );
    shot(screenshot);
  }

  const gridPath = () => path.join(windowHome.path, 'window_grid.db');
  const gridNetwork = () => invoke(winEnv, 'list_networks', { request: { db_path: gridPath() } })[0];

  test('in the window: a network with a year of hourly periods is created, then copied onto a 3-hourly axis by a job that completes', { timeout: 300000 }, async () => {
    // The save dialog of the creation answers the new file's path.
    answerNext(gridPath());

    // New Network… from the File Operations menu; the name typed; Create Network asks for the file.
    const modal = page.getByTestId('create-network-modal');
    await menu(['New Network…'], { opens: modal });
    await replaceText(modal.getByLabel('Network Name *'), 'Window Grid');
    assert.equal(await modal.getByTestId('period-preview').textContent(), '8760 periods');
    shot('window-create-network-form.png');
    await click(modal.getByRole('button', { name: 'Create Network' }));
    // The page in browser mode asks for the path itself and makes its own copy, so that its menus match the window's.
    await typePath(path.join(browserHome.path, 'window_grid.db'));
    await page.getByTestId('status-network').filter({ hasText: 'Window Grid' }).waitFor({ timeout: 20000 });

    await waitFor('the save dialog', () => asked().includes('"save"'), 20000);
    await waitFor('the new network file', () => networksOf(gridPath()).length > 0, 20000);
    const network = gridNetwork();
    assert.equal(network.name, 'Window Grid');
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: gridPath(), network_id: network.id } }).length, 8760);
    shot('window-create-network-done.png');

    // Edit Time Axis…: 3-hourly, into a file beside the first.
    const dialog = page.getByTestId('time-axis-dialog');
    await menu(['Edit Time Axis…'], { opens: dialog });
    await replaceText(dialog.getByLabel('Resolution value'), '3');
    assert.equal(await dialog.getByTestId('period-preview').textContent(), '2920 periods');
    const threeHourly = path.join(windowHome.path, 'Window Grid_modified.db');
    assert.equal(await dialog.getByLabel('Output File Location *').inputValue(), path.join(browserHome.path, 'Window Grid_modified.db'));
    shot('window-time-axis-form.png');
    await click(dialog.getByRole('button', { name: 'Create Modified Network' }));
    const copy = await waitFor('the copied network on the 3-hourly axis', () => networksOf(threeHourly).find((n) => n.time_resolution === 'PT3H'), 30000);
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: threeHourly, network_id: copy.id } }).length, 2920);
    // The first job of the list: nothing above it to tell it from.
    await completedInWindow('Modify Time Axis: Window Grid_modified', null, 'window-time-axis-completed.png');
  });

  test("in the window: the network's settings are changed, as the commands read them back", { timeout: 300000 }, async () => {
    const network = gridNetwork();
    const main = invoke(winEnv, 'get_master_scenario', { dbPath: gridPath(), networkId: network.id });
    const config = () => invoke(winEnv, 'get_network_config', { request: { db_path: gridPath(), network_id: network.id, scenario_id: main.id } });
    const before = config();

    // The fields take their places once the stored settings are read (the page's field holds them then).
    const panel = page.getByTestId('network-config-panel');
    await menu(['Network Settings…'], {
      opens: panel.getByLabel('Discount Rate (annual)'),
      ready: () => page.waitForFunction(() => document.querySelector('#discount-rate')?.value !== ''),
    });
    await click(panel.getByLabel('Enable Unmet Load Generators'), { opens: panel.getByLabel('Enable Unmet Load Generators') });
    await replaceText(panel.getByLabel('Discount Rate (annual)'), '0.05');
    await replaceText(panel.getByLabel('Default Solver'), 'glpk');
    // The notes lie below the panel's fold: reached with the keyboard (past
    // the currency), which scrolls them into sight in both.
    const notes = panel.getByLabel('Notes & Documentation');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Typed in the window.');
    assert.equal(await notes.inputValue(), 'Typed in the window.');
    await windowChange(regionOfBox(await notes.boundingBox()), 'the notes typed in the window', () => {
      xdotool('key', 'Tab', 'Tab');
      xdotool('type', '--delay', '20', 'Typed in the window.');
    });
    shot('window-settings-form.png');
    await click(panel.getByRole('button', { name: 'Save Settings' }));
    await panel.getByText('Configuration saved successfully').waitFor();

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
    await panel.waitFor({ state: 'detached', timeout: 10000 });
  });

  // Picks the network in an export dialog's list with the keyboard (a click
  // would open the window's own menu for it), and waits until the window has
  // filled in the output it names after the network.
  async function chooseGrid(exportDialog, outputLabel) {
    const choices = await exportDialog.getByLabel('Select Network').locator('option').allTextContents();
    const steps = choices.findIndex((choice) => choice.startsWith('Window Grid ('));
    assert.ok(steps > 0, `Window Grid is offered for export: ${choices.join(', ')}`);
    await click(exportDialog.getByText('Select Network', { exact: true }));
    const output = exportDialog.getByLabel(outputLabel);
    const box = await output.boundingBox();
    await windowChange(regionOfBox(box), 'the output named after the network', async () => {
      for (let i = 0; i < steps; i++) {
        await page.keyboard.press('ArrowDown');
        xdotool('key', 'Down');
      }
    });
    return output.inputValue();
  }

  test('in the window: the network is exported to NetCDF through the File Operations menu, its job followed to "completed"', { timeout: 300000 }, async () => {
    const top = await jobListTop();
    const exportDialog = page.getByTestId('netcdf-export-dialog');
    await menu(['Export', 'PyPSA NetCDF'], { opens: exportDialog });
    assert.equal(await chooseGrid(exportDialog, 'Output NetCDF File'), path.join(browserHome.path, 'Window Grid.nc'));
    // With a network and a file, the window's Export Network button turns from faded to its full blue.
    const exportButton = exportDialog.getByRole('button', { name: 'Export Network' });
    const onButton = regionOfBox(await exportButton.boundingBox());
    const fullBlue = (r, g, b) => r < 90 && b > 180 && b - r > 120;
    await waitFor(
      'the export form complete in the window',
      () => countPixels(picture(), onButton, fullBlue) > ((onButton.right - onButton.left) * (onButton.bottom - onButton.top)) / 3,
      10000,
    );
    shot('window-export-netcdf-form.png');
    await click(exportButton);
    await completedInWindow('Export NetCDF: Window Grid', top, 'window-export-netcdf-completed.png');
    const exported = path.join(windowHome.path, 'Window Grid.nc');
    assert.ok(existsSync(exported), 'the NetCDF file was written');
    assert.match(readFileSync(exported).subarray(0, 4).toString('latin1'), /^(CDF|\x89HDF)/, 'the file is NetCDF');
  });

  test('in the window: the network is exported to a CSV folder and an Excel workbook, each job followed to "completed"', { timeout: 300000 }, async () => {
    let top = await jobListTop();
    const csvDialog = page.getByTestId('csv-export-dialog');
    await menu(['Export', 'CSV Folder'], { opens: csvDialog });
    assert.equal(await chooseGrid(csvDialog, 'Output Directory'), path.join(browserHome.path, 'Window Grid_csv'));
    shot('window-export-csv-form.png');
    await click(csvDialog.getByRole('button', { name: 'Export Network' }));
    await completedInWindow('Export CSV: Window Grid', top, 'window-export-csv-completed.png');
    const folder = path.join(windowHome.path, 'Window Grid_csv');
    assert.ok(readdirSync(folder).includes('network.csv') || readdirSync(folder).includes('snapshots.csv'), `a PyPSA CSV folder: ${readdirSync(folder)}`);
    await csvDialog.waitFor({ state: 'detached' });

    top = await jobListTop();
    const workbook = path.join(windowHome.path, 'window grid.xlsx');
    answerNext(workbook);
    const excelDialog = page.getByTestId('excel-export-dialog');
    await menu(['Export', 'Excel Workbook'], { opens: excelDialog });
    // Browse: the window's save dialog answers at once, the page's own path dialog is answered here.
    await click(excelDialog.getByRole('button', { name: 'Browse' }), {
      opens: excelDialog.getByLabel('Output File'),
      ready: () => typePath(path.join(browserHome.path, 'window grid.xlsx')),
    });
    assert.match(asked(), /_export_\d{4}-\d{2}-\d{2}\.xlsx/, 'the save dialog offered the dated workbook name');
    shot('window-export-excel-form.png');
    await click(excelDialog.getByRole('button', { name: 'Export', exact: true }));
    await completedInWindow('Export Excel', top, 'window-export-excel-completed.png');
    await waitFor('the workbook', () => existsSync(workbook), 20000);
    assert.equal(readFileSync(workbook).subarray(0, 2).toString('latin1'), 'PK', 'the workbook is an xlsx (zip) file');
  });

  test('in the window: a PyPSA CSV folder is imported as a new network, which opens as the current network in the tree', { timeout: 300000 }, async () => {
    const [windowCsv, pageCsv] = [windowHome, browserHome].map((home) => path.join(home.path, 'incoming', 'baltic'));
    writeResultsCsvFolder(windowCsv);
    writeResultsCsvFolder(pageCsv);
    const top = await jobListTop();
    answerNext(windowCsv);
    const dialog = page.getByTestId('csv-import-dialog');
    await menu(['Import', 'CSV Folder'], { opens: dialog });
    const target = dialog.getByLabel('Output Database File');
    await click(dialog.getByRole('button', { name: 'Browse' }), { opens: target, ready: () => typePath(pageCsv) });
    // The name comes from the folder, the new file goes into the file browser's folder.
    assert.equal(await dialog.getByLabel('Network Name').inputValue(), 'baltic');
    assert.equal(await target.inputValue(), path.join(browserHome.path, 'baltic.db'));
    shot('window-import-csv-form.png');
    await click(dialog.getByRole('button', { name: 'Import Network' }));
    await completedInWindow('Import PyPSA CSV: baltic', top, 'window-import-csv-completed.png');
    const imported = path.join(windowHome.path, 'baltic.db');
    assert.equal(networksOf(imported)[0]?.name, 'baltic', unreadable);
    await dialog.waitFor({ state: 'detached' });
    await openInTree(imported, path.join(browserHome.path, 'baltic.db'), 'baltic', 'window-import-csv-tree.png');
  });

  test('in the window: the NetCDF file is imported as a new network, which opens as the current network in the tree', { timeout: 300000 }, async () => {
    const top = await jobListTop();
    answerNext(path.join(windowHome.path, 'Window Grid.nc'));
    const dialog = page.getByTestId('netcdf-import-dialog');
    await menu(['Import', 'PyPSA NetCDF'], { opens: dialog });
    const target = dialog.getByLabel('Output Database File');
    await click(dialog.getByRole('button', { name: 'Browse' }), { opens: target, ready: () => typePath(path.join(browserHome.path, 'Window Grid.nc')) });
    assert.equal(await target.inputValue(), path.join(browserHome.path, 'Window Grid.db'));
    await replaceText(dialog.getByLabel('Network Name'), 'Grid from NetCDF');
    shot('window-import-netcdf-form.png');
    await click(dialog.getByRole('button', { name: 'Import Network' }));
    await completedInWindow('Import NetCDF: Grid from NetCDF', top, 'window-import-netcdf-completed.png');
    const imported = path.join(windowHome.path, 'Window Grid.db');
    const [network] = networksOf(imported);
    assert.equal(network?.name, 'Grid from NetCDF', unreadable);
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: imported, network_id: network.id } }).length, 8760);
    await dialog.waitFor({ state: 'detached' });
    await openInTree(imported, path.join(browserHome.path, 'Window Grid.db'), 'Grid from NetCDF', 'window-import-netcdf-tree.png');
  });
});
