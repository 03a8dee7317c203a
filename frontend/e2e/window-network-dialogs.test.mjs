// The network dialogs in the desktop window under Xvfb: a network with a
// year of hourly periods is created from the File Operations menu, its path
// from the system's save dialog (scripted), and the network is then copied
// onto a 3-hourly axis by the time-axis job and exported to NetCDF, each job
// followed to "completed" in the window's job list. The window's page cannot
// be queried from here, so each control is first found in the same page in
// browser mode at the window's size, then clicked in the window at that
// place; what happened is read back through the commands and the files, and
// the window is photographed (xwd) at each stage.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, countPixels, invoke, makeHome, openWindow, serve, startXvfb, stop, waitFor } from './support.mjs';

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One window and one page for the whole file: each test goes on from what the one before it made.
describe('the network dialogs in the window', () => {
  before(async () => {
    xvfb = await startXvfb();
    [windowHome, browserHome] = [makeHome(), makeHome()];
    winEnv = { ...process.env, ...windowHome.env };
    answers = path.join(windowHome.path, 'dialog-answers');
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
      windowHome?.remove();
      browserHome?.remove();
    }
  });

  const shot = (name) => win.shot(name);
  const xdotool = (...args) => win.xdotool(...args);

  // Clicks a control in the page, then at the same place in the window.
  async function click(locator) {
    await locator.waitFor();
    const box = await locator.boundingBox();
    assert.ok(box, `${locator} has a place in the page`);
    await locator.click();
    xdotool('mousemove', '--window', win.id, String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2)));
    xdotool('click', '1');
    // The window has nothing to wait on from here: a moment for it to draw what the click opened.
    await sleep(400);
  }

  async function replaceText(locator, text) {
    await click(locator);
    await locator.fill(text);
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '20', text);
  }

  const menuItem = (name) => page.getByRole('menuitem', { name, exact: true });

  // The job list, shown by a queued dialog, marks a completed job with a green "Completed" badge.
  const jobList = (image) => ({ left: 260, right: image.width - 10, top: Math.round(image.height * 0.6), bottom: image.height - 30 });
  const green = (r, g, b) => r < 90 && g > 160 && b < 140 && g - r > 80;
  const greenOf = (name) => {
    const image = shot(name);
    return countPixels(image, jobList(image), green);
  };
  // The green of one badge, once the time-axis job has completed.
  let oneBadge;

  test('in the window: a network with a year of hourly periods is created, then copied onto a 3-hourly axis by a job that completes', { timeout: 60000 }, async () => {
    const gridPath = path.join(windowHome.path, 'window_grid.db');
    // The save dialog of the creation answers the new file's path.
    writeFileSync(answers, `${JSON.stringify(gridPath)}\n`);
    const asked = () => (existsSync(`${answers}.asked`) ? readFileSync(`${answers}.asked`, 'utf8') : '');

    // New Network… from the File Operations menu; the name typed; Create Network asks for the file.
    await click(page.getByRole('button', { name: 'File Operations' }));
    await click(menuItem('New Network…'));
    const modal = page.getByTestId('create-network-modal');
    await replaceText(modal.getByLabel('Network Name *'), 'Window Grid');
    assert.equal(await modal.getByTestId('period-preview').textContent(), '8760 periods');
    shot('window-create-network-form.png');
    await click(modal.getByRole('button', { name: 'Create Network' }));
    // The page in browser mode asks for the path itself and makes its own copy, so that its menus match the window's.
    const picker = page.getByTestId('typed-path-dialog');
    await picker.getByLabel('Path').fill(path.join(browserHome.path, 'window_grid.db'));
    await picker.getByRole('button', { name: 'Choose' }).click();
    await page.getByTestId('status-network').filter({ hasText: 'Window Grid' }).waitFor({ timeout: 20000 });

    await waitFor('the save dialog', () => asked().includes('"save"'), 20000);
    await waitFor('the new network file', () => existsSync(gridPath), 20000);
    const [network] = invoke(winEnv, 'list_networks', { request: { db_path: gridPath } });
    assert.equal(network.name, 'Window Grid');
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: gridPath, network_id: network.id } }).length, 8760);
    shot('window-create-network-done.png');

    // Edit Time Axis…: 3-hourly, into a file beside the first.
    await click(page.getByRole('button', { name: 'File Operations' }));
    await click(menuItem('Edit Time Axis…'));
    const dialog = page.getByTestId('time-axis-dialog');
    await replaceText(dialog.getByLabel('Resolution value'), '3');
    assert.equal(await dialog.getByTestId('period-preview').textContent(), '2920 periods');
    const threeHourly = path.join(windowHome.path, 'Window Grid_modified.db');
    assert.equal(await dialog.getByLabel('Output File Location *').inputValue(), path.join(browserHome.path, 'Window Grid_modified.db'));
    shot('window-time-axis-form.png');
    await click(dialog.getByRole('button', { name: 'Create Modified Network' }));
    await waitFor('the copy on the 3-hourly axis', () => existsSync(threeHourly), 30000);
    const copy = await waitFor(
      'the copied network',
      () => {
        try {
          const [n] = invoke(winEnv, 'list_networks', { request: { db_path: threeHourly } });
          return n?.time_resolution === 'PT3H' ? n : null;
        } catch {
          return null;
        }
      },
      30000,
    );
    assert.equal(invoke(winEnv, 'get_network_time_periods', { request: { db_path: threeHourly, network_id: copy.id } }).length, 2920);
    oneBadge = await waitFor(
      'the completed job in the job list',
      () => {
        const n = greenOf('window-time-axis-completed.png');
        return n > 30 && n;
      },
      30000,
    );
  });

  test('in the window: the network is exported to NetCDF through the File Operations menu, its job followed to "completed"', { timeout: 60000 }, async () => {
    assert.ok(oneBadge, 'the time-axis job before it completed');
    // Export → PyPSA NetCDF. The network is picked from the list with the
    // keyboard (a click would open the window's own menu for it); the file
    // goes beside the database.
    await click(page.getByRole('button', { name: 'File Operations' }));
    await click(menuItem('Export'));
    await click(menuItem('PyPSA NetCDF'));
    const exportDialog = page.getByTestId('netcdf-export-dialog');
    const choices = await exportDialog.getByLabel('Select Network').locator('option').allTextContents();
    const steps = choices.findIndex((choice) => choice.startsWith('Window Grid ('));
    assert.ok(steps > 0, `Window Grid is offered for export: ${choices.join(', ')}`);
    await click(exportDialog.getByText('Select Network', { exact: true }));
    for (let i = 0; i < steps; i++) {
      await page.keyboard.press('ArrowDown');
      xdotool('key', 'Down');
    }
    assert.equal(await exportDialog.getByLabel('Output NetCDF File').inputValue(), path.join(browserHome.path, 'Window Grid.nc'));
    // With a network and a file, the window's Export Network button turns from faded to its full blue.
    const exportButton = exportDialog.getByRole('button', { name: 'Export Network' });
    const box = await exportButton.boundingBox();
    const onButton = { left: Math.round(box.x), right: Math.round(box.x + box.width), top: Math.round(box.y), bottom: Math.round(box.y + box.height) };
    const fullBlue = (r, g, b) => r < 90 && b > 180 && b - r > 120;
    await waitFor(
      'the export form complete in the window',
      () => countPixels(shot('window-export-netcdf-form.png'), onButton, fullBlue) > (box.width * box.height) / 3,
      10000,
    );
    await click(exportButton);
    // The export's job completes beside the time-axis job: a second green badge.
    await waitFor('the completed export in the job list', () => greenOf('window-export-netcdf-completed.png') > oneBadge * 1.5, 60000);
    const exported = path.join(windowHome.path, 'Window Grid.nc');
    assert.ok(existsSync(exported), 'the NetCDF file was written');
    assert.match(readFileSync(exported).subarray(0, 4).toString('latin1'), /^(CDF|\x89HDF)/, 'the file is NetCDF');
  });
});
