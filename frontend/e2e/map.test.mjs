// The map end to end, in browser mode with WebGL in software (SwiftShader):
// a network of buses, generators, lines and a link drawn on the offline base
// map with no request leaving the machine; a bus added by right-click, moved,
// copied and deleted, each checked in the database; symbology switched to
// carrier colours and to line usage from stored solve outputs; the legend.
// Screenshots land in e2e/screenshots/map-*.png.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createComponent, createModel, invoke, makeHome, SCREENSHOTS, start, stop, waitFor } from './support.mjs';

export const WEBGL_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--ignore-gpu-blocklist',
];

let home;
let env;
let server;
let url;
let browser;
let answers;

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  answers = path.join(home.path, 'dialog-answers');
  server = start(['serve'], { ...env, VOLTARYNE_DIALOG_ANSWERS: answers });
  url = await waitFor('the address', () => {
    const end = server.output.stdout.indexOf('\n');
    return end >= 0 ? server.output.stdout.slice(0, end) : null;
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: WEBGL_FLAGS });
  mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  home?.remove();
});

/**
 * The end-to-end model plus what a solve leaves behind: a second generator,
 * a DC link to a fourth bus, and stored outputs — p0 of the line and the link
 * over the day's 24 periods, the line's s_nom and the link's p_nom.
 */
function solvedModel() {
  const model = createModel(env, home.path);
  const { dbPath } = model;
  const networkId = model.network.id;
  const list = (type) => invoke(env, 'list_components', { request: { db_path: dbPath, network_id: networkId, component_type: type } });
  const byName = (type, name) => list(type).find((c) => c.name === name);
  const carriers = invoke(env, 'list_carriers', { dbPath, networkId });
  const carrier = (name) => carriers.find((c) => c.name === name)?.id ?? null;
  const create = (type, name, extra) => createComponent(env, dbPath, networkId, type, name, extra);
  const north = byName('BUS', 'North').id;
  const south = byName('BUS', 'South').id;
  const east = create('BUS', 'East', { latitude: 57.7, longitude: 22.0 });
  create('GENERATOR', 'Wind South', { latitude: 55.4, longitude: 12.6, bus_id: south, carrier_id: carrier('wind') });
  const link = create('LINK', 'East HVDC', { bus0_id: north, bus1_id: east, carrier_id: carrier('DC') });
  const line = byName('LINE', 'North-South').id;
  const series = (f) => Array.from({ length: 24 }, (_, i) => ({ timestamp: 0, period_index: i, value: f(i) }));
  const setSeries = (componentId, attributeName, timeseries) =>
    invoke(env, 'set_timeseries_attribute', { dbPath, componentId, attributeName, timeseries, scenarioId: null });
  const setFloat = (componentId, attributeName, value) => invoke(env, 'set_float_attribute', { dbPath, componentId, attributeName, value, scenarioId: null });
  // The line runs hot (RMS 90 of 100), the link lightly and against its direction (RMS 20 of 100).
  setSeries(line, 'p0', series((i) => (i % 2 ? 80 : 99)));
  setFloat(line, 's_nom', 100);
  setSeries(link, 'p0', series(() => -20));
  setFloat(link, 'p_nom', 100);
  return { ...model, networkId, line, link, list };
}

async function openModel(page, dbPath) {
  appendFileSync(answers, `${JSON.stringify(dbPath)}\n`);
  await page.keyboard.press('Control+O');
  await page.waitForFunction(() => window.__voltaryneMap?.onMap, null, { timeout: 30000 });
  await waitForSymbology(page, 0);
}

const passes = (page) => page.evaluate(() => window.__voltaryneMap?.symbologyPasses ?? 0);
async function waitForSymbology(page, after) {
  await page.waitForFunction((n) => (window.__voltaryneMap?.symbologyPasses ?? 0) > n, after, { timeout: 30000 });
  await page.waitForTimeout(400); // the frame after the pass
}

/** The page pixel of a map coordinate. */
async function pixelOf(page, lng, lat) {
  return page.evaluate(
    ([x, y]) => {
      const map = window.__voltaryneMap.map;
      const rect = map.getContainer().getBoundingClientRect();
      const p = map.project([x, y]);
      return { x: rect.left + p.x, y: rect.top + p.y };
    },
    [lng, lat],
  );
}

async function lngLatAt(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      const map = window.__voltaryneMap.map;
      const rect = map.getContainer().getBoundingClientRect();
      const p = map.unproject([px - rect.left, py - rect.top]);
      return { lng: p.lng, lat: p.lat };
    },
    [x, y],
  );
}

async function menuAction(page, at, entry) {
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await page.waitForSelector('[data-testid="map-context-menu"]');
  await page.click(`[data-testid="map-context-menu"] >> text=${entry}`);
}

