// The map end to end, in browser mode with WebGL in software (SwiftShader):
// a network of buses, generators, loads, a line and a link drawn on the
// offline base map with no request leaving the machine; a bus added by
// right-click, moved, copied and deleted, each checked in the network tree
// and in the database; the network solved from the tree by the analysis
// backend; symbology switched to carrier colours and to line usage from the
// solved flows, the drawing held against the legend. Screenshots land in
// e2e/screenshots/map-*.png.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createMapModel, rampColourAt, usageOf, WEBGL_FLAGS } from './map-model.mjs';
import { makeHome, openDatabaseInPage, SCREENSHOTS, start, stop, waitFor } from './support.mjs';

let home;
let env;
let server;
let url;
let browser;
let answers;
// One page and one model for the file: the second test goes on from what the first made.
let model;
let page;
const failures = [];
const outside = [];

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
  await home?.remove();
});

async function openModel(page, dbPath) {
  await openDatabaseInPage(page, dbPath);
  await page.waitForFunction(() => window.__voltaryneMap?.onMap, null, { timeout: 30000 });
  await waitForSymbology(page, 0);
}

const passes = (page) => page.evaluate(() => window.__voltaryneMap?.symbologyPasses ?? 0);
async function waitForSymbology(page, after) {
  await page.waitForFunction((n) => (window.__voltaryneMap?.symbologyPasses ?? 0) > n, after, { timeout: 30000 });
  // The map's workers lay out the features the pass wrote; then the frame that shows them.
  await page.waitForFunction(() => window.__voltaryneMap.map.loaded(), null, { timeout: 30000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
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

/**
 * A right-click, then an entry of the menu. A right-click made while the map
 * draws the network again (after an edit) finds no component under it and
 * opens the menu of the empty map: that menu is closed by a click on empty
 * sea and the right-click made again.
 */
async function menuAction(page, at, entry) {
  const item = page.locator(`[data-testid="map-context-menu"] button:has-text("${entry}")`);
  for (let tries = 1; ; tries++) {
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.waitForSelector('[data-testid="map-context-menu"]');
    if ((await item.count()) > 0) break;
    assert.ok(tries < 5, `no ${entry} in the menu`);
    const away = await pixelOf(page, -25, 30);
    await page.mouse.click(away.x, away.y);
  }
  await item.click();
}

/** The buses on the map, by id (a feature comes once per tile it touches). */
const busesDrawn = (page) =>
  page.evaluate(() =>
    Object.fromEntries(window.__voltaryneMap.map.querySourceFeatures('network-buss').map((f) => [f.properties.id, f.geometry.coordinates])),
  );

/** Whether the component is drawn at its stored coordinates (drawn ones are rounded to the tile grid). */
const drawnAt = (drawn, c) => drawn[c.id] && Math.abs(drawn[c.id][0] - c.longitude) < 0.05 && Math.abs(drawn[c.id][1] - c.latitude) < 0.05;

/** Waits until the tree's group row (its node key ends in ":bus", ":generator", …) counts `n`. */
// The component form creates its component as it opens; a name typed into
// its name field is stored when the field is left with Enter.
const FORM = '[data-testid="component-form"]';
const formName = (page) => page.locator(`${FORM} [data-testid="field-name"] button[aria-label="name"]`);
async function nameInForm(page, name) {
  await formName(page).click();
  const input = page.locator(`${FORM} [data-testid="field-name"] input`);
  await input.fill(name);
  await input.press('Enter');
  await formName(page).filter({ hasText: name }).waitFor();
}

async function treeCounts(page, type, n) {
  await page.waitForFunction(
    ([t, count]) => document.querySelector(`[role="tree"] [data-node-key$=":${t}"] [data-testid="tree-count"]`)?.textContent === String(count),
    [type, n],
    { timeout: 15000 },
  );
}

/**
 * Every drawn feature of these layers with its name and the colour the map
 * library evaluated for it (0–255 each).
 */
function drawnColours(page, layers) {
  return page.evaluate((ids) => {
    const map = window.__voltaryneMap.map;
    const property = { circle: 'circle', symbol: 'icon', line: 'line' };
    const seen = new Map();
    for (const f of map.queryRenderedFeatures({ layers: ids.filter((id) => map.getLayer(id)) })) {
      const c = f.layer.paint[`${property[f.layer.type]}-color`];
      // A kind is drawn by its circle layer or its symbol layer; the other is transparent.
      if (!c || f.layer.paint[`${property[f.layer.type]}-opacity`] === 0) continue;
      // Colours come premultiplied by their alpha, each 0–1.
      const a = c.a || 1;
      seen.set(f.properties.name, { id: f.properties.id, layer: f.layer.id, properties: f.properties, rgb: [c.r, c.g, c.b].map((v) => Math.round((v / a) * 255)) });
    }
    return Object.fromEntries(seen);
  }, layers);
}

/** The legend's row of a kind: its count line and its "Colored by" details with the ramp's colours and end labels. */
function legendRow(page, kind) {
  return page.evaluate((k) => {
    const row = document.querySelector(`[data-testid="legend-row-${k}"]`);
    if (!row) return null;
    const text = row.textContent;
    const ramp = [...row.querySelectorAll('.flex-1[style]')].map((s) => getComputedStyle(s).backgroundColor.match(/\d+/g).map(Number));
    const ends = [...row.querySelectorAll('.justify-between > span')].map((s) => Number(s.textContent));
    const glyph = row.querySelector('span.w-6 svg')?.firstElementChild;
    return { text, ramp, ends, glyph: glyph?.getAttribute('fill') ?? glyph?.getAttribute('stroke') ?? null };
  }, kind);
}

const near = (a, b, tolerance = 2) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

test('the network on the offline map; a bus added by right-click, moved, copied and deleted, each seen in the tree and the database', async () => {
  model = createMapModel(env, home.path);
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('response', (r) => r.status() >= 400 && failures.push(`${r.status()} ${r.url()}`));
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (!['127.0.0.1', 'localhost'].includes(u.hostname) && !['blob:', 'data:'].includes(u.protocol)) outside.push(r.url());
  });
  await page.goto(url);
  await page.waitForSelector('[data-testid="map-canvas"]');
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready');
  await openModel(page, model.dbPath);
  // The page names its icon and the icon is served (a page without one
  // has the browser ask for a favicon.ico that is not there).
  const icon = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="icon"]')?.getAttribute('href');
    return href ? (await fetch(href)).status : null;
  });
  assert.equal(icon, 200);
  assert.equal(await page.evaluate(() => window.__voltaryneMap.offline), true, 'no key: the offline base map');
  const drawn = await page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    const count = (id) => new Set(map.querySourceFeatures(id).map((f) => f.properties.id)).size;
    return { buses: count('network-buss'), generators: count('network-generators'), loads: count('network-loads'), edges: count('network-edges') };
  });
  assert.deepEqual(drawn, { buses: 4, generators: 2, loads: 2, edges: 2 });

  // The network's components in the tree.
  await page.click('[role="tree"] [role="treeitem"][aria-level="1"]');
  await page.click('[role="tree"] [data-node-key$=":components"]');
  for (const [type, n] of [['bus', 4], ['generator', 2], ['load', 2], ['line', 1], ['link', 1]]) await treeCounts(page, type, n);
  await page.click('button[aria-label="Layers"]');
  await page.waitForSelector('[data-testid="map-legend"]');
  await page.screenshot({ path: `${SCREENSHOTS}/map-default.png` });

  // Add a bus where the map is empty (the sea west of the buses).
  const spot = await pixelOf(page, 10.0, 57.5);
  await menuAction(page, spot, 'Add Bus');
  await nameInForm(page, 'Skagerrak');
  let before = await passes(page);
  await page.click('[data-testid="component-form-save"]');
  await waitForSymbology(page, before);
  const added = model.list('BUS').find((b) => b.name === 'Skagerrak');
  assert.ok(added, 'the new bus is in the database');
  assert.ok(Math.abs(added.longitude - 10.0) < 0.2 && Math.abs(added.latitude - 57.5) < 0.2, JSON.stringify(added));
  await treeCounts(page, 'bus', 5);
  assert.ok(drawnAt(await busesDrawn(page), added), 'the new bus is drawn where it was stored');
  await page.screenshot({ path: `${SCREENSHOTS}/map-bus-added.png` });
  // Its unmet-load companion carries the bus's final name, not the
  // temporary one the form created the bus under; the delete is cancelled.
  await menuAction(page, await pixelOf(page, added.longitude, added.latitude), 'Delete');
  const question = page.getByTestId('delete-confirmation');
  await question.waitFor();
  const listed = await question.innerText();
  assert.match(listed, /UNMET_LOAD: unmet_load_Skagerrak$/m, listed);
  assert.doesNotMatch(listed, /temp_/, listed);
  await page.screenshot({ path: `${SCREENSHOTS}/map-delete-bus-companion.png` });
  await question.getByRole('button', { name: 'Cancel' }).click();
  await question.waitFor({ state: 'detached' });
  assert.ok(model.list('BUS').some((b) => b.id === added.id), 'a cancelled delete keeps the bus');

  // A bus added and then cancelled leaves nothing behind (nor its unmet-load companion).
  const stored = () => ({ buses: model.list('BUS').length, loads: model.list('LOAD').length });
  const kept = stored();
  await menuAction(page, await pixelOf(page, 12.5, 57.8), 'Add Bus');
  await formName(page).waitFor();
  assert.equal(model.list('BUS').length, kept.buses + 1, 'the form has created its bus');
  await page.screenshot({ path: `${SCREENSHOTS}/map-form-draft.png` });
  await page.click(`${FORM} button:has-text("Cancel")`);
  await page.waitForSelector(FORM, { state: 'detached' });
  assert.deepEqual(stored(), kept, 'the cancelled bus is gone from the database');
  await treeCounts(page, 'bus', 5);

  // Move it: stored at the clicked point, drawn there, still one bus in the tree.
  const target = await pixelOf(page, 11.0, 56.4);
  const expected = await lngLatAt(page, target.x, target.y);
  await menuAction(page, await pixelOf(page, added.longitude, added.latitude), 'Move');
  await page.waitForFunction(() => document.body.style.cursor.includes('svg'));
  before = await passes(page);
  await page.mouse.click(target.x, target.y);
  await waitForSymbology(page, before);
  const moved = model.list('BUS').find((b) => b.name === 'Skagerrak');
  assert.ok(Math.abs(moved.longitude - expected.lng) < 0.2 && Math.abs(moved.latitude - expected.lat) < 0.2, JSON.stringify(moved));
  assert.ok(drawnAt(await busesDrawn(page), moved), 'the bus is drawn where it was moved to');
  await treeCounts(page, 'bus', 5);

  // Copy it: the placing click opens the form with the copy's name.
  await menuAction(page, await pixelOf(page, moved.longitude, moved.latitude), 'Copy');
  await page.waitForFunction(() => document.body.style.cursor.includes('svg')); // the copy source is read
  const copySpot = await pixelOf(page, 15.5, 54.8);
  await page.mouse.click(copySpot.x, copySpot.y);
  await formName(page).filter({ hasText: 'Skagerrak_copy' }).waitFor();
  before = await passes(page);
  await page.click('[data-testid="component-form-save"]');
  await waitForSymbology(page, before);
  const copy = model.list('BUS').find((b) => b.name === 'Skagerrak_copy');
  assert.ok(copy, 'the copy is in the database');
  await treeCounts(page, 'bus', 6);
  await page.screenshot({ path: `${SCREENSHOTS}/map-bus-moved-copied.png` });

  // Delete the copy, with the confirmation.
  await menuAction(page, await pixelOf(page, copy.longitude, copy.latitude), 'Delete');
  await page.waitForSelector('[data-testid="delete-confirmation"]');
  before = await passes(page);
  await page.click('[data-testid="delete-confirmation"] button:has-text("Delete")');
  await waitForSymbology(page, before);
  assert.equal(model.list('BUS').find((b) => b.name === 'Skagerrak_copy'), undefined, 'the copy is gone from the database');
  await treeCounts(page, 'bus', 5);
  assert.deepEqual(Object.keys(await busesDrawn(page)).map(Number).sort(), model.list('BUS').map((b) => b.id).sort());
  assert.match((await legendRow(page, 'bus')).text, /Buses5 items/);

  // The climate data of an empty spot: the dialog asks the analysis backend
  // (answered here in its place) for the right-clicked point.
  const asked = [];
  await page.route('**/bridge/invoke', async (route) => {
    const { cmd, args } = route.request().postDataJSON();
    if (cmd !== 'http_request') return route.continue();
    asked.push({ method: args.method, url: args.url, body: args.body && JSON.parse(args.body) });
    // A day of hourly temperatures, so that the dialog draws its chart.
    const day = {
      variable: 'temperature_2m',
      unit: '°C',
      times: Array.from({ length: 24 }, (_, h) => `2026-12-01T${String(h).padStart(2, '0')}:00`),
      values: Array.from({ length: 24 }, (_, h) => Math.round(40 * Math.sin((h / 24) * Math.PI)) / 10),
    };
    const value = args.method === 'GET' ? { variables: [{ name: 'temperature_2m' }] } : day;
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
  });
  const sea = await pixelOf(page, 8.5, 55.5);
  await menuAction(page, sea, 'Climate Data Here');
  await page.click('[data-testid="climate-dialog"] button:has-text("Get Data"):enabled');
  await page.waitForFunction(() => !document.querySelector('[data-testid="climate-dialog"] .animate-spin'));
  // The series as a line over a dashed grid, both ways.
  // Drawn once the line's drawing-in has ended (its dash as long as the line).
  await page.waitForFunction(() => {
    const curve = document.querySelector('[data-testid="climate-dialog"] .recharts-line-curve');
    const dash = curve?.getAttribute('stroke-dasharray');
    return curve && (!dash || parseFloat(dash) >= curve.getTotalLength() - 1);
  });
  const gridDashes = await page.$$eval('[data-testid="climate-dialog"] .recharts-cartesian-grid line', (lines) => [
    ...new Set(lines.map((l) => `${l.closest('.recharts-cartesian-grid-horizontal') ? 'h' : 'v'}:${l.getAttribute('stroke-dasharray')}`)),
  ]);
  assert.deepEqual(gridDashes.sort(), ['h:3 3', 'v:3 3']);
  await page.screenshot({ path: `${SCREENSHOTS}/map-climate-dialog.png` });
  const data = asked.find((a) => a.url.endsWith('/api/climate/data'));
  assert.ok(data, JSON.stringify(asked));
  assert.equal(data.body.variable, 'temperature_2m');
  // Where the map now draws the asked point: the right-clicked pixel.
  const askedAt = await pixelOf(page, data.body.longitude, data.body.latitude);
  assert.ok(Math.abs(askedAt.x - sea.x) <= 2 && Math.abs(askedAt.y - sea.y) <= 2, JSON.stringify({ body: data.body, askedAt, sea }));
  await page.click('[data-testid="climate-dialog"] button[aria-label="Close"]');
  await page.waitForSelector('[data-testid="climate-dialog"]', { state: 'detached' });
  await page.unroute('**/bridge/invoke');

  // A bus given a voltage profile, plotted: its periods under the time range.
  const east = model.list('BUS').find((b) => b.name === 'East');
  const periods = model.call('get_network_time_periods', { request: { db_path: model.dbPath, network_id: model.networkId } });
  model.call('set_timeseries_attribute', {
    dbPath: model.dbPath,
    componentId: east.id,
    attributeName: 'v_mag_pu_set',
    timeseries: periods.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, value: 1 + (p.period_index % 24) / 100 })),
    scenarioId: null,
  });
  await menuAction(page, await pixelOf(page, east.longitude, east.latitude), 'Plot');
  const range = page.locator('[data-testid="popup-time-range"]');
  await range.waitFor();
  assert.equal(await page.locator('[data-testid="component-popup"] [role="slider"]').count(), 2);
  assert.match(await range.locator('[data-testid="popup-time-range-caption"]').textContent(), /^\S.* → \S/);
  // The profile's line is drawn whole in the popup's chart card (once its
  // drawing-in has ended: no dash shorter than the line is left).
  await page.waitForFunction(() => {
    const line = document.querySelector('[data-testid="popup-chart"] path.recharts-line-curve');
    if (!line || !line.getAttribute('d')) return false;
    const dash = line.getAttribute('stroke-dasharray');
    return !dash || parseFloat(dash) >= line.getTotalLength() - 1;
  });
  await page.screenshot({ path: `${SCREENSHOTS}/map-popup-time-range.png` });

  assert.deepEqual(outside, [], 'no request leaves the machine');
  assert.deepEqual(failures, []);
});

