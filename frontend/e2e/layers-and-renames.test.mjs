// The network tree's GeoJSON import dialog and the rename fields, end to
// end in browser mode (Debian's Chromium, the real page and commands): a
// GeoJSON file is stored as a layer through "Import GeoJSON File" (its path
// typed into the page's path dialog) and the tree lists it; a file and a
// network are renamed from their context menus by typing at once, without a
// click into the field, and Escape drops an edit. Screenshots land in
// e2e/screenshots/layers-renames-*.png.
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { answerPathDialog, createModel, invoke, openBrowserMode, SCREENSHOTS } from './support.mjs';

let opened;
let page;
let model;

before(async () => {
  opened = await openBrowserMode({
    prepare(env, home) {
      model = createModel(env, home.path);
      // The file browser opens on the model's folder.
      invoke(env, 'set_user_setting', { key: 'last_directory', value: home.path });
    },
  });
  page = opened.page;
});

after(() => opened?.close());

const shot = (name) => page.screenshot({ path: `${SCREENSHOTS}/layers-renames-${name}.png` });
const treeItem = (text) => page.locator('[role="treeitem"]', { hasText: text });
const entry = (name) => page.getByTestId('file-browser').getByText(name, { exact: true });

async function fromMenu(row, item) {
  await row.click({ button: 'right' });
  await page.getByRole('menuitem', { name: item, exact: true }).click();
  await page.getByRole('menu').waitFor({ state: 'detached' });
}

/** The name of the element that has the focus, as the page sees it. */
const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);

test('a file renamed from its context menu by typing at once; Escape drops an edit', async () => {
  await entry('northern-grid.db').waitFor();
  await fromMenu(entry('northern-grid.db'), 'Rename');
  assert.equal(await focused(), 'New name');
  await shot('file-field');
  // The name is selected: typing replaces it.
  await page.keyboard.type('nordic-grid.db');
  await page.keyboard.press('Enter');
  await entry('nordic-grid.db').waitFor();
  assert.ok(existsSync(path.join(opened.home.path, 'nordic-grid.db')));
  assert.ok(!existsSync(path.join(opened.home.path, 'northern-grid.db')));
  model.dbPath = path.join(opened.home.path, 'nordic-grid.db');

  await fromMenu(entry('nordic-grid.db'), 'Rename');
  await page.keyboard.type('other.db');
  await page.keyboard.press('Escape');
  await page.getByLabel('New name').waitFor({ state: 'detached' });
  await entry('nordic-grid.db').waitFor();
  assert.ok(!existsSync(path.join(opened.home.path, 'other.db')));
});

test('a network renamed from its context menu by typing at once', async () => {
  await fromMenu(entry('nordic-grid.db'), 'Load');
  await treeItem('Northern Grid').first().waitFor();
  await fromMenu(treeItem('Northern Grid').first(), 'Rename Network');
  assert.equal(await focused(), 'Network name');
  await page.keyboard.type('Nordic Grid');
  await shot('network-field');
  await page.keyboard.press('Enter');
  await treeItem('Nordic Grid').first().waitFor();
  assert.equal(invoke(opened.env, 'list_networks', { request: { db_path: model.dbPath } })[0].name, 'Nordic Grid');
});

test('a GeoJSON file stored as a layer through "Import GeoJSON File"; the tree lists it', async () => {
  const file = path.join(opened.home.path, 'Regions.GeoJSON');
  writeFileSync(
    file,
    JSON.stringify({
      type: 'FeatureCollection',
      features: [{ type: 'Feature', properties: { name: 'North' }, geometry: { type: 'Polygon', coordinates: [[[17, 59], [19, 59], [19, 60], [17, 59]]] } }],
    }),
  );
  await treeItem('Nordic Grid').first().click();
  const layers = treeItem('GeoJSON Layers');
  await layers.waitFor();
  await layers.getByRole('button', { name: 'Add GeoJSON Layer' }).click();
  const dialog = page.getByTestId('geojson-import-dialog');
  await dialog.waitFor();
  await dialog.getByRole('button', { name: 'Browse' }).click();
  await answerPathDialog(page, file);
  assert.equal(await dialog.getByLabel('Layer Name').inputValue(), 'Regions');
  await dialog.getByLabel('Description (Optional)').fill('Bidding zones of the north');
  await shot('geojson-dialog');
  await dialog.getByRole('button', { name: 'Import Layer' }).click();
  await dialog.getByText('GeoJSON layer imported successfully!').waitFor();
  await shot('geojson-imported');
  await dialog.waitFor({ state: 'detached' });
  // Counted at once, while the node is still collapsed.
  await layers.getByTestId('tree-count').waitFor();
  assert.equal(await layers.getByTestId('tree-count').textContent(), '1');
  assert.equal(await treeItem('Regions').count(), 0);
  await shot('geojson-counted');
  await layers.click();
  await treeItem('Regions').waitFor();
  const stored = invoke(opened.env, 'list_geojson_entries', { dbPath: model.dbPath, networkId: model.network.id });
  assert.deepEqual(
    stored.map((e) => [e.name, e.description]),
    [['Regions', 'Bidding zones of the north']],
  );
  await shot('geojson-listed');
  assert.deepEqual(opened.failures, []);
});
