// The side panels in browser mode, as a modeller uses them: the file browser
// opens a database from its folder, the tree shows its network and scenarios
// and makes and renames them, settings are refused when one field is wrong
// and kept when all are right, a terminal runs a command, and the assistant
// answers a question about the model with the figures read from its file (the
// language model is a loopback stand-in that quotes the facts it was sent).
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import {
  answerPathDialog,
  CHROMIUM_FLAGS,
  createModel,
  invoke,
  makeHome,
  openDatabaseInPage,
  SCREENSHOTS,
  servedAddress,
  start,
  startLanguageModelStub,
  stop,
  waitFor,
} from './support.mjs';

let home;
let env;
let server;
let browser;
let address;
let model;
let dialogAnswers;
let stub;

before(async () => {
  home = makeHome();
  stub = await startLanguageModelStub();
  env = { ...process.env, ...home.env, VOLTARYNE_ASSISTANT_API_URL: stub.url };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS; // no keyring: the key is kept for this run only
  env.SHELL = '/bin/sh';
  model = createModel(env, home.path);
  dialogAnswers = path.join(home.path, 'dialog-answers');
  env.VOLTARYNE_DIALOG_ANSWERS = dialogAnswers;
  server = start(['serve'], env);
  const firstLine = await servedAddress(server);
  address = firstLine;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  stub?.close();
  await home?.remove();
});

const treeItem = (page, text) => page.locator('[role="treeitem"]', { hasText: text });

// Chooses an item of a row's context menu. On a busy machine the menu can be
// drawn before the right button's release arrives, under the pointer: that
// release must not choose the item there (it once chose "Rename Network").
async function chooseFromMenu(page, row, item) {
  await row.click({ button: 'right' });
  await page.getByRole('menuitem', { name: item }).click();
}

