// The side panels in the desktop window under Xvfb, driven in the window's
// own page (WebKitWebDriver): a database opened with Ctrl+O shows as the
// tree's current network, the settings dialog saves what is typed into it,
// and the terminal panel runs what is typed into it (a plain sh with a fixed
// prompt). A second window then goes through the file browser, the tree's
// scenarios and the assistant. What the window did is read in its page and
// back through the commands, the dialog script's record and the language
// model stand-in's calls; screenshots of the window are saved on the way.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  createModel,
  invoke,
  makeHome,
  openWindow,
  startLanguageModelStub,
  startXvfb,
  stop,
  TERMINAL_ENV,
  TERMINAL_PROMPT,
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

const treeItem = (name) => ({ role: 'treeitem', name });

// What the dialog script was asked so far.
const askedOf = (answers) => () => (existsSync(`${answers}.asked`) ? readFileSync(`${answers}.asked`, 'utf8') : '');

test('the window’s tree shows the opened network and its terminal runs a command', async () => {
  const env = { ...process.env, ...home.env, ...TERMINAL_ENV };
  const model = createModel(env, home.path);
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const win = await openWindow(home, xvfb.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  const { app, page } = win;
  try {
    await page.element({ text: 'Select a .db file from the directory explorer' });
    assert.deepEqual(await page.all({ role: 'treeitem' }), [], 'the tree starts empty');
    win.shot('window-panels-start.png');

    // Ctrl+O asks the open dialog (answered from the script); the network becomes current.
    await page.press('Control+O');
    await waitFor('the open dialog', () => askedOf(answers)().includes('"open"'), 20000);
    await page.element(treeItem('Northern Grid'));
    await page.waitFor('the network in the status bar', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('Northern Grid'));
    win.shot('window-panels-tree.png');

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
    await page.clickOn({ role: 'button', name: 'Settings', exact: true });
    const dialog = { testId: 'settings-dialog' };
    // The fields show once the stored values are read; the title names the version.
    await page.fill({ label: 'Default Solver', exact: true, within: dialog }, 'highs');
    assert.match(await page.textOf({ role: 'heading', within: dialog }), /^User Settings v\d+\.\d+\.\d+$/);
    await page.clickOn({ role: 'button', name: 'Save Settings', within: dialog });
    await page.element({ role: 'status', within: dialog, text: 'Settings saved successfully!' });
    await waitFor('the saved solver', () => storedSolver() === 'highs', 20000);
    win.shot('window-panels-settings-saved.png');
    await page.clickOn({ role: 'button', name: 'Cancel', exact: true, within: dialog });
    await page.gone(dialog);

    // The bottom area's Terminal tab: the shell's prompt, then a command
    // typed into the terminal writes a file and the next prompt follows.
    await page.press('Control+J');
    await page.clickOn({ role: 'tab', name: /Terminal/ });
    const rows = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="terminal-panel"] .xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
      );
    await page.waitFor(
      'the shell’s prompt',
      (prompt) => document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent.replace(/\u00a0/g, ' ').includes(prompt),
      [TERMINAL_PROMPT],
    );
    await page.clickOn({ css: '[data-testid="terminal-panel"] .xterm-screen' });
    const echoed = path.join(home.path, 'echoed');
    const command = `echo panel-$((6*7)) > ${echoed}`;
    await page.type(`${command}\n`);
    await waitFor('the command’s file', () => existsSync(echoed) && readFileSync(echoed, 'utf8') === 'panel-42\n', 20000);
    // Each key reached the shell once: the command shows once, the next prompt on the row below.
    const shown = await waitFor('the next prompt', async () => {
      const lines = await rows();
      const at = lines.indexOf(`${TERMINAL_PROMPT}${command}`);
      return at >= 0 && lines[at + 1] === TERMINAL_PROMPT.trimEnd() && lines;
    });
    assert.equal(shown.filter((l) => l.includes('echo panel-')).length, 1, shown.join('\n'));
    win.shot('window-panels-terminal.png');
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
  }
});

