// The page as a modeller meets it, in browser mode with WebGL in software:
// a network opened over the offline base map never leaves the map without
// its land; the plot card closes on a click on the map and on Escape and
// keeps its header on the map at 1280×720 with the bottom panel open; a
// double click on a network row makes it current even when its first click
// moves the tree; the component form's buttons, a chart's axis label and the
// tables' headers fit at 1280×720; a tab opened without its token says so.
// Screenshots at 1280×720 and 1920×1080 land in e2e/screenshots/modeller-*.png.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { WEBGL_FLAGS } from './map-model.mjs';
import { createSolvableModel, invoke, makeHome, openDatabaseInPage, SCREENSHOTS, serve, stop } from './support.mjs';

let home;
let env;
let server;
let url;
let browser;
let model;

const SMALL = { width: 1280, height: 720 };
const LARGE = { width: 1920, height: 1080 };

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, '');
  ({ server, url } = await serve({ ...env, VOLTARYNE_DIALOG_ANSWERS: answers }));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: WEBGL_FLAGS });
  mkdirSync(SCREENSHOTS, { recursive: true });

  // A small network near Berlin (the map fits it far in), its generator on
  // gas with an availability series to plot.
  model = createSolvableModel(env, home.path, { days: 2 });
  const { dbPath, network } = model;
  const call = (name, args) => invoke(env, name, args);
  const [generator] = call('list_components', { request: { db_path: dbPath, network_id: network.id, component_type: 'GENERATOR' } });
  const gas = call('list_carriers', { dbPath, networkId: network.id }).find((c) => c.name === 'gas').id;
  call('update_component', { request: { db_path: dbPath, component_id: generator.id, carrier_id: gas } });
  const periods = call('get_network_time_periods', { request: { db_path: dbPath, network_id: network.id } });
  call('set_timeseries_attribute', {
    dbPath,
    componentId: generator.id,
    attributeName: 'p_max_pu',
    timeseries: periods.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, value: 0.5 + 0.5 * Math.sin(p.period_index / 4) })),
    scenarioId: null,
  });
  model.generator = generator;
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  await home?.remove();
});

