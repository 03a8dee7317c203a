// The layout in the desktop window under Xvfb: the window opens on a
// database made through the commands (Ctrl+O, the native open dialog
// answered from a script), the network becomes current, and switching the
// scenario (Alt+PageDown) changes the status bar. The window's page cannot
// be queried from here, so the test reads what a person sees: screenshots of
// the window (xwd), checked by the colours of the status bar's network and
// scenario marks, and saved under e2e/screenshots/.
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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('the window opens the layout on a database; the network is current; switching scenario changes the status bar', async () => {
  const env = { ...process.env, ...home.env };
  const model = createModel(env, home.path);
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const { app, xdotool, id, shot } = await openWindow(home, display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    // The status bar is the window's last 24 px; its centre holds the marks.
    const statusBar = (image) => ({ left: 200, right: image.width - 200, top: image.height - 22, bottom: image.height - 2 });
    // The primary blue of the light theme (hsl 210 100% 50%) marks the open network and the master scenario;
    // amber marks a scenario other than the master.
    const blue = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;
    const amber = (r, g, b) => r > 180 && g > 90 && g < 190 && b < 80;

    await sleep(1500); // the first paint settles
    const empty = shot('window-start.png');
    assert.equal(countPixels(empty, statusBar(empty), blue), 0, 'no network is open at start');

    // Focus the page (a click on the map area), then Ctrl+O.
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    xdotool('key', 'ctrl+o');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    let opened;
    await waitFor('the network in the status bar', () => {
      opened = shot('window-light.png');
      return countPixels(opened, statusBar(opened), blue) > 20;
    }, 20000);
    assert.equal(countPixels(opened, statusBar(opened), amber), 0, 'the master scenario is current');

    xdotool('key', 'alt+Next');
    let switched;
    await waitFor('the other scenario in the status bar', () => {
      switched = shot('window-scenario.png');
      return countPixels(switched, statusBar(switched), amber) > 20;
    }, 20000);

    // Dark, with the bottom and right areas shown.
    xdotool('key', 'ctrl+j');
    xdotool('key', 'ctrl+alt+b');
    xdotool('key', 'ctrl+shift+l');
    // The centre holds the map, which follows the theme with its dark style.
    const centre = { left: 300, right: 900, top: 100, bottom: 400 };
    let darkPixels = 0;
    await waitFor(
      'the dark theme',
      () => {
        darkPixels = countPixels(shot('window-dark.png'), centre, (r, g, b) => r < 40 && g < 50 && b < 70);
        return darkPixels > (centre.right - centre.left) * (centre.bottom - centre.top) * 0.8;
      },
      20000,
    ).catch(() => assert.fail(`the dark theme is on (${darkPixels})`));
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});
