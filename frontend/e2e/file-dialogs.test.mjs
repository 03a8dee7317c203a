// Saves, opens and confirmations end to end in browser mode (`voltaryne
// serve`, Debian's Chromium, the real page), where no system dialog exists:
// "Open Database…" and the Directory panel's "Open folder" ask in the page's
// own path dialog, a new network's file is proposed in the folder the
// Directory panel shows (a bare name goes there), the GeoJSON import's
// Browse asks the same way, a bus deleted in its table is confirmed in the program's own
// dialog, and a failed import shows its reason in the job list.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { answerPathDialog, CHROMIUM_FLAGS, createModel, fileMenu, invoke, makeHome, SCREENSHOTS, serve, stop, waitFor } from './support.mjs';

let home;
let env;
let server;
let browser;
let page;
let models; // the folder the modeller works in
let model;
let dialogAnswers;
const failures = [];

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  models = path.join(home.path, 'models');
  mkdirSync(models, { recursive: true });
  model = createModel(env, models);
  // Scripted native dialogs: none may be asked in browser mode.
  dialogAnswers = path.join(home.path, 'dialog-answers');
  env.VOLTARYNE_DIALOG_ANSWERS = dialogAnswers;
  const started = await serve(env);
  server = started.server;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('dialog', (dialog) => failures.push(`browser dialog: ${dialog.message()}`) && void dialog.dismiss());
  await page.goto(started.url);
  await page.getByTestId('main-layout').waitFor();
  mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

const shot = (name) => page.screenshot({ path: path.join(SCREENSHOTS, `${name}.png`) });
/** The native file dialogs the server was asked for (none in browser mode; alerts go to its message dialog). */
const nativeAsked = () =>
  (existsSync(`${dialogAnswers}.asked`) ? readFileSync(`${dialogAnswers}.asked`, 'utf8').trim().split('\n') : [])
    .filter((line) => line !== '' && ['open', 'save'].includes(JSON.parse(line).dialog))
    .join('\n');

const menu = (...items) => fileMenu(page, ...items);

const treeNode = (key) => page.locator(`[role="treeitem"][data-node-key=${JSON.stringify(key)}]`);

test('the Directory panel and Open Database… ask in the page; a new network is proposed in the shown folder', async () => {
  await page.getByRole('button', { name: 'Open folder' }).click();
  await answerPathDialog(page, models);
  await page.waitForFunction((folder) => document.querySelector('[data-testid="current-folder"]')?.textContent === folder, models);

  await menu(/^Open Database…/);
  const dialog = page.getByTestId('typed-path-dialog');
  await dialog.waitFor();
  assert.equal(await page.getAttribute('#typed-path', 'placeholder'), path.join(models, 'network.db'));
  await shot('file-dialogs-open-database');
  const { text } = await answerPathDialog(page, path.basename(model.dbPath));
  assert.match(text, /The file to open \(\.db\): a full path, or a name placed in /);
  await page.getByTestId('status-network').filter({ hasText: 'Northern Grid' }).waitFor({ timeout: 30000 });

  await menu('New Network…');
  const modal = page.getByRole('dialog').filter({ hasText: 'Network Name' });
  await modal.getByPlaceholder('Enter network name').fill('My Test Year');
  await modal.getByRole('button', { name: 'Create Network' }).click();
  await dialog.waitFor();
  assert.equal(await page.inputValue('#typed-path'), path.join(models, 'my_test_year.db'));
  await shot('file-dialogs-new-network');
  // A bare name goes in the same folder.
  await answerPathDialog(page, 'year_2030.db');
  await page.getByTestId('status-network').filter({ hasText: 'My Test Year' }).waitFor({ timeout: 30000 });
  assert.ok(existsSync(path.join(models, 'year_2030.db')), 'the network is written in the folder the Directory panel shows');
  assert.equal(nativeAsked(), '');
  assert.deepEqual(failures, []);
});