async function openPage(viewport = SMALL, address = url) {
  const page = await browser.newPage({ viewport });
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('dialog', (dialog) => {
    failures.push(`dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await page.goto(address);
  return { page, failures };
}

/** Waits until the base map has drawn every tile of its view. */
const baseMapDrawn = (page) => page.waitForFunction(() => window.__voltaryneMap?.map?.loaded(), null, { timeout: 60000 });

async function openNetwork(page, dbPath = model.dbPath) {
  await baseMapDrawn(page);
  await openDatabaseInPage(page, dbPath);
  await page.waitForFunction(() => window.__voltaryneMap?.onMap, null, { timeout: 60000 });
  await page.waitForFunction(() => (window.__voltaryneMap?.symbologyPasses ?? 0) > 0, null, { timeout: 60000 });
  await baseMapDrawn(page);
}

/** The pixels of a PNG that Chromium wrote (8-bit RGB or RGBA, not interlaced). */
function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('ascii', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(body[8] === 8 && channels && body[12] === 0, 'an 8-bit RGB(A) PNG');
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels: out };
}

/** The share of the map's pixels in the light offline style's land colour (#f8f8f6). */
async function landShare(page) {
  const box = await page.locator('[data-testid="map-container"]').boundingBox();
  const { channels, pixels } = decodePng(await page.screenshot({ clip: box }));
  let land = 0;
  for (let i = 0; i < pixels.length; i += channels)
    if (Math.abs(pixels[i] - 0xf8) + Math.abs(pixels[i + 1] - 0xf8) + Math.abs(pixels[i + 2] - 0xf6) < 12) land++;
  return land / (pixels.length / channels);
}

const shot = async (page, name) => writeFileSync(path.join(SCREENSHOTS, `modeller-${name}.png`), await page.screenshot());

test('the map keeps its land while a network opens, in every frame until the network is drawn', async () => {
  const { page, failures } = await openPage();
  await baseMapDrawn(page);
  const zoomOf = () => page.evaluate(() => window.__voltaryneMap.map.getZoom());
  const worldZoom = await zoomOf();
  const worldLand = await landShare(page);
  assert.ok(worldLand > 0.1, 'the world map shows land before a network opens');
  await openDatabaseInPage(page, model.dbPath);
  // Frames from the moment the file is chosen until the network is drawn
  // and styled: the map is fitted to Berlin at once, far into the atlas,
  // where land fills it. A frame taken before the map moved (on a busy
  // machine the first may be) shows the world, and must keep the world's land.
  const frames = [];
  for (let i = 0; i < 200; i++) {
    const zoomBefore = await zoomOf();
    const share = await landShare(page);
    const atWorld = zoomBefore === worldZoom || (await zoomOf()) === worldZoom;
    frames.push({ share, least: atWorld ? 0.8 * worldLand : 0.5 });
    const done = await page.evaluate(() => Boolean(window.__voltaryneMap?.onMap) && (window.__voltaryneMap?.symbologyPasses ?? 0) > 0);
    if (done && frames.length > 3) break;
  }
  await baseMapDrawn(page);
  frames.push({ share: await landShare(page), least: 0.5 });
  const zoom = await zoomOf();
  assert.ok(zoom > 10, `fitted far in (zoom ${zoom})`);
  assert.ok(
    frames.every((f) => f.share > f.least),
    `land in every frame (share, least): ${frames.map((f) => `${f.share.toFixed(2)} > ${f.least.toFixed(2)}`).join(', ')}`,
  );
  await shot(page, 'map-opened-1280x720');
  assert.deepEqual(failures, []);
  await page.close();
});

test('the plot card closes on a click on the map and on Escape, and keeps its header on the map at 1280x720 with the bottom panel open', async () => {
  const { page, failures } = await openPage();
  await openNetwork(page);
  await page.getByRole('button', { name: /^Toggle Bottom Panel/ }).click();
  await page.waitForSelector('[data-testid="bottom-panel"]');
  await page.evaluate(() => window.__voltaryneMap.map.jumpTo({ center: [13.4, 52.5], zoom: 10 }));
  await baseMapDrawn(page);

  const plot = async () => {
    const at = await page.evaluate(([lng, lat]) => {
      const map = window.__voltaryneMap.map;
      const rect = map.getContainer().getBoundingClientRect();
      const p = map.project([lng, lat]);
      return { x: rect.left + p.x, y: rect.top + p.y };
    }, [13.5, 52.55]);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.click('[role="menuitem"]:has-text("Plot")');
    await page.waitForSelector('[data-testid="component-popup"]');
    await page.waitForSelector('[data-testid="popup-chart"][data-first-period="0"]');
  };
  await plot();
  const map = await page.locator('[data-testid="map-container"]').boundingBox();
  const header = await page.locator('[data-testid="component-popup-header"]').boundingBox();
  const inside = (b) => b.y >= map.y && b.y + b.height <= map.y + map.height && b.x >= map.x && b.x + b.width <= map.x + map.width;
  assert.ok(inside(header), `the header ${JSON.stringify(header)} within the map ${JSON.stringify(map)}`);
  const select = page.getByRole('combobox', { name: 'Timeseries attribute' });
  assert.equal(await select.inputValue(), 'p_max_pu');
  await shot(page, 'popup-1280x720');

  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="component-popup"]', { state: 'detached' });

  await plot();
  // A click on the card itself keeps it; a click on the map outside it closes it.
  await page.click('[data-testid="component-popup-header"]', { position: { x: 5, y: 5 } });
  assert.ok(await page.$('[data-testid="component-popup"]'));
  await page.mouse.click(map.x + 40, map.y + 40);
  await page.waitForSelector('[data-testid="component-popup"]', { state: 'detached' });
  assert.deepEqual(failures, []);
  await page.close();
});

test('a double click on a network row makes it current, also when its first click collapses it and the tree moves', async () => {
  const second = createSolvableModel(env, home.path, { name: 'second-grid', days: 1 });
  invoke(env, 'update_network_name', { dbPath: second.dbPath, networkId: second.network.id, newName: 'Second Grid' });
  const { page, failures } = await openPage();
  await openNetwork(page, model.dbPath);
  await openNetwork(page, second.dbPath);
  const row = (name) => page.locator('[role="tree"] [data-node-key]').filter({ hasText: name }).first();
  const currentIs = (name) =>
    page.waitForFunction((n) => document.querySelector('[role="tree"] [title="Current network (visible on map)"]')?.textContent?.startsWith(n), name);
  await currentIs('Second Grid');
  await row('Solvable Grid').getByRole('button', { name: 'Set as Current Network' }).click();
  await currentIs('Solvable Grid');

  // "Solvable Grid" with its components shown, "Second Grid" below it
  // expanded, the tree scrolled to its end. (Each of these clicks is a
  // single click: Playwright counts them one by one.)
  await row('Solvable Grid').click();
  await page.locator('[role="tree"] [data-node-key$=":components"]').first().click();
  await row('Second Grid').click();
  await page.waitForFunction(() => document.querySelectorAll('[role="tree"] [data-node-key$=":time-axis"]').length === 2);
  await page.$eval('[role="tree"]', (tree) => (tree.scrollTop = tree.scrollHeight));
  const before = await row('Second Grid').boundingBox();
  await shot(page, 'tree-before-double-click-1280x720');
  // Collapsing "Second Grid" shortens the tree: its end scrolls into view and the rows move down under the pointer.
  await page.evaluate(() =>
    document.addEventListener(
      'click',
      (e) => e.detail === 2 && (window.__secondClickOn = e.target.closest('[data-node-key]')?.dataset.nodeKey ?? e.target.outerHTML.slice(0, 120)),
      true,
    ),
  );
  await page.mouse.dblclick(before.x + 60, before.y + before.height / 2);
  await currentIs('Second Grid');
  const secondOn = await page.evaluate(() => window.__secondClickOn);
  // (Chromium gives it to what lies under the pointer once the tree has moved, or to the tree itself.)
  assert.notEqual(secondOn, `${second.dbPath}:${second.network.id}`, 'the second click did not land on the row it was meant for');
  await shot(page, 'tree-after-double-click-1280x720');
  assert.equal((await page.$$('[role="tree"] [data-node-key$=":time-axis"]')).length, 2, 'the rows under "Second Grid" stay as they were');
  assert.deepEqual(failures, []);
  await page.close();
});

test("a tab opened without its token says its address lacks the launch's token, and no update error", async () => {
  const bare = url.replace(/#.*$/, '');
  const context = await browser.newContext({ viewport: SMALL });
  const page = await context.newPage();
  const checked = new Promise((resolve) => page.on('console', (m) => m.text().startsWith('Failed to check for updates:') && resolve()));
  await page.goto(bare);
  const banner = page.locator('[data-testid="connection-banner"]');
  await banner.waitFor();
  assert.equal(await banner.getAttribute('data-state'), 'missing');
  const text = await banner.textContent();
  assert.match(text, /^This tab’s address lacks the token of this launch of Voltaryne\. Open the address that `voltaryne serve` printed/);
  assert.doesNotMatch(text, /earlier launch/);
  // The update check the tab could not make is no error of its own.
  await checked;
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await page.$('[data-testid="update-banner"]'), null);
  assert.doesNotMatch(await page.textContent('body'), /Update error/);
  await shot(page, 'no-token-1280x720');
  await context.close();
});

for (const viewport of [SMALL, LARGE]) {
  const size = `${viewport.width}x${viewport.height}`;
  test(`at ${size}: the component form's buttons inside its dialog, and the tables' cut headers with their full text`, async () => {
    const { page, failures } = await openPage(viewport);
    await openNetwork(page);
    await page.getByRole('button', { name: /^Toggle Bottom Panel/ }).click();
    await shot(page, `layout-${size}`);

    // The component form for a new bus, from the map's menu.
    const mapBox = await page.locator('[data-testid="map-container"]').boundingBox();
    await page.mouse.click(mapBox.x + mapBox.width / 3, mapBox.y + mapBox.height / 3, { button: 'right' });
    await page.click('[role="menuitem"]:has-text("Add Bus")');
    const save = page.getByTestId('component-form-save');
    await page.waitForFunction(() => document.querySelector('[data-testid="component-form-save"]')?.disabled === false, null, { timeout: 30000 });
    await shot(page, `component-form-${size}`);
    const dialog = await page.getByTestId('component-form').boundingBox();
    const button = await save.boundingBox();
    assert.ok(button.y + button.height <= dialog.y + dialog.height && dialog.y + dialog.height <= viewport.height, `Save ${JSON.stringify(button)} inside ${JSON.stringify(dialog)}`);
    const onTop = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-testid="component-form-save"]') ? '' : document.elementFromPoint(x, y)?.outerHTML.slice(0, 300), {
      x: button.x + button.width / 2,
      y: button.y + button.height / 2,
    });
    assert.equal(onTop, '', 'Save is clickable where it is drawn');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByTestId('component-form').waitFor({ state: 'detached' });

    // The generators' table, opened from the tree: a header cut to its column shows its whole text on hover.
    await page.locator('[role="tree"] [data-node-key]').filter({ hasText: 'Solvable Grid' }).first().click();
    await page.locator('[role="tree"] [data-node-key$=":components"]').click();
    await page.locator('[role="tree"] [data-node-key$=":generator"]').getByRole('button', { name: 'Open in Table' }).click();
    await page.waitForSelector('[data-testid="row-Gas Hub"]', { timeout: 30000 });
    const cut = await page.$$eval('[data-testid="column-header-text"]', (spans) =>
      spans.filter((s) => s.scrollWidth > s.clientWidth).map((s) => ({ text: s.textContent, title: s.closest('button')?.title })),
    );
    assert.ok(cut.length > 0, 'some headers are cut');
    for (const header of cut) assert.equal(header.title, header.text);
    await shot(page, `table-${size}`);
    assert.deepEqual(failures, []);
    await page.close();
  });
}

test('the capacity mix after a solve: its y-axis label clear of its tick numbers, at 1280x720 and 1920x1080', async () => {
  const { page, failures } = await openPage(SMALL);
  await openNetwork(page);
  await page.keyboard.press('Alt+3');
  await page.waitForSelector('[data-testid="results-viewer"]');
  await page.click('[data-testid="solve-network"]');
  await page.waitForSelector('[data-testid="metric-card"]', { timeout: 120000 });
  await page.click('[role="tablist"][aria-label="Results views"] button:text-is("Chart Gallery")');
  await page.click('[data-testid="chart-type"]');
  await page.click('[role="menuitem"]:has-text("Capacity Mix")');
  for (const viewport of [SMALL, LARGE]) {
    await page.setViewportSize(viewport);
    await shot(page, `capacity-mix-${viewport.width}x${viewport.height}`);
    await page.waitForFunction(() => document.querySelector('text.recharts-label')?.textContent === 'Capacity (MW)', null, { timeout: 30000 });
    await page.waitForFunction(() => document.querySelectorAll('text.recharts-cartesian-axis-tick-value').length > 2);
    const overlaps = await page.evaluate(() => {
      const box = document.querySelector('text.recharts-label').getBoundingClientRect();
      const ticks = [...document.querySelectorAll('text.recharts-cartesian-axis-tick-value')].map((t) => t.getBoundingClientRect());
      return ticks.filter((t) => t.left < box.right && box.left < t.right && t.top < box.bottom && box.top < t.bottom).length;
    });
    assert.equal(overlaps, 0, `the label overlaps ${overlaps} tick numbers at ${viewport.width}x${viewport.height}`);
    await shot(page, `capacity-mix-${viewport.width}x${viewport.height}`);
  }
  assert.deepEqual(failures, []);
  await page.close();
});