test('file browser, network tree, settings, terminal and assistant on one database', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  await page.goto(address);
  await page.waitForSelector('[data-testid="main-layout"]');

  // "Open Database…" on a file that does not open says why in the page's
  // alert (the native message dialog, answered from the script).
  const notes = path.join(home.path, 'notes.txt');
  const broken = path.join(home.path, 'broken.db');
  writeFileSync(notes, 'not a database\n');
  writeFileSync(broken, 'not a database either\n');
  const messages = () =>
    (existsSync(`${dialogAnswers}.asked`) ? readFileSync(`${dialogAnswers}.asked`, 'utf8').trim().split('\n') : [])
      .map((line) => JSON.parse(line))
      .filter((asked) => asked.dialog === 'message')
      .map((asked) => asked.message);
  await openDatabaseInPage(page, notes);
  await waitFor('the first alert', () => messages().length === 1);
  await openDatabaseInPage(page, broken);
  await waitFor('the second alert', () => messages().length === 2);
  const [notDatabase, unreadable] = messages();
  assert.equal(notDatabase, `Failed to open database: ${notes} is not a network database (a .db file)`);
  assert.match(unreadable, /^Failed to open database: .+/);
  assert.equal(await page.getByTestId('status-network').textContent(), 'No network open');

  // The file browser goes to the model's folder (the page's path dialog
  // answers it) and loads the database from its context menu.
  await page.getByRole('button', { name: 'Open folder' }).click();
  await answerPathDialog(page, home.path);
  await page.waitForFunction((folder) => document.querySelector('[data-testid="current-folder"]')?.textContent === folder, home.path);
  const entry = page.locator(`[data-entry="${path.basename(model.dbPath)}"]`);
  await entry.click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Load' }).click();

  // The tree shows the network; opened, its scenarios.
  await treeItem(page, 'Northern Grid').waitFor();
  await treeItem(page, 'Northern Grid').click();
  await treeItem(page, 'Scenarios').click();
  await treeItem(page, 'High demand').waitFor();
  const scenarios = () => page.locator('[role="treeitem"][data-node-key*=":scenario:"]').allTextContents();
  assert.deepEqual(await scenarios(), ['Main', 'High demand']);

  // A scenario made from the tree appears under Scenarios.
  await treeItem(page, 'Scenarios').getByRole('button', { name: 'Create New Scenario' }).click();
  await page.getByPlaceholder('Enter scenario name').fill('Dry year');
  await page.getByPlaceholder('Enter scenario description').fill('Rain a third below average');
  await page.getByRole('button', { name: 'Create Scenario' }).click();
  await treeItem(page, 'Dry year').waitFor();
  assert.deepEqual(await scenarios(), ['Main', 'High demand', 'Dry year']);

  // Renamed from its row: the database holds the new name and the description is kept.
  await treeItem(page, 'Dry year').getByRole('button', { name: 'Rename Scenario' }).click();
  await page.getByLabel('Scenario name').fill('Wet year');
  await page.screenshot({ path: `${SCREENSHOTS}/panels-scenario-rename.png` });
  await page.keyboard.press('Enter');
  await treeItem(page, 'Wet year').waitFor();
  assert.deepEqual(await scenarios(), ['Main', 'High demand', 'Wet year']);
  const stored = invoke(env, 'list_scenarios', { dbPath: model.dbPath, networkId: model.network.id });
  assert.deepEqual(
    stored.filter((s) => !s.is_master).map((s) => [s.name, s.description]),
    [
      ['High demand', 'Load up by a fifth'],
      ['Wet year', 'Rain a third below average'],
    ],
  );

  // The network renamed from its context menu.
  await chooseFromMenu(page, treeItem(page, 'Northern Grid').first(), 'Rename Network');
  await page.getByLabel('Network name').fill('Nordic Grid');
  await page.keyboard.press('Enter');
  await treeItem(page, 'Nordic Grid').waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Nordic Grid'));
  await page.screenshot({ path: `${SCREENSHOTS}/panels-tree.png` });

  // Settings: one wrong field keeps every stored value; right ones are saved
  // and read back. Theme Preference is free text: "purple" is kept.
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const dialog = page.getByTestId('settings-dialog');
  await dialog.getByLabel('Default Solver', { exact: true }).fill('fastest');
  await dialog.getByLabel('Theme Preference', { exact: true }).fill('purple');
  await dialog.getByRole('button', { name: 'Save Settings' }).click();
  assert.match(await dialog.getByRole('alert').textContent(), /^Default Solver must be one of highs, /);
  await page.screenshot({ path: `${SCREENSHOTS}/panels-settings-refused.png` });
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByTestId('settings-dialog').waitFor();
  assert.equal(await page.getByTestId('settings-dialog').getByLabel('Default Solver', { exact: true }).inputValue(), '', 'nothing was saved');
  await page.getByTestId('settings-dialog').getByLabel('Default Solver', { exact: true }).fill('highs');
  await page.getByTestId('settings-dialog').getByLabel('Theme Preference', { exact: true }).fill('purple');
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Save Settings' }).click();
  await page.getByTestId('settings-dialog').getByText('Settings saved successfully!').waitFor();
  await page.screenshot({ path: `${SCREENSHOTS}/panels-settings-saved.png` });
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Cancel' }).click();
  await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const reopened = page.getByTestId('settings-dialog');
  await page.waitForFunction(() => document.querySelector('[aria-label="Default Solver"]')?.value === 'highs');
  assert.equal(await reopened.getByLabel('Theme Preference', { exact: true }).inputValue(), 'purple');
  assert.equal(invoke(env, 'get_user_setting', { key: 'theme_preference' }), 'purple');
  await reopened.getByRole('button', { name: 'Cancel' }).click();

  // The terminal runs a command and shows its output.
  await page.keyboard.press('Control+J');
  await page.getByRole('tab', { name: /Terminal/ }).click();
  await page.waitForFunction(() => (document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? '').trim().length > 0);
  await page.getByTestId('terminal-panel').click();
  await page.keyboard.type('echo panel-$((6*7))\n');
  await page.waitForFunction(() => /panel-42/.test(document.querySelector('[data-testid="terminal-panel"] .xterm-rows')?.textContent ?? ''));
  const rows = await page.locator('[data-testid="terminal-panel"] .xterm-rows').textContent();
  assert.equal(rows.match(/echo panel-\$\(\(6\*7\)\)/g)?.length, 1, `each keystroke once: ${rows}`);
  await page.screenshot({ path: `${SCREENSHOTS}/panels-terminal.png` });

  // The assistant: the key is kept for this run only (no keyring here), and
  // the answer carries the model's counts read from the database.
  await page.getByRole('button', { name: /^Toggle Right Panel/ }).click();
  await page.getByRole('tab', { name: 'Chat' }).click();
  await page.getByRole('button', { name: 'API Key' }).click();
  await page.getByTestId('api-config').getByLabel('API Key').fill('sk-test-key-123');
  await page.getByTestId('key-not-remembered').waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: /Get model component summary/ }).click();
  await page.getByTestId('assistant-panel').locator('textarea').press('Enter');
  const answer = page.getByTestId('assistant-answer').last();
  await answer.waitFor();
  const text = (await answer.innerText()).replace(/\s+/g, ' ');
  assert.match(text, /From your database: The network has 6 components of 4 types/);
  for (const row of ['Buses 3', 'Generators 1', 'Loads 1', 'Lines 1']) assert.ok(text.includes(row), `${row} in: ${text}`);
  assert.equal(stub.requests.length, 1);
  assert.equal(stub.requests[0].url, '/v1/messages');
  assert.equal(stub.requests[0].key, 'sk-test-key-123');
  assert.equal(stub.requests[0].request.messages.at(-1).content, 'How many components does my model have and what types?');
  assert.ok(!home.readLog().includes('sk-test-key-123'), 'the key never reaches the log');
  await page.screenshot({ path: `${SCREENSHOTS}/panels-assistant.png` });

  assert.deepEqual(failures, []);
  await page.close();
});