test("the GeoJSON import's Browse asks for the file in the page and the layer shows in the tree", async () => {
  const layer = path.join(models, 'Regions.geojson');
  writeFileSync(
    layer,
    JSON.stringify({
      type: 'FeatureCollection',
      features: [{ type: 'Feature', properties: { name: 'North' }, geometry: { type: 'Polygon', coordinates: [[[18, 59], [19, 59], [19, 60], [18, 59]]] } }],
    }),
  );
  await menu(/^Open Database…/);
  await answerPathDialog(page, model.dbPath);
  await page.getByTestId('status-network').filter({ hasText: 'Northern Grid' }).waitFor({ timeout: 30000 });
  const key = `${model.dbPath}:${model.network.id}`;
  if ((await treeNode(key).getAttribute('aria-expanded')) !== 'true') await treeNode(key).click();
  const layers = treeNode(`${key}:geojson`);
  await layers.click();
  await layers.getByRole('button', { name: 'Add GeoJSON Layer' }).click();
  const dialog = page.getByTestId('geojson-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  const { text } = await answerPathDialog(page, 'Regions.geojson');
  assert.match(text, /\.geojson, \.json/);
  await dialog.getByRole('button', { name: 'Import Layer' }).click();
  await page.locator(`[role="treeitem"][data-node-key^=${JSON.stringify(`${key}:geojson:`)}]`).filter({ hasText: 'Regions' }).waitFor({ timeout: 20000 });
  assert.equal(nativeAsked(), '');
  assert.deepEqual(failures, []);
});

test("a bus deleted in its table is confirmed in the program's own dialog, with what goes with it", async () => {
  const key = `${model.dbPath}:${model.network.id}`;
  const components = treeNode(`${key}:components`);
  if ((await components.getAttribute('aria-expanded')) !== 'true') await components.click();
  await treeNode(`${key}:bus`).getByRole('button', { name: 'Open in Table' }).click();
  await page.waitForSelector('[data-testid="table-grid"]');
  await page.getByRole('checkbox', { name: 'Select North' }).click();
  await page.getByRole('button', { name: /^Delete selected components/ }).click();

  const confirmation = page.getByTestId('delete-confirmation');
  await confirmation.waitFor();
  assert.equal(await confirmation.getByRole('heading').textContent(), 'Delete Bus and Connected Components');
  const text = await confirmation.textContent();
  for (const part of [
    '⚠️ WARNING: Deleting this bus will automatically delete ALL',
    'Components that will be deleted along with this bus:',
    '• GENERATOR: Hydro North',
    '⚠️ All of these components will be permanently removed from your network.',
    'This action cannot be undone.',
  ])
    assert.ok(text.includes(part), `the dialog says ${part}: ${text}`);
  await shot('file-dialogs-delete-bus');
  const buses = () => invoke(env, 'list_components', { request: { db_path: model.dbPath, network_id: model.network.id, component_type: 'BUS' } });

  await confirmation.getByRole('button', { name: 'Cancel' }).click();
  await confirmation.waitFor({ state: 'detached' });
  assert.ok(buses().some((b) => b.name === 'North'), 'Cancel deletes nothing');

  await page.getByRole('checkbox', { name: 'Select North' }).click();
  await page.getByRole('button', { name: /^Delete selected components/ }).click();
  await confirmation.getByRole('button', { name: 'Delete BUS', exact: true }).click();
  await waitFor('the bus deleted', () => !buses().some((b) => b.name === 'North'), 20000);
  assert.deepEqual(failures, []);
});

test('a failed import shows its reason in its row of the job list', async () => {
  const broken = path.join(models, 'broken.nc');
  writeFileSync(broken, 'this is not a NetCDF file\n');
  // The analysis backend runs the import: wait until it answers.
  await page
    .waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready', null, { timeout: 120000 })
    .catch((error) => assert.fail(`the analysis backend is not ready: ${error}\n${server.output.stdout.slice(-2000)}`));
  await menu('Import', 'PyPSA NetCDF');
  const dialog = page.getByTestId('netcdf-import-dialog');
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await answerPathDialog(page, broken);
  await dialog.getByRole('button', { name: /^Import/ }).click();
  // The dialog closes itself a moment after the job is queued, and would
  // otherwise cover the job list in the pictures.
  await dialog.getByTestId('transfer-queued').waitFor();
  await dialog.waitFor({ state: 'detached', timeout: 30000 });
  const row = page.locator('tr[data-job-id]', { hasText: 'broken' }).first();
  await row.waitFor({ timeout: 30000 });
  await page.waitForFunction((el) => el?.getAttribute('data-status') === 'failed', await row.elementHandle(), { timeout: 120000 });
  const error = row.getByTestId('job-error');
  await error.waitFor();
  assert.ok(((await error.textContent()) ?? '').length > 0);
  await page.getByTestId('job-list').screenshot({ path: path.join(SCREENSHOTS, 'file-dialogs-failed-job.png') });
  await shot('file-dialogs-failed-job-page');
  assert.equal(nativeAsked(), '');
});
