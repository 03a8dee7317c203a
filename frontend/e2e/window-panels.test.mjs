// The side panels in the desktop window under Xvfb: a database opened with
// Ctrl+O shows as the tree's current network, the settings dialog saves what
// is typed into it, and the terminal panel runs what is typed into it. The
// window's page cannot be queried from here: the tree and the dialog are read
// from the window's screenshots (the current network's blue mark, the blue
// "Save Settings" button), the saved setting is read back through the
// commands, and the terminal's command writes a file, which shows that the
// keystrokes reached the shell once each. A second window then goes through
// the file browser, the tree's scenarios and the assistant, each control
// found in the same page in browser mode (described with those tests).
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  answerPathDialog,
  countPixels,
  createModel,
  invoke,
  makeHome,
  openWindow,
  openWindowAndPage,
  startLanguageModelStub,
  startXvfb,
  stop,
  waitFor,
} from './support.mjs';

let xvfb;
let home;

before(async () => {
  xvfb = await startXvfb();
  home = makeHome();
});

after(async () => {
  xvfb?.stop();
  await home?.remove();
});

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

    // The empty tree's hint ("Select a .db file …") once the page is drawn.
    const hint = { left: 30, right: 210, top: 110, bottom: 170 };
    const grey = (r, g, b) => r < 160 && g < 160 && b < 160;
    const empty = await waitFor('the first paint', () => {
      const image = shot('window-panels-start.png');
      return countPixels(image, hint, grey) > 100 && image;
    });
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
    // Typing waits for the stored values: the version in the dialog's title
    // ("User Settings v…", drawn right of the title) and the fields, shown
    // once the stored values are read (the empty "Default Solver" field shows
    // its grey placeholder), each at a fixed distance from the Save button.
    const save = await waitFor(
      'the settings dialog with its stored values',
      () => {
        const image = shot('window-panels-settings.png');
        const at = saveButton(image);
        const dark = (r, g, b) => r < 100 && g < 100 && b < 100;
        const grey = (r, g, b) => r < 170 && g < 170 && b < 170;
        const version = () => countPixels(image, { left: at.x - 390, right: at.x - 300, top: at.y - 540, bottom: at.y - 515 }, dark) > 20;
        const placeholder = () => countPixels(image, { left: at.x - 545, right: at.x - 400, top: at.y - 205, bottom: at.y - 185 }, grey) > 30;
        return at && version() && placeholder() ? at : null;
      },
      20000,
    );
    // The field sits a fixed distance above the dialog's buttons. The dialog
    // gives the focus to its first field as it opens, which on a loaded
    // machine can come after a click on another field; and the page takes in
    // typed keys after xdotool returns, where a click on Save may overtake
    // them (a save on its way when they arrive puts the stored, empty, value
    // back). So the word is typed again until the field shows it, and Save
    // is clicked once it is drawn whole: text narrower than the placeholder's,
    // keeping one width over three pictures.
    const solverText = { left: save.x - 545, right: save.x - 400, top: save.y - 205, bottom: save.y - 185 };
    const typedWidth = () => inkWidth(shot('window-panels-settings-typed.png'), solverText, (r, g, b) => r < 200 && g < 200 && b < 200);
    await waitFor(
      'the solver typed into its field',
      async () => {
        xdotool('mousemove', '--window', id, String(save.x - 250), String(save.y - 195));
        xdotool('click', '1');
        xdotool('key', 'ctrl+a');
        xdotool('type', '--delay', '20', 'highs');
        const widths = [];
        for (let i = 0; i < 10; i += 1) {
          widths.push(typedWidth());
          const last = widths.slice(-3);
          if (last.length === 3 && Math.min(...last) >= 30 && Math.max(...last) <= 80 && Math.max(...last) - Math.min(...last) <= 2) return true;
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
    const tabsY = await waitFor('the bottom area', () => {
      const y = bottomTabsRow(shot('window-panels-bottom.png'));
      return y > 0 && y;
    });
    xdotool('mousemove', '--window', id, '380', String(tabsY));
    xdotool('click', '1');
    // The shell's prompt at the terminal's top left, once its session runs;
    // a click in the terminal then gives it the keys, and its cursor turns
    // from an outline into a solid block.
    const firstRow = { left: 250, right: 268, top: tabsY + 36, bottom: tabsY + 54 };
    const secondRow = { ...firstRow, top: tabsY + 54, bottom: tabsY + 72 };
    const text = (r, g, b) => r < 120 && g < 120 && b < 120;
    await waitFor('the shell’s prompt', () => countPixels(shot('window-panels-prompt.png'), firstRow, text) > 10);
    xdotool('mousemove', '--window', id, '600', String(tabsY + 80));
    xdotool('click', '1');
    const cursorArea = { left: 250, right: 300, top: tabsY + 30, bottom: tabsY + 90 };
    const cursorBlue = (r, g, b) => r < 40 && g > 80 && g < 130 && b > 190;
    await waitFor('the terminal focused', () => countPixels(shot('window-panels-focused.png'), cursorArea, cursorBlue) > 70);
    const echoed = path.join(home.path, 'echoed');
    xdotool('type', '--delay', '20', `echo panel-$((6*7)) > ${echoed}\n`);
    await waitFor('the command’s file and the next prompt, on the row below the command', () => {
      const image = shot('window-panels-terminal.png');
      return existsSync(echoed) && readFileSync(echoed, 'utf8') === 'panel-42\n' && countPixels(image, secondRow, text) > 10;
    });
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});

// The file browser, the tree's scenarios and the assistant in one window.
// Each control is first found in the same page in browser mode at the
// window's size, on an identical model, then clicked in the window at that
// place; what the window did is read back through the commands, the dialog
// script's record, the language-model stand-in's calls and the window's
// picture.
describe('the file browser, the scenarios and the assistant in the window', () => {
  let windowHome;
  let browserHome;
  let winEnv;
  let winModel;
  let models; // the folder the window's file browser is sent to: the model alone
  let both; // the window and the page that finds its controls
  let win;
  let page;
  let stub;

  // A home with the model in its own folder, which the folder dialog answers.
  function prepare(home, apiUrl) {
    const env = { ...process.env, ...home.env, SHELL: '/bin/sh', VOLTARYNE_ASSISTANT_API_URL: apiUrl };
    delete env.DBUS_SESSION_BUS_ADDRESS; // no keyring: the key is kept for this run only
    const folder = path.join(home.path, 'models');
    mkdirSync(folder);
    const model = createModel(env, folder);
    const answers = path.join(home.path, 'dialog-answers');
    writeFileSync(answers, `${JSON.stringify(folder)}\n`);
    return { env: { ...env, VOLTARYNE_DIALOG_ANSWERS: answers }, model, folder };
  }

  before(async () => {
    stub = await startLanguageModelStub();
    [windowHome, browserHome] = [makeHome(), makeHome()];
    ({ env: winEnv, model: winModel, folder: models } = prepare(windowHome, stub.url));
    both = await openWindowAndPage(windowHome, xvfb.display, winEnv, prepare(browserHome, stub.url).env);
    ({ win, page } = both);
  });

  after(async () => {
    try {
      if (both) {
        const { code } = await both.close();
        assert.equal(code, 0, win.app.output.stderr);
      }
    } finally {
      stub?.close();
      await windowHome?.remove();
      await browserHome?.remove();
    }
  });

  const xdotool = (...args) => win.xdotool(...args);
  const shot = (name) => win.shot(name);

  async function boxOf(locator) {
    await locator.waitFor();
    const b = await locator.boundingBox();
    assert.ok(b, `${locator} has a place in the page`);
    return { left: Math.floor(b.x), top: Math.floor(b.y), right: Math.ceil(b.x + b.width), bottom: Math.ceil(b.y + b.height) };
  }

  // Clicks a control in the page, then at the same place in the window (a
  // right click with `button` 3); answers the control's box. The pointer
  // then rests on the bare middle of the toolbar: resting on a control, it
  // would bring up the control's tooltip, a window of its own over the
  // window's picture.
  async function click(locator, button = 1) {
    const box = await boxOf(locator);
    await locator.click({ button: button === 3 ? 'right' : 'left' });
    xdotool('mousemove', '--window', win.id, String(Math.round((box.left + box.right) / 2)), String(Math.round((box.top + box.bottom) / 2)));
    xdotool('click', String(button));
    xdotool('mousemove', '--window', win.id, String(Math.round(page.viewportSize().width / 2)), '20');
    return box;
  }

  async function type(text) {
    await page.keyboard.type(text);
    xdotool('type', '--delay', '20', text);
  }

  // A key, named as xdotool and as Playwright name it.
  async function press(xKey, pageKey) {
    await page.keyboard.press(pageKey);
    xdotool('key', xKey);
  }

  // Waits until at least `least` pixels of the region pass `test` in the window's picture (saved as `name`).
  const drawn = (what, name, region, test, least) => waitFor(what, () => countPixels(shot(name), region, test) >= least, 20000);

  const ink = (r, g, b) => r < 140 && g < 140 && b < 150;
  const primary = (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200;
  const faded = (r, g, b) => r > 100 && r < 150 && g > 170 && g < 205 && b > 240;
  const fieldBorder = (r, g, b) => r === g && g === b && r > 220 && r < 238;
  const dark = (r, g, b) => r < 80 && g < 80 && b < 80;
  const amber = (r, g, b) => r > 180 && g > 90 && g < 150 && b < 60;

  test('in the window: the file browser lists the folder chosen in the folder dialog and loads the database from it', { timeout: 300000 }, async () => {
    const asked = () => (existsSync(`${winEnv.VOLTARYNE_DIALOG_ANSWERS}.asked`) ? readFileSync(`${winEnv.VOLTARYNE_DIALOG_ANSWERS}.asked`, 'utf8') : '');
    shot('window-files-start.png');
    await click(page.getByRole('button', { name: 'Open folder' }));
    // The page asks in its own path dialog, the window in the system's (answered from the script).
    await answerPathDialog(page, path.join(browserHome.path, 'models'));
    await waitFor('the folder dialog', () => asked().includes('"directory":true'), 20000);
    await page.waitForFunction((f) => document.querySelector('[data-testid="current-folder"]')?.textContent === f, path.join(browserHome.path, 'models'));
    const names = await page.locator('[data-entry]').evaluateAll((rows) => rows.map((r) => r.dataset.entry));
    assert.deepEqual(names, ['northern-grid.db']);
    // The window lists the folder: the database's row, with nothing under it.
    const entry = await boxOf(page.locator('[data-entry="northern-grid.db"]'));
    const below = { ...entry, top: entry.bottom + 2, bottom: entry.bottom + 120 };
    await waitFor(
      'the folder listed in the window',
      () => {
        const image = shot('window-files-listed.png');
        return countPixels(image, entry, ink) > 40 && countPixels(image, below, ink) === 0;
      },
      20000,
    );
    // The folder shown is remembered for the next run.
    await waitFor('the folder remembered', () => {
      try {
        return invoke(winEnv, 'get_user_setting', { key: 'last_directory' }) === models;
      } catch {
        return false;
      }
    });

    // Load from the entry's context menu: the tree shows the network as the current one.
    await click(page.locator('[data-entry="northern-grid.db"]'), 3);
    const load = page.getByRole('menuitem', { name: 'Load' });
    await drawn('the context menu in the window', 'window-files-menu.png', await boxOf(load), ink, 20);
    await click(load);
    const network = page.locator('[role="treeitem"]', { hasText: 'Northern Grid' });
    await drawn('the loaded network in the window’s tree', 'window-files-loaded.png', await boxOf(network), primary, 60);
  });

  test('in the window: a scenario is created from the tree and renamed from its row', { timeout: 300000 }, async () => {
    const treeItem = (text) => page.locator('[role="treeitem"]', { hasText: text }).first();
    const scenarios = () =>
      invoke(winEnv, 'list_scenarios', { dbPath: winModel.dbPath, networkId: winModel.network.id })
        .filter((s) => !s.is_master)
        .map((s) => [s.name, s.description]);

    // The network opened, then its Scenarios: each row is drawn where the page has it.
    await click(treeItem('Northern Grid'));
    await drawn('the network’s groups in the window', 'window-tree-network.png', await boxOf(treeItem('Scenarios')), ink, 30);
    await click(treeItem('Scenarios'));
    await drawn('the scenarios in the window', 'window-tree-scenarios.png', await boxOf(treeItem('High demand')), ink, 30);

    // Create New Scenario from the Scenarios row: the dialog's name field takes the focus.
    await click(treeItem('Scenarios').getByRole('button', { name: 'Create New Scenario' }));
    const dialog = page.getByRole('dialog', { name: 'Create New Scenario' });
    const create = dialog.getByRole('button', { name: 'Create Scenario' });
    // Its Create Scenario button is faded until a name is typed, then full blue.
    const button = await boxOf(create);
    const area = (button.right - button.left) * (button.bottom - button.top);
    await drawn('the scenario dialog in the window', 'window-tree-create.png', button, faded, area / 2);
    // The window takes in typed keys after xdotool returns, and a click can
    // overtake them; keys keep their order, so the form is filled and sent
    // from the keyboard: Tab to the description, back to the name, Enter.
    await type('Dry year');
    await press('Tab', 'Tab');
    await type('Rain a third below average');
    await press('shift+Tab', 'Shift+Tab');
    await drawn('the name typed in the window', 'window-tree-named.png', button, primary, area / 2);
    await press('Return', 'Enter');
    await waitFor('the scenario stored from the window', () => scenarios().some(([name]) => name === 'Dry year'), 20000);
    assert.deepEqual(scenarios(), [
      ['High demand', 'Load up by a fifth'],
      ['Dry year', 'Rain a third below average'],
    ]);

    // Renamed from its row: the name is replaced, the description kept.
    const dryYear = await boxOf(treeItem('Dry year'));
    await drawn('the new scenario in the window’s tree', 'window-tree-created.png', dryYear, ink, 30);
    await click(treeItem('Dry year').getByRole('button', { name: 'Rename Scenario' }));
    const field = page.getByLabel('Scenario name');
    // The left of the field's top border, a grey line where the row has none
    // (WebKit draws the field narrower than Chromium, from the same left).
    const fieldBox = await boxOf(field);
    const width = 60;
    const topEdge = { left: fieldBox.left, right: fieldBox.left + width, top: fieldBox.top, bottom: fieldBox.top + 3 };
    await drawn('the name field in the window', 'window-tree-rename.png', topEdge, fieldBorder, width * 0.8);
    await press('ctrl+a', 'Control+A');
    await type('Wet year');
    await press('Return', 'Enter');
    await waitFor('the new name stored from the window', () => scenarios().some(([name]) => name === 'Wet year'), 20000);
    assert.deepEqual(scenarios(), [
      ['High demand', 'Load up by a fifth'],
      ['Wet year', 'Rain a third below average'],
    ]);
    await waitFor('the name field closed in the window', () => countPixels(shot('window-tree-renamed.png'), topEdge, fieldBorder) < width * 0.2, 20000);
  });

  test('in the window: the assistant answers how many components the model has, with the counts from its database', { timeout: 300000 }, async () => {
    const question = 'How many components does my model have and what types?';
    const key = 'sk-window-key-456';
    await click(page.getByRole('button', { name: /^Toggle Right Panel/ }));
    await drawn('the right panel in the window', 'window-assistant-panel.png', await boxOf(page.getByRole('tab', { name: 'Chat' })), ink, 20);
    await click(page.getByRole('tab', { name: 'Chat' }));
    const keyButton = page.getByRole('button', { name: 'API Key' });
    await drawn('the chat tab in the window', 'window-assistant-chat.png', await boxOf(keyButton), ink, 20);

    // The key typed into the popover, which says in the window too that it will not be remembered.
    await click(keyButton);
    const note = await boxOf(page.getByTestId('key-not-remembered'));
    await drawn('the key popover in the window', 'window-assistant-key.png', note, amber, 100);
    await click(page.getByTestId('api-config').getByLabel('API Key'));
    await type(key);
    await press('Escape', 'Escape');
    await waitFor('the key popover closed in the window', () => countPixels(shot('window-assistant-key-set.png'), note, amber) === 0, 20000);

    // The quick question fills the question field; Enter sends it.
    await click(page.getByRole('button', { name: /Get model component summary/ }));
    const field = page.getByTestId('assistant-panel').getByLabel('Question');
    await drawn('the question in the window', 'window-assistant-question.png', await boxOf(field), dark, 100);
    await click(field);
    await press('Return', 'Enter');
    const request = await waitFor('the window’s call to the language model', () => stub.requests.find((r) => r.key === key), 20000);
    assert.equal(request.url, '/v1/messages');
    assert.equal(request.request.messages.at(-1).content, question);
    // The reply quotes the facts the window read from its database.
    assert.match(request.reply, /The network has \*\*6 components\*\* of 4 types/);
    for (const row of [/\| Buses \| 3 \|/, /\| Generators \| 1 \|/, /\| Loads \| 1 \|/, /\| Lines \| 1 \|/]) assert.match(request.reply, row);
    // The answer is drawn where the page shows its own.
    const answer = await boxOf(page.getByTestId('assistant-answer').last());
    assert.match((await page.getByTestId('assistant-answer').last().innerText()).replace(/\s+/g, ' '), /The network has 6 components of 4 types/);
    await drawn('the answer in the window', 'window-assistant-answer.png', answer, dark, 300);
    for (const text of [windowHome.readLog(), win.app.output.stdout, win.app.output.stderr])
      assert.ok(!text.includes(key), 'the key never reaches the log or the output');
  });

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

// From the first to the last column of the region that holds a pixel passing the test (0 for none).
function inkWidth(image, region, test) {
  let first = -1;
  let last = -1;
  for (let x = region.left; x < region.right; x++)
    if (countPixels(image, { ...region, left: x, right: x + 1 }, test) > 0) {
      if (first < 0) first = x;
      last = x;
    }
  return first < 0 ? 0 : last - first + 1;
}

// The row of the bottom area's tabs: the underline of its active tab (primary blue) in the centre column.
function bottomTabsRow(image) {
  for (let y = Math.round(image.height * 0.5); y < image.height - 30; y++) {
    if (countPixels(image, { left: 270, right: 330, top: y, bottom: y + 1 }, (r, g, b) => r < 60 && g > 90 && g < 170 && b > 200) > 20) return y - 18;
  }
  return -1;
}
