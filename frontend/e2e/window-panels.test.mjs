// The side panels in the desktop window under Xvfb: a database opened with
// Ctrl+O shows as the tree's current network, and the terminal panel runs
// what is typed into it. The window's page cannot be queried from here: the
// tree is read from the window's screenshot (the current network's blue
// mark), and the terminal's command writes a file, which shows that the
// keystrokes reached the shell once each.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { countPixels, createModel, makeHome, openWindow, startXvfb, stop, waitFor } from './support.mjs';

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

// The row of the bottom area's tabs: the underline of its active tab (primary blue) in the centre column.
function bottomTabsRow(image) {
  for (let y = Math.round(image.height * 0.5); y < image.height - 30; y++) {
    if (countPixels(image, { left: 270, right: 330, top: y, bottom: y + 1 }, (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200) > 20) return y - 18;
  }
  return -1;
}