test('the network on the offline map: editing by right-click, symbology by carrier and by usage, the legend', async () => {
  const model = solvedModel();
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const failures = [];
  const outside = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (!['127.0.0.1', 'localhost'].includes(u.hostname) && !['blob:', 'data:'].includes(u.protocol)) outside.push(r.url());
  });
  await page.goto(url);
  await page.waitForSelector('[data-testid="map-canvas"]');
  await openModel(page, model.dbPath);
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), true, 'no key: the offline base map');
  const drawn = await page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    // Features come once per tile they touch: counted by id.
    const count = (id) => new Set(map.querySourceFeatures(id).map((f) => f.properties.id)).size;
    return { buses: count('network-buss'), generators: count('network-generators'), edges: count('network-edges') };
  });
  assert.deepEqual(drawn, { buses: 4, generators: 2, edges: 2 });
  await page.click('button[aria-label="Layers"]');
  await page.waitForSelector('[data-testid="map-legend"]');
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${SCREENSHOTS}/map-default.png` });

  // Add a bus where the map is empty (the sea west of the buses).
  const spot = await pixelOf(page, 10.0, 57.5);
  await menuAction(page, spot, 'Add Bus');
  await page.fill('#map-form-name', 'Skagerrak');
  let before = await passes(page);
  await page.click('[data-testid="map-component-form"] button[type="submit"]');
  await waitForSymbology(page, before);
  let added = model.list('BUS').find((b) => b.name === 'Skagerrak');
  assert.ok(added, 'the new bus is in the database');
  assert.ok(Math.abs(added.longitude - 10.0) < 0.2 && Math.abs(added.latitude - 57.5) < 0.2, JSON.stringify(added));
  await page.screenshot({ path: `${SCREENSHOTS}/map-bus-added.png` });

  // Move it.
  const target = await pixelOf(page, 11.0, 56.4);
  const expected = await lngLatAt(page, target.x, target.y);
  await menuAction(page, await pixelOf(page, added.longitude, added.latitude), 'Move');
  before = await passes(page);
  await page.mouse.click(target.x, target.y);
  await waitForSymbology(page, before);
  const moved = model.list('BUS').find((b) => b.name === 'Skagerrak');
  assert.ok(Math.abs(moved.longitude - expected.lng) < 0.2 && Math.abs(moved.latitude - expected.lat) < 0.2, JSON.stringify(moved));

  // Copy it.
  await menuAction(page, await pixelOf(page, moved.longitude, moved.latitude), 'Copy');
  const copySpot = await pixelOf(page, 15.5, 54.8);
  await page.waitForTimeout(200); // the copy source is read
  await page.mouse.click(copySpot.x, copySpot.y);
  await page.waitForSelector('[data-testid="map-component-form"]');
  assert.equal(await page.inputValue('#map-form-name'), 'Skagerrak_copy');
  before = await passes(page);
  await page.click('[data-testid="map-component-form"] button[type="submit"]');
  await waitForSymbology(page, before);
  const copy = model.list('BUS').find((b) => b.name === 'Skagerrak_copy');
  assert.ok(copy, 'the copy is in the database');
  await page.screenshot({ path: `${SCREENSHOTS}/map-bus-moved-copied.png` });

  // Delete the copy, with the confirmation.
  await menuAction(page, await pixelOf(page, copy.longitude, copy.latitude), 'Delete');
  await page.waitForSelector('[data-testid="delete-confirmation"]');
  before = await passes(page);
  await page.click('[data-testid="delete-confirmation"] button:has-text("Delete")');
  await waitForSymbology(page, before);
  assert.equal(model.list('BUS').find((b) => b.name === 'Skagerrak_copy'), undefined, 'the copy is gone from the database');
  assert.equal(
    await page.evaluate(() => new Set(window.__voltaryneMap.map.querySourceFeatures('network-buss').map((f) => f.properties.id)).size),
    5,
  );

  // Symbology: colour by carrier.
  const preset = async (name) => {
    await page.click('button[aria-label="Map Symbology"]');
    await page.waitForSelector('[data-testid="symbology-modal"]');
    await page.click('[aria-label="Preset"]');
    const n = await passes(page);
    await page.click(`[role="option"]:has-text("${name}")`);
    await waitForSymbology(page, n);
  };
  await preset('Color by Carrier');
  const carrierColours = await page.evaluate(() =>
    window.__voltaryneMap.map.querySourceFeatures('network-edges').map((f) => [f.properties.name, f.properties.carrier_color]),
  );
  assert.ok(carrierColours.every(([, c]) => typeof c === 'string' && c.startsWith('#')), JSON.stringify(carrierColours));
  await page.screenshot({ path: `${SCREENSHOTS}/map-carrier-colours.png` });

  // Symbology: line usage from the stored solve outputs.
  await preset('Network Flow');
  const usage = await page.evaluate(() =>
    Object.fromEntries(
      window.__voltaryneMap.map.querySourceFeatures('network-edges').map((f) => [f.properties.name, [f.properties.usage, f.properties.average_p0]]),
    ),
  );
  assert.ok(Math.abs(usage['North-South'][0] - Math.sqrt((99 * 99 + 80 * 80) / 2) / 100) < 1e-9, JSON.stringify(usage));
  assert.ok(Math.abs(usage['East HVDC'][0] - 0.2) < 1e-9 && usage['East HVDC'][1] === -20, JSON.stringify(usage));
  const legend = await page.textContent('[data-testid="map-legend"]');
  assert.match(legend, /Lines.*1 item/);
  assert.match(legend, /Colored by: usage/);
  // The preset shows buses, lines and links only.
  assert.equal(await page.evaluate(() => window.__voltaryneMap.map.getLayoutProperty('network-generators-circle', 'visibility')), 'none');
  await page.screenshot({ path: `${SCREENSHOTS}/map-line-usage.png` });
  // Closer, as a modeller would look at the flows.
  await page.click('button[aria-label="Layers"]');
  await page.evaluate(() => window.__voltaryneMap.map.fitBounds([[12, 55], [23, 60]], { duration: 0, padding: 40 }));
  await page.waitForTimeout(800);
  await page.screenshot({ path: `${SCREENSHOTS}/map-line-usage-close.png` });

  assert.deepEqual(outside, [], 'no request leaves the machine');
  assert.deepEqual(failures, []);
  await page.close();
});
