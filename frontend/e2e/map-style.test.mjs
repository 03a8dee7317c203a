// The offline base map around the network, in browser mode with WebGL in
// software (SwiftShader) at 1280×720: a theme switch and a map style switch
// recolour the base map under the network (the same map, every frame with
// the network on it, the view where it was); the "Offline base map" note is
// an icon clear of the network; zoomed in, the finer coastlines are read.
// Screenshots land in e2e/screenshots/map-style-*.png.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createMapModel, WEBGL_FLAGS } from './map-model.mjs';
import { makeHome, openDatabaseInPage, SCREENSHOTS, start, stop, waitFor } from './support.mjs';

let home;
let env;
let server;
let url;
let browser;

before(async () => {
  home = makeHome();
  env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  server = start(['serve'], { ...env, VOLTARYNE_DIALOG_ANSWERS: path.join(home.path, 'dialog-answers') });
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

/** Waits until the map has laid out and drawn everything it was given. */
async function settled(page) {
  await page.waitForFunction(() => window.__voltaryneMap.map.loaded(), null, { timeout: 30000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** The view, the network's features by source and the base map's water colour. */
const state = (page) =>
  page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    const ids = (id) => [...new Set(map.querySourceFeatures(id).map((f) => f.properties.id))].sort((a, b) => a - b);
    return {
      sameMap: map === window.__mapBefore,
      center: map.getCenter().toArray().map((v) => Number(v.toFixed(6))),
      zoom: Number(map.getZoom().toFixed(6)),
      features: Object.fromEntries(['network-buss', 'network-generators', 'network-loads', 'network-edges'].map((id) => [id, ids(id)])),
      water: map.getPaintProperty('offline-water', 'background-color'),
    };
  });

test('a theme or map style switch recolours the base map under the network and keeps the view; the note is an icon clear of the network', async () => {
  const model = createMapModel(env, home.path);
  const failures = [];
  const outside = [];
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (!['127.0.0.1', 'localhost'].includes(u.hostname) && !['blob:', 'data:'].includes(u.protocol)) outside.push(r.url());
  });
  await page.goto(url);
  await page.waitForSelector('[data-testid="map-canvas"]');
  // The world view the map opens on: land, coasts and borders drawn from the one world tile.
  await page.waitForFunction(() => window.__voltaryneMap?.map?.loaded(), null, { timeout: 30000 });
  const worldDrawn = await page.evaluate(() =>
    [...new Set(window.__voltaryneMap.map.queryRenderedFeatures().map((f) => f.layer.id).filter((id) => id.startsWith('offline-')))].sort(),
  );
  assert.deepEqual(worldDrawn, ['offline-borders', 'offline-coast', 'offline-land']);
  await page.screenshot({ path: `${SCREENSHOTS}/map-style-world.png` });
  await openDatabaseInPage(page, model.dbPath);
  await page.waitForFunction(() => (window.__voltaryneMap?.symbologyPasses ?? 0) > 0, null, { timeout: 30000 });
  await settled(page);

  // The note: an icon, its text only on a click, clear of every component drawn.
  const note = page.locator('[data-testid="offline-note"]');
  assert.equal(await note.innerText(), '', 'collapsed to its icon');
  const box = await note.boundingBox();
  const drawn = await page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    const rect = map.getContainer().getBoundingClientRect();
    const points = [];
    for (const id of ['network-buss', 'network-generators', 'network-loads', 'network-edges'])
      for (const f of map.querySourceFeatures(id)) {
        const coordinates = f.geometry.type === 'Point' ? [f.geometry.coordinates] : f.geometry.coordinates;
        for (const [a, b] of coordinates.map((c, i) => [c, coordinates[i + 1] ?? c]))
          for (let t = 0; t <= 1; t += 0.05) {
            const p = map.project([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
            points.push({ name: f.properties.name, x: rect.left + p.x, y: rect.top + p.y });
          }
      }
    return points;
  });
  assert.ok(drawn.length > 0);
  // A symbol reaches about 12 px from its point.
  const covered = drawn.filter((p) => p.x > box.x - 12 && p.x < box.x + box.width + 12 && p.y > box.y - 12 && p.y < box.y + box.height + 12);
  assert.deepEqual(covered, [], 'the note covers none of the network');
  await page.screenshot({ path: `${SCREENSHOTS}/map-style-fitted.png` });
  await note.getByRole('button', { name: 'Offline base map' }).click();
  await note.getByText('Add a MapTiler key').waitFor();
  await page.screenshot({ path: `${SCREENSHOTS}/map-style-note-open.png` });
  await note.getByRole('button', { name: 'Offline base map' }).click();

  // Every frame from here on has the network and the base map on it.
  await page.evaluate(() => {
    const map = window.__voltaryneMap.map;
    window.__mapBefore = map;
    const visible = (id) => map.getLayer(id) && map.getLayoutProperty(id, 'visibility') !== 'none';
    const shown = map.getStyle().layers.filter((l) => l.id.startsWith('network-') && visible(l.id)).map((l) => l.id);
    window.__frames = { all: 0, bare: 0, styleLoads: 0, shown };
    map.on('render', () => {
      window.__frames.all += 1;
      if (!shown.every(visible) || !map.getLayer('offline-land')) window.__frames.bare += 1;
    });
    map.on('style.load', () => (window.__frames.styleLoads += 1));
  });
  const light = await state(page);
  assert.equal(light.sameMap, true);
  assert.equal(light.water, '#dbe7f0');
  assert.ok(light.features['network-buss'].length >= 4, JSON.stringify(light.features));

  const switches = [
    ['the theme to dark', () => page.getByRole('button', { name: /^Toggle Theme/ }).click(), '#111a24', 'dark'],
    ['the map style to satellite', () => page.getByRole('button', { name: 'Map Style: Dark' }).click(), '#1f3a4d', 'satellite'],
    ['the map style back from satellite', () => page.getByRole('button', { name: 'Map Style: Satellite' }).click(), '#111a24', 'dark'],
    ['the theme to light', () => page.getByRole('button', { name: /^Toggle Theme/ }).click(), '#dbe7f0', 'light'],
  ];
  for (const [what, act, water, name] of switches) {
    await act();
    await page.waitForFunction((w) => window.__voltaryneMap.map.getPaintProperty('offline-water', 'background-color') === w, water, {
      timeout: 15000,
    });
    await settled(page);
    const now = await state(page);
    assert.deepEqual(now, { ...light, water }, what);
    await page.screenshot({ path: `${SCREENSHOTS}/map-style-${name}.png` });
  }
  const frames = await page.evaluate(() => window.__frames);
  assert.ok(frames.all > 0);
  assert.ok(frames.shown.some((id) => id.startsWith('network-buss')), JSON.stringify(frames.shown));
  assert.deepEqual({ bare: frames.bare, styleLoads: frames.styleLoads }, { bare: 0, styleLoads: 0 }, 'no frame without the network, no style loaded again');

  // Zoomed in, the 1:50m coastlines take over from the 1:110m ones.
  await page.evaluate(() => window.__voltaryneMap.map.jumpTo({ center: [12, 56], zoom: 5 }));
  await page.waitForFunction(() => window.__voltaryneMap.map.queryRenderedFeatures({ layers: ['offline-coast-detail'] }).length > 0, null, {
    timeout: 30000,
  });
  await settled(page);
  const layersDrawn = await page.evaluate(() =>
    [...new Set(window.__voltaryneMap.map.queryRenderedFeatures().map((f) => f.layer.id).filter((id) => id.startsWith('offline-')))].sort(),
  );
  assert.deepEqual(layersDrawn, ['offline-borders-detail', 'offline-coast-detail', 'offline-land-detail']);
  await page.screenshot({ path: `${SCREENSHOTS}/map-style-detail.png` });

  assert.deepEqual(outside, [], 'no request leaves the machine');
  assert.deepEqual(failures, []);
  await page.close();
});
