// The side panels in the desktop window under Xvfb: a database opened with
// Ctrl+O shows as the tree's current network, the settings dialog saves what
// is typed into it, and the terminal panel runs what is typed into it. The
// window's page cannot be queried from here: the tree and the dialog are read
// from the window's screenshots (the current network's blue mark, the blue
// "Save Settings" button), the saved setting is read back through the
// commands, and the terminal's command writes a file, which shows that the
// keystrokes reached the shell once each.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { countPixels, createModel, invoke, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

let xvfb;
let home;

before(async () => {
  xvfb = await startXvfb();
  home = makeHome();
});

after(() => {
  xvfb?.stop();
  home?.remove();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('the window’s tree shows the opened network and its terminal runs a command', async () => {
  const env = { ...process.env, ...home.env, SHELL: '/bin/sh' };
  const model = createModel(env, home.path);
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const { app, xdotool, id, shot } = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  try {
    // The tree's first row (the network) at the top of the left area.
    const treeTop = () => ({ left: 4, right: 250, top: 90, bottom: 130 });
    const blue = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;

    await sleep(1500); // the first paint settles
    const empty = shot('window-panels-start.png');
    assert.equal(countPixels(empty, treeTop(), blue), 0, 'the tree starts empty');

    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    xdotool('key', 'ctrl+o');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await waitFor(
      'the current network in the tree',
      () => {
        const image = shot('window-panels-tree.png');
        return countPixels(image, treeTop(), blue) > 100;
      },
      20000,
    );

    // The settings dialog from the toolbar's gear: the solver typed into its
    // "Default Solver" field is what the settings command reads back once saved.
    const storedSolver = () => {
      try {
        return invoke(env, 'get_user_setting', { key: 'default_solver' });
      } catch {
        return null;
      }
    };
    assert.equal(storedSolver(), null, 'no solver is stored before the dialog saves one');
    xdotool('mousemove', '--window', id, '180', '21');
    xdotool('click', '1');
    // Typing waits for the stored values: the dialog shows them together with
    // the version in its title ("User Settings v…"), drawn right of the title.
    const save = await waitFor(
      'the settings dialog with its stored values',
      () => {
        const image = shot('window-panels-settings.png');
        const at = saveButton(image);
        const dark = (r, g, b) => r < 100 && g < 100 && b < 100;
        return at && countPixels(image, { left: at.x - 390, right: at.x - 300, top: at.y - 540, bottom: at.y - 515 }, dark) > 20 ? at : null;
      },
      20000,
    );
    // The field sits a fixed distance above the dialog's buttons. The dialog
    // gives the focus to its first field as it opens, which on a loaded
    // machine can come after a click on another field: the word is typed
    // again until the solver field shows it in the text's dark colour (its
    // placeholder is grey).
    const solverField = { left: save.x - 545, right: save.x - 400, top: save.y - 205, bottom: save.y - 183 };
    const typedInField = () =>
      countPixels(shot('window-panels-settings-typed.png'), solverField, (r, g, b) => r < 70 && g < 70 && b < 70) > 20;
    await waitFor(
      'the solver typed into its field',
      async () => {
        xdotool('mousemove', '--window', id, String(save.x - 250), String(save.y - 195));
        xdotool('click', '1');
        xdotool('key', 'ctrl+a');
        xdotool('type', '--delay', '20', 'highs');
        for (let i = 0; i < 10; i += 1) {
          if (typedInField()) return true;
          await new Promise((r) => setTimeout(r, 300));
        }
        return false;
      },
      30000,
    );
    xdotool('mousemove', '--window', id, String(save.x), String(save.y));
    xdotool('click', '1');
    await waitFor('the saved solver', () => storedSolver() === 'highs', 20000);
    shot('window-panels-settings-saved.png');
    // A click on the dimmed page beside the dialog closes it; the toolbar is light again.
    xdotool('mousemove', '--window', id, '1100', '400');
    xdotool('click', '1');
    const toolbar = { left: 600, right: 1000, top: 5, bottom: 35 };
    const light = (r, g, b) => r > 240 && g > 240 && b > 240;
    await waitFor('the dialog closed', () => countPixels(shot('window-panels-settings-closed.png'), toolbar, light) > 10000, 20000);

    // The bottom area, then its Terminal tab (the second of its tabs).
    xdotool('key', 'ctrl+j');
    await sleep(800);
    const withBottom = shot('window-panels-bottom.png');
    const tabsY = bottomTabsRow(withBottom);
    assert.ok(tabsY > 0, 'the bottom area is shown');
    xdotool('mousemove', '--window', id, '380', String(tabsY));
    xdotool('click', '1');
    const echoed = path.join(home.path, 'echoed');
    await sleep(1500); // the shell starts
    xdotool('mousemove', '--window', id, '600', String(tabsY + 80));
    xdotool('click', '1');
    xdotool('type', '--delay', '20', `echo panel-$((6*7)) > ${echoed}\n`);
    await waitFor('the command’s file', () => existsSync(echoed) && readFileSync(echoed, 'utf8') === 'panel-42\n', 20000);
    await sleep(300);
    shot('window-panels-terminal.png');
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});

// The centre of the settings dialog's "Save Settings" button (the only large
// primary-blue area right of the tree), or null while the dialog is not shown.
function saveButton(image) {
  const blue = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;
  let left = Infinity;
  let right = -1;
  let top = Infinity;
  let bottom = -1;
  for (let y = Math.round(image.height * 0.5); y < image.height - 30; y++)
    for (let x = 300; x < image.width; x++)
      if (countPixels(image, { left: x, right: x + 1, top: y, bottom: y + 1 }, blue)) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
  if (right - left < 80 || bottom - top < 20) return null;
  return { x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2) };
}

// The row of the bottom area's tabs: the underline of its active tab (primary blue) in the centre column.
function bottomTabsRow(image) {
  for (let y = Math.round(image.height * 0.5); y < image.height - 30; y++) {
    if (countPixels(image, { left: 270, right: 330, top: y, bottom: y + 1 }, (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200) > 20) return y - 18;
  }
  return -1;
}