test('solved from the tree, then coloured by carrier and by line usage as the legend says', async () => {
  assert.ok(model && page, 'the edited network on the map');
  // Solve from the tree; the analysis backend writes the flows.
  assert.deepEqual(model.flow(model.line), [], 'no flows before the solve');
  await page.click('[role="tree"] [role="treeitem"][aria-level="1"] button[aria-label="Solve Network"]');
  await page.waitForFunction(() => /Completed/.test(document.querySelector('[data-testid="job-indicator"]')?.textContent ?? ''), null, {
    timeout: 30000,
  });
  const lineFlow = model.flow(model.line);
  const linkFlow = model.flow(model.link);
  assert.equal(lineFlow.length, model.periods);
  // The wind covers 100 MW of the city; the hydro plant sends the rest down the line, and East's 20 MW through the link.
  lineFlow.forEach((p, i) => assert.ok(Math.abs(p - (i % 2 ? 80 : 99)) < 1e-6, `line p0[${i}] = ${p}`));
  linkFlow.forEach((p, i) => assert.ok(Math.abs(p - 20) < 1e-6, `link p0[${i}] = ${p}`));

  const preset = async (name) => {
    await page.click('button[aria-label="Map Symbology"]');
    await page.waitForSelector('[data-testid="symbology-modal"]');
    await page.click('[aria-label="Preset"]');
    const option = page.locator(`[role="option"]:has-text("${name}")`);
    // The option shows where it lies, clipped by nothing.
    const shown = await option.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return el.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    });
    assert.ok(shown, `${name} is seen in the list without scrolling`);
    const n = await passes(page);
    await option.click();
    await waitForSymbology(page, n);
  };

  // Colour by carrier: every component in its carrier's colour (the kind's own, shown in the legend, without a carrier).
  await preset('Color by Carrier');
  const carriers = new Map(model.call('list_carriers', { dbPath: model.dbPath, networkId: model.networkId }).map((c) => [c.id, c]));
  const byCarrier = await drawnColours(page, ['network-buss-circle', 'network-buss-symbol', 'network-generators-circle', 'network-generators-symbol', 'network-edges']);
  const kinds = { BUS: 'bus', GENERATOR: 'generator', LINE: 'line', LINK: 'link' };
  let withCarrier = 0;
  for (const type of Object.keys(kinds)) {
    const row = await legendRow(page, kinds[type]);
    assert.match(row.text, /Colored by: Carrier/, `${type}: ${row.text}`);
    for (const component of model.list(type).filter((c) => c.latitude !== null || type === 'LINE' || type === 'LINK')) {
      const colour = carriers.get(component.carrier_id)?.color;
      const shown = byCarrier[component.name];
      assert.ok(shown, `${component.name} is drawn`);
      if (colour) withCarrier++;
      assert.deepEqual(shown.rgb, hexRgb(colour ?? row.glyph), `${component.name} (carrier ${carriers.get(component.carrier_id)?.name})`);
    }
  }
  assert.ok(withCarrier >= 2, 'the wind farm and the link have carriers of their own colours');
  await page.screenshot({ path: `${SCREENSHOTS}/map-carrier-colours.png` });
  // Closer, as a modeller would look at the flows, beside the legend.
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const map = window.__voltaryneMap.map;
        map.once('idle', resolve);
        map.fitBounds([[9, 54], [23, 60]], { duration: 0, padding: { top: 40, bottom: 40, left: 40, right: 340 } });
      }),
  );
  await page.screenshot({ path: `${SCREENSHOTS}/map-carrier-colours-close.png` });

  // Line usage from the solved flows.
  await preset('Network Flow');
  const flows = await drawnColours(page, ['network-edges']);
  const mean = (values) => values.reduce((s, v) => s + v, 0) / values.length;
  for (const [name, flow, rating, kind] of [
    ['North-South', lineFlow, 100, 'line'],
    ['East HVDC', linkFlow, 100, 'link'],
  ]) {
    const { properties, rgb } = flows[name];
    assert.ok(Math.abs(properties.usage - usageOf(flow, rating)) < 1e-9, `${name}: usage ${properties.usage}`);
    assert.ok(Math.abs(properties.average_p0 - mean(flow)) < 1e-9, `${name}: mean flow ${properties.average_p0}`);
    // The legend: coloured by usage, over a ramp between two ends; the drawing takes the ramp's colour at the usage.
    const row = await legendRow(page, kind);
    assert.match(row.text, /Colored by: usage/);
    assert.match(row.text, /1 item/);
    assert.equal(row.ends.length, 2);
    const hex = row.ramp.map((c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`);
    assert.ok(near(rgb, rampColourAt(hex, row.ends[0], row.ends[1], properties.usage)), `${name} drawn ${rgb} at usage ${properties.usage}`);
  }
  // The hot line reads at the red end of the ramp, the light link at the green end.
  assert.ok(flows['North-South'].rgb[0] > flows['North-South'].rgb[1] && flows['East HVDC'].rgb[1] > flows['East HVDC'].rgb[0]);
  // The preset shows buses, lines and links only.
  assert.equal(await page.evaluate(() => window.__voltaryneMap.map.getLayoutProperty('network-generators-circle', 'visibility')), 'none');
  await page.screenshot({ path: `${SCREENSHOTS}/map-line-usage.png` });
  assert.deepEqual(outside, [], 'no request leaves the machine');
  assert.deepEqual(failures, []);
});

test('a bus deleted in the Buses table is gone from the map, with what hung on it, the view kept', async () => {
  assert.ok(model && page, 'the solved network on the map');
  const south = model.list('BUS').find((b) => b.name === 'South');
  const edgesDrawn = () =>
    page.evaluate(() => [...new Set(window.__voltaryneMap.map.querySourceFeatures('network-edges').map((f) => f.properties.name))].sort());
  assert.ok((await busesDrawn(page))[south.id], 'South is drawn');
  assert.ok((await edgesDrawn()).includes('North-South'));
  const view = await page.evaluate(() => ({ ...window.__voltaryneMap.map.getCenter(), zoom: window.__voltaryneMap.map.getZoom() }));

  await page.getByRole('tab', { name: 'Table' }).click();
  // Scrolled sideways, the generators keep their names in sight.
  await page.getByRole('combobox', { name: 'Table type' }).click();
  await page.getByRole('option', { name: 'Generators' }).click();
  await page.waitForSelector('[data-testid="database-table"][data-table-type="generator"] [data-testid="table-grid"]');
  await page.$eval('[data-testid="table-grid"]', (t) => (t.parentElement.scrollLeft = t.parentElement.scrollWidth));
  await page.waitForFunction(() => {
    const name = document.querySelector('[data-testid="table-grid"] tbody td[data-pinned="left"] [data-testid="cell-name"]');
    const box = document.querySelector('[data-testid="table-grid"]').parentElement;
    if (!(box.scrollLeft > 0 && name && name.getBoundingClientRect().left - box.getBoundingClientRect().left < 60)) return false;
    // The last columns are drawn right of the pinned name, in sight.
    const right = name.closest('td').getBoundingClientRect().right;
    const end = box.getBoundingClientRect().right;
    const heads = [...document.querySelectorAll('[data-testid="table-grid"] thead th:not([data-pinned]):not([aria-hidden])')];
    return heads.some((th) => th.textContent && th.getBoundingClientRect().left >= right - 1 && th.getBoundingClientRect().left < end);
  });
  await page.screenshot({ path: `${SCREENSHOTS}/table-pinned-name.png` });
  await page.getByRole('combobox', { name: 'Table type' }).click();
  await page.getByRole('option', { name: 'Buses' }).click();
  await page.click('[data-testid="database-table"] [aria-label="Select South"]');
  // The deletion is confirmed in the page's own dialog.
  await page.click('button[aria-label^="Delete selected components"]');
  const dialog = page.locator('[role="alertdialog"] button:has-text("Delete"), [role="dialog"] button:has-text("Delete")');
  await waitFor('the bus deleted', async () => {
    if (await dialog.count()) await dialog.first().click().catch(() => {});
    return model.list('BUS').every((b) => b.name !== 'South');
  });
  assert.equal(model.list('GENERATOR').find((g) => g.name === 'Wind South'), undefined, 'its generator went with it');
  await page.waitForSelector('[data-testid="row-South"]', { state: 'detached' });

  await page.getByRole('tab', { name: 'Map' }).click();
  await page.waitForFunction((id) => {
    const map = window.__voltaryneMap.map;
    return map.loaded() && !map.querySourceFeatures('network-buss').some((f) => f.properties.id === id);
  }, south.id, { timeout: 30000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const stored = new Set(model.list('BUS').map((b) => b.id));
  assert.ok(Object.keys(await busesDrawn(page)).every((id) => stored.has(Number(id))), 'only stored buses are drawn');
  assert.ok(!(await edgesDrawn()).includes('North-South'), 'the line to the deleted bus is gone');
  const after = await page.evaluate(() => ({ ...window.__voltaryneMap.map.getCenter(), zoom: window.__voltaryneMap.map.getZoom() }));
  assert.ok(Math.abs(after.zoom - view.zoom) < 1e-6 && Math.abs(after.lng - view.lng) < 1e-6, JSON.stringify({ view, after }));
  await page.screenshot({ path: `${SCREENSHOTS}/map-after-table-delete.png` });
  assert.deepEqual(failures, []);
  await page.close();
});
