// The network dialogs in the desktop window under Xvfb: a network with a
// year of hourly periods is created from the File Operations menu, its path
// from the system's save dialog (scripted), and the network is then copied
// onto a 3-hourly axis by the time-axis job, which the window's job list
// follows to "completed". The window's page cannot be queried from here, so
// each control is first found in the same page in browser mode at the
// window's size, then clicked in the window at that place; what happened is
// read back through the commands and the files, and the window is
// photographed (xwd) at each stage.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, countPixels, invoke, makeHome, openWindow, serve, startXvfb, stop, waitFor } from './support.mjs';

let xvfb;
// The window's files, and those of the page in browser mode that finds the controls.
let homes;

before(async () => {
  xvfb = await startXvfb();
  homes = [makeHome(), makeHome()];
});

after(() => {
  xvfb?.stop();
  for (const home of homes ?? []) home.remove();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('in the window: a network with a year of hourly periods is created, then copied onto a 3-hourly axis by a job that completes', { timeout: 120000 }, async () => {
  const [windowHome, browserHome] = homes;
  const winEnv = { ...process.env, ...windowHome.env };
  const answers = path.join(windowHome.path, 'dialog-answers');
  const gridPath = path.join(windowHome.path, 'window_grid.db');
  // The save dialog of the creation answers the new file's path.
  writeFileSync(answers, `${JSON.stringify(gridPath)}\n`);
  const asked = () => (existsSync(`${answers}.asked`) ? readFileSync(`${answers}.asked`, 'utf8') : '');
  const { app, xdotool, id, shot } = await openWindow(windowHome, xvfb.display, { ...winEnv, VOLTARYNE_DIALOG_ANSWERS: answers });
  let server;
  let url;
  let browser;

  try {
    const [width, height] = /Geometry: (\d+)x(\d+)/.exec(xdotool('getwindowgeometry', id)).slice(1).map(Number);

    // The same page in browser mode, at the window's size, tells where each control is.
    const brEnv = { ...process.env, ...browserHome.env };
    delete brEnv.DISPLAY;
    ({ server, url } = await serve(brEnv));
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
    const page = await browser.newPage({ viewport: { width, height } });
    await page.goto(url);
    await page.getByTestId('main-layout').waitFor();

    // Clicks a control in the page, then at the same place in the window.
    const click = async (locator) => {
      await locator.waitFor();
      const box = await locator.boundingBox();
      assert.ok(box, `${locator} has a place in the page`);
      await locator.click();
      xdotool('mousemove', '--window', id, String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2)));
      xdotool('click', '1');
      // The window has nothing to wait on from here: a moment for it to draw what the click opened.
      await sleep(400);
    };
    const replaceText = async (locator, text) => {
      await click(locator);
      await locator.fill(text);
      xdotool('key', 'ctrl+a');
      xdotool('type', '--delay', '20', text);
    };
    const menuItem = (name) => page.getByRole('menuitem', { name, exact: true });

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
    // The job list, shown by the queued dialog, marks the job with its green "Completed" badge.
    const jobList = (image) => ({ left: 260, right: image.width - 10, top: Math.round(image.height * 0.6), bottom: image.height - 30 });
    const green = (r, g, b) => r < 90 && g > 160 && b < 140 && g - r > 80;
    await waitFor(
      'the completed job in the job list',
      () => {
        const image = shot('window-time-axis-completed.png');
        return countPixels(image, jobList(image), green) > 30;
      },
      30000,
    );
  } finally {
    await browser?.close();
    if (server) await stop(server);
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