// The file browser, the tree's scenarios and the assistant in one window.
describe('the file browser, the scenarios and the assistant in the window', () => {
  let windowHome;
  let winEnv;
  let winModel;
  let models; // the folder the window's file browser is sent to: the model alone
  let win;
  let page;
  let stub;

  before(async () => {
    stub = await startLanguageModelStub();
    windowHome = makeHome();
    const env = { ...process.env, ...windowHome.env, ...TERMINAL_ENV, VOLTARYNE_ASSISTANT_API_URL: stub.url };
    delete env.DBUS_SESSION_BUS_ADDRESS; // no keyring: the key is kept for this run only
    models = path.join(windowHome.path, 'models');
    mkdirSync(models);
    winModel = createModel(env, models);
    const answers = path.join(windowHome.path, 'dialog-answers');
    writeFileSync(answers, `${JSON.stringify(models)}\n`);
    winEnv = { ...env, VOLTARYNE_DIALOG_ANSWERS: answers };
    win = await openWindow(windowHome, xvfb.display, winEnv);
    page = win.page;
  });

  after(async () => {
    try {
      if (win) {
        const { code } = await stop(win.app);
        assert.equal(code, 0, win.app.output.stderr);
      }
    } finally {
      stub?.close();
      await windowHome?.remove();
    }
  });

  test('in the window: the file browser lists the folder chosen in the folder dialog and loads the database from it', { timeout: 300000 }, async () => {
    const asked = askedOf(winEnv.VOLTARYNE_DIALOG_ANSWERS);
    win.shot('window-files-start.png');
    await page.clickOn({ role: 'button', name: 'Open folder' });
    await waitFor('the folder dialog', () => asked().includes('"directory":true'), 20000);
    await page.waitFor('the folder shown', (f) => document.querySelector('[data-testid="current-folder"]')?.textContent === f, [models]);
    const names = await page.waitFor('the folder listed', () => {
      const entries = [...document.querySelectorAll('[data-entry]')].map((r) => r.dataset.entry);
      return entries.length > 0 && entries;
    });
    assert.deepEqual(names, ['northern-grid.db']);
    win.shot('window-files-listed.png');
    // The folder shown is remembered for the next run.
    await waitFor('the folder remembered', () => {
      try {
        return invoke(winEnv, 'get_user_setting', { key: 'last_directory' }) === models;
      } catch {
        return false;
      }
    });

    // Load from the entry's context menu: the tree shows the network as the current one.
    await page.clickOn({ css: '[data-entry="northern-grid.db"]' }, { button: 2 });
    win.shot('window-files-menu.png');
    await page.clickOn({ role: 'menuitem', name: 'Load', exact: true });
    await page.element(treeItem('Northern Grid'));
    await page.waitFor('the network current', () => document.querySelector('[data-testid="status-network"]')?.textContent.includes('Northern Grid'));
    win.shot('window-files-loaded.png');
  });

  test('in the window: a scenario is created from the tree and renamed from its row', { timeout: 300000 }, async () => {
    const scenarios = () =>
      invoke(winEnv, 'list_scenarios', { dbPath: winModel.dbPath, networkId: winModel.network.id })
        .filter((s) => !s.is_master)
        .map((s) => [s.name, s.description]);
    const shownScenarios = () =>
      page.evaluate(() => [...document.querySelectorAll('[role="treeitem"][data-node-key*=":scenario:"]')].map((r) => r.textContent.trim()));

    // The network opened, then its Scenarios.
    await page.clickOn(treeItem('Northern Grid'));
    await page.clickOn(treeItem('Scenarios'));
    await page.element(treeItem('High demand'));
    assert.deepEqual(await shownScenarios(), ['Main', 'High demand']);
    win.shot('window-tree-scenarios.png');

    // Create New Scenario from the Scenarios row: its Create button is enabled once a name is typed.
    await page.clickOn({ role: 'button', name: 'Create New Scenario', within: treeItem('Scenarios') });
    const dialog = { role: 'dialog', name: 'Create New Scenario' };
    const create = { role: 'button', name: 'Create Scenario', within: dialog };
    assert.equal(await page.evaluate((b) => b.disabled, await page.element(create)), true, 'no scenario without a name');
    await page.fill({ css: 'input[placeholder="Enter scenario name"]', within: dialog }, 'Dry year');
    await page.fill({ css: '[placeholder="Enter scenario description"]', within: dialog }, 'Rain a third below average');
    win.shot('window-tree-create.png');
    await page.clickOn(create);
    await page.gone(dialog);
    await page.element(treeItem('Dry year'));
    await waitFor('the scenario stored from the window', () => scenarios().some(([name]) => name === 'Dry year'), 20000);
    assert.deepEqual(scenarios(), [
      ['High demand', 'Load up by a fifth'],
      ['Dry year', 'Rain a third below average'],
    ]);
    assert.deepEqual(await shownScenarios(), ['Main', 'High demand', 'Dry year']);

    // Renamed from its row: the name is replaced, the description kept.
    await page.clickOn({ role: 'button', name: 'Rename Scenario', within: treeItem('Dry year') });
    await page.fill({ label: 'Scenario name' }, 'Wet year');
    win.shot('window-tree-rename.png');
    await page.press('Enter');
    await page.gone({ label: 'Scenario name' });
    await page.element(treeItem('Wet year'));
    await waitFor('the new name stored from the window', () => scenarios().some(([name]) => name === 'Wet year'), 20000);
    assert.deepEqual(scenarios(), [
      ['High demand', 'Load up by a fifth'],
      ['Wet year', 'Rain a third below average'],
    ]);
    win.shot('window-tree-renamed.png');
  });

  test('in the window: the assistant answers how many components the model has, with the counts from its database', { timeout: 300000 }, async () => {
    const question = 'How many components does my model have and what types?';
    const key = 'sk-window-key-456';
    await page.clickOn({ role: 'button', name: /^Toggle Right Panel/ });
    await page.clickOn({ role: 'tab', name: 'Chat' });

    // The key typed into the popover, which says in the window too that it will not be remembered.
    await page.clickOn({ role: 'button', name: 'API Key' });
    await page.element({ testId: 'key-not-remembered' });
    await page.fill({ label: 'API Key', within: { testId: 'api-config' } }, key);
    win.shot('window-assistant-key.png');
    await page.press('Escape');
    await page.gone({ testId: 'api-config' });

    // The quick question fills the question field; Enter sends it.
    await page.clickOn({ role: 'button', name: /Get model component summary/ });
    const field = await page.element({ label: 'Question', within: { testId: 'assistant-panel' } });
    await page.waitFor('the question in its field', (el, q) => el.value === q, [field, question]);
    await page.click(field);
    await page.press('Enter');
    const request = await waitFor('the window’s call to the language model', () => stub.requests.find((r) => r.key === key), 20000);
    assert.equal(request.url, '/v1/messages');
    assert.equal(request.request.messages.at(-1).content, question);
    // The reply quotes the facts the window read from its database, and the window shows it.
    assert.match(request.reply, /The network has \*\*6 components\*\* of 4 types/);
    for (const row of [/\| Buses \| 3 \|/, /\| Generators \| 1 \|/, /\| Loads \| 1 \|/, /\| Lines \| 1 \|/]) assert.match(request.reply, row);
    const answer = await page.element({ testId: 'assistant-answer', nth: -1 });
    const text = await page.textOf(answer);
    assert.match(text, /From your database: The network has 6 components of 4 types/);
    for (const row of ['Buses 3', 'Generators 1', 'Loads 1', 'Lines 1']) assert.ok(text.includes(row), `${row} in: ${text}`);
    win.shot('window-assistant-answer.png');
    for (const output of [windowHome.readLog(), win.app.output.stdout, win.app.output.stderr])
      assert.ok(!output.includes(key), 'the key never reaches the log or the output');
  });
});
