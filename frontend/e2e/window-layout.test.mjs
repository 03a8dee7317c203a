// The layout in the desktop window under Xvfb: the window opens on a
// database made through the commands (Ctrl+O, the native open dialog
// answered from a script), the network becomes current, switching the
// scenario (Alt+PageDown) changes the status bar, and the dark theme turns
// the map dark. The page is read in the window itself (WebKitWebDriver);
// the colours, which are the question where drawing is concerned, are
// counted in the window's screenshots (xwd) over the regions the window's
// page gives, and the screenshots are saved under e2e/screenshots/.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { countPixels, createModel, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

let xvfb;
let display;
let home;

before(async () => {
  xvfb = await startXvfb();
  display = xvfb.display;
  home = makeHome();
});

after(async () => {
  xvfb?.stop();
  await home?.remove();
});

// A page box as a region of whole pixels.
const regionOf = (box) => ({ left: Math.floor(box.left), right: Math.ceil(box.right), top: Math.floor(box.top), bottom: Math.ceil(box.bottom) });

test('the window opens the layout on a database; the network is current; switching scenario changes the status bar', async () => {
  const env = { ...process.env, ...home.env };
  const model = createModel(env, home.path);
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const win = await openWindow(home, display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  const { app, page, shot } = win;
  try {
    const status = () => page.textOf({ testId: 'status-network' });
    assert.equal(await status(), 'No network open');
    shot('window-start.png');

    await page.press('Control+O');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await page.waitFor('the network in the status bar', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('Northern Grid'));
    assert.equal(await status(), 'northern-grid / Northern Grid');
    const scenario = await page.element({ testId: 'status-scenario' });
    assert.equal(await page.textOf(scenario), 'Main');
    assert.equal(await page.evaluate((el) => el.dataset.master, scenario), 'true');
    // The master scenario is drawn in the primary blue (hsl 210 100% 50%), another one in amber.
    const blue = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;
    const amber = (r, g, b) => r > 180 && g > 90 && g < 190 && b < 80;
    const mark = regionOf(await page.boxOf(scenario));
    const opened = await waitFor('the master scenario drawn in blue', () => {
      const image = shot('window-light.png');
      return countPixels(image, mark, blue) > 10 && image;
    });
    assert.equal(countPixels(opened, mark, amber), 0, 'the master scenario is not drawn in amber');

    await page.press('Alt+PageDown');
    await page.waitFor('the other scenario in the status bar', () => document.querySelector('[data-testid="status-scenario"]')?.dataset.master === 'false');
    assert.equal(await page.textOf({ testId: 'status-scenario' }), 'High demand');
    const other = regionOf(await page.boxOf({ testId: 'status-scenario' }));
    await waitFor('the other scenario drawn in amber', () => countPixels(shot('window-scenario.png'), other, amber) > 10);

    // Dark, with the bottom and right areas shown: the map follows the theme with its dark style.
    await page.press('Control+J');
    await page.press('Control+Alt+B');
    await page.press('Control+Shift+L');
    await page.waitFor('the dark theme', () => document.documentElement.classList.contains('dark'));
    const map = await page.boxOf({ testId: 'map-container' });
    const centre = regionOf({ left: map.left + 20, right: map.right - 20, top: map.top + 40, bottom: map.top + 300 });
    const area = (centre.right - centre.left) * (centre.bottom - centre.top);
    let darkPixels = 0;
    await waitFor('the dark map', () => {
      darkPixels = countPixels(shot('window-dark.png'), centre, (r, g, b) => r < 40 && g < 50 && b < 70);
      return darkPixels > area * 0.8;
    }).catch(() => assert.fail(`the map is dark (${darkPixels} of ${area} pixels)`));
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
