// The map in the desktop window under Xvfb, driven in the window's own page
// (WebKitWebDriver): the window opens a database (Ctrl+O answered from a
// script) and draws the network on the offline base map; a bus is added by
// right-click, moved, copied and deleted; the network is solved from the
// tree; the symbology is switched to carrier colours and to line usage. The
// controls and the map's places (a coordinate's pixel) come from the
// window's page; what the window did is read back through the commands (the
// components, the solved flows, the carriers' colours), and whether the map
// draws it is counted in the window's picture (xwd) around those places.
// Screenshots: e2e/screenshots/window-map-*.png.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { createMapModel, rampColourAt, usageOf } from './map-model.mjs';
import { countPixels, makeHome, openWindow, photograph, SCREENSHOTS, startXvfb, stop, waitFor, writePng } from './support.mjs';

let xvfb;
let windowHome;

before(async () => {
  xvfb = await startXvfb();
  windowHome = makeHome();
});

after(async () => {
  xvfb?.stop();
  await windowHome?.remove();
});

const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const near = (target, tolerance) => (r, g, b) =>
  Math.abs(r - target[0]) <= tolerance && Math.abs(g - target[1]) <= tolerance && Math.abs(b - target[2]) <= tolerance;

test('in the window: a bus added by right-click, moved, copied and deleted; the network solved; carrier colours, then line usage', { timeout: 300000 }, async () => {
  const winEnv = { ...process.env, ...windowHome.env };
  const model = createMapModel(winEnv, windowHome.path);
  const answers = path.join(windowHome.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const win = await openWindow(windowHome, xvfb.display, { ...winEnv, VOLTARYNE_DIALOG_ANSWERS: answers, LIBGL_ALWAYS_SOFTWARE: '1' });
  const { page, id } = win;

  // The window's picture (RGBA), and the wait for it to hold still.
  const picture = () => photograph(xvfb.display, id);
  const save = (name, image) => {
    writePng(path.join(SCREENSHOTS, `window-map-${name}.png`), image.width, image.height, image.rgba);
    return image;
  };
  /** Waits until two pictures in a row are the same, and answers it. */
  const settled = async () => {
    let last = picture();
    for (const deadline = performance.now() + 30000; performance.now() < deadline; ) {
      await new Promise((r) => setTimeout(r, 150));
      const next = picture();
      if (next.rgba.equals(last.rgba)) return next;
      last = next;
    }
    throw new Error('the window kept changing');
  };

  // The map as the window's page has it: a coordinate's pixel, its drawing passes.
  const pixelOf = (lng, lat) =>
    page.evaluate(
      (x, y) => {
        const map = window.__voltaryneMap.map;
        const rect = map.getContainer().getBoundingClientRect();
        const p = map.project([x, y]);
        return { x: Math.round(rect.left + p.x), y: Math.round(rect.top + p.y) };
      },
      lng,
      lat,
    );
  const passes = () => page.evaluate(() => window.__voltaryneMap?.symbologyPasses ?? 0);
  /** Waits for a drawing pass after the `n`th, and for the map to have laid out what it drew. */
  const pass = async (n) => {
    await page.waitFor('the map drawn again', (after) => (window.__voltaryneMap?.symbologyPasses ?? 0) > after, [n], 40000);
    await page.waitFor('the map laid out', () => window.__voltaryneMap.map.loaded(), [], 40000);
  };
  /** Where the page draws a bus: its coordinates. */
  const pageBus = (name) =>
    page.evaluate((n) => window.__voltaryneMap.map.querySourceFeatures('network-buss').find((f) => f.properties.name === n)?.geometry.coordinates, name);
  const buses = () => model.list('BUS');

  const menu = { testId: 'map-context-menu' };
  /**
   * A right-click on the map, then an entry of its menu. A right-click made
   * while the map draws the network again (after an edit) finds no
   * component under it and opens the menu of the empty map: such a menu is
   * closed by a click on empty sea and the right-click made again.
   */
  const menuAction = async (at, entry) => {
    const away = await pixelOf(-25, 30);
    const item = { css: '[data-testid="map-context-menu"] button', text: entry };
    for (let tries = 1; ; tries++) {
      win.rightClick(at);
      await page.element(menu);
      if ((await page.all(item)).length > 0) break;
      assert.ok(tries < 5, `no ${entry} in the window's menu`);
      await page.click(away);
      await page.gone(menu);
    }
    await page.clickOn(item);
    await page.gone(menu);
  };
  /** Clicks a control that changes the network and waits for the change stored and drawn; answers what `stored` gives. */
  const submit = async (query, what, stored) => {
    const n = await passes();
    await page.clickOn(query);
    const value = await waitFor(what, stored, 30000);
    await pass(n);
    return value;
  };
  // The buses' blue (#3B82F6), around a spot of the window's map.
  const busBlue = near([0x3b, 0x82, 0xf6], 30);
  const busAt = (image, { x, y }, colour = busBlue) => countPixels(image, { left: x - 6, right: x + 6, top: y - 6, bottom: y + 6 }, colour) > 10;
  /** Waits until the window draws a bus at each spot of `present` and none at those of `absent`, and answers the settled picture. */
  const drawn = async (what, present, absent = []) => {
    for (const deadline = performance.now() + 30000; ; ) {
      const image = await settled();
      if (present.every((at) => busAt(image, at)) && absent.every((at) => !busAt(image, at))) return image;
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    }
  };
  // The component form creates its component as it opens (its Save button
  // is disabled until then) and stores a name when its field is left with
  // Enter; Save keeps the component.
  const save_ = { testId: 'component-form-save' };
  const nameField = { css: '[data-testid="component-form"] [data-testid="field-name"] button[aria-label="name"]' };
  /** Names the form's component; answers once the name is stored. */
  const nameInForm = async (name) => {
    await page.element(save_, { enabled: true });
    await page.clickOn(nameField);
    await page.fill({ css: '[data-testid="component-form"] [data-testid="field-name"] input' }, name);
    await page.press('Enter');
    await page.element({ ...nameField, text: name });
    return waitFor(`the name ${name} stored`, () => buses().find((b) => b.name === name), 20000);
  };

  try {
    // Open the model. The window draws it on the offline base map: its land (#f8f8f6) and the buses' blue (#3B82F6).
    await page.press('Control+O');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    await page.waitFor('the map', () => window.__voltaryneMap?.onMap, [], 40000);
    await pass(0);
    const box = await page.boxOf({ testId: 'map-container' });
    const area = { left: Math.ceil(box.left), right: Math.floor(box.right), top: Math.ceil(box.top), bottom: Math.floor(box.bottom) };
    const land = near([0xf8, 0xf8, 0xf6], 3);
    await waitFor(
      'the network on the map',
      () => {
        const image = picture();
        return countPixels(image, area, land) > 5000 && countPixels(image, area, busBlue) > 100;
      },
      40000,
    );
    // The network's components in the tree.
    await page.clickOn({ css: '[role="tree"] [role="treeitem"][aria-level="1"]' });
    await page.clickOn({ css: '[role="tree"] [data-node-key$=":components"]' });
    save('network', await settled());

    // Add a bus where the map is empty (the sea west of the buses).
    await menuAction(await pixelOf(10.0, 57.5), 'Add Bus');
    await nameInForm('Skagerrak');
    save('bus-form', await settled());
    const added = await submit(save_, 'the added bus', () => buses().find((b) => b.name === 'Skagerrak'));
    assert.ok(Math.abs(added.longitude - 10.0) < 0.3 && Math.abs(added.latitude - 57.5) < 0.3, JSON.stringify(added));
    save('bus-added', await drawn('the added bus on the map', [await pixelOf(added.longitude, added.latitude)]));

    // Move it: the next click on the map places it.
    await menuAction(await pixelOf(...(await pageBus('Skagerrak'))), 'Move');
    await page.waitFor('the placing cursor', () => document.body.style.cursor.includes('svg'));
    const n = await passes();
    await page.click(await pixelOf(11.0, 56.4));
    const moved = await waitFor('the moved bus', () => buses().find((b) => b.name === 'Skagerrak' && Math.abs(b.latitude - 56.4) < 0.3), 20000);
    await pass(n);
    assert.ok(Math.abs(moved.longitude - 11.0) < 0.3, JSON.stringify(moved));
    save('bus-moved', await drawn('the bus moved on the map', [await pixelOf(moved.longitude, moved.latitude)], [await pixelOf(added.longitude, added.latitude)]));

    // Copy it: once the copy source is read, the placing click opens the form with the copy's name.
    await menuAction(await pixelOf(11.0, 56.4), 'Copy');
    await page.waitFor('the placing cursor', () => document.body.style.cursor.includes('svg'));
    await page.click(await pixelOf(15.5, 54.8));
    await page.element({ ...nameField, text: 'Skagerrak_copy' });
    await page.element(save_, { enabled: true });
    const copy = await submit(save_, 'the copy', () => buses().find((b) => b.name === 'Skagerrak_copy'));
    save('bus-copied', await drawn('the copy on the map', [await pixelOf(copy.longitude, copy.latitude), await pixelOf(moved.longitude, moved.latitude)]));

    // Delete the copy, with the confirmation.
    const confirmDelete = { css: '[data-testid="delete-confirmation"] button', text: 'Delete' };
    await menuAction(await pixelOf(...(await pageBus('Skagerrak_copy'))), 'Delete');
    await submit(confirmDelete, 'the copy deleted', () => !buses().some((b) => b.id === copy.id));
    assert.deepEqual(buses().map((b) => b.name).sort(), ['East', 'North', 'Null Island', 'Skagerrak', 'South']);
    save('bus-deleted', await drawn('the copy gone from the map', [await pixelOf(moved.longitude, moved.latitude)], [await pixelOf(copy.longitude, copy.latitude)]));

    // Solve from the tree.
    await page.clickOn({ css: '[role="tree"] [role="treeitem"][aria-level="1"] button[aria-label="Solve Network"]' });
    const lineFlow = await waitFor('the flows solved in the window', () => model.flow(model.line).length > 0 && model.flow(model.line), 60000);
    const linkFlow = model.flow(model.link);

    const preset = async (name) => {
      await page.clickOn({ css: 'button[aria-label="Map Symbology"]' });
      await page.clickOn({ css: '[aria-label="Preset"]' });
      const before = await passes();
      await page.clickOn({ role: 'option', name });
      await pass(before);
    };

    // Colour by carrier: the window shows the link in the DC carrier's colour, the line and the buses in AC's.
    const carriers = model.call('list_carriers', { dbPath: model.dbPath, networkId: model.networkId });
    const colourOf = (name) => hexRgb(carriers.find((c) => c.name === name).color);
    const pixels = (image, colour, tolerance) => countPixels(image, area, near(colour, tolerance));
    /** Waits until the window shows each colour on more than `least` pixels of the map. */
    const shows = (what, colours, tolerance, least) =>
      waitFor(
        what,
        () => {
          const image = picture();
          return colours.every((c) => pixels(image, c, tolerance) > least(c)) && image;
        },
        30000,
      );
    const plain = picture();
    await preset('Color by Carrier');
    await shows('the carriers’ colours', [colourOf('DC'), colourOf('AC')], 10, (c) => Math.max(15, 4 * pixels(plain, c, 10)));
    // The buses too: the map library draws them anew in the carrier's colour once its worker has the new features.
    const north = await pixelOf(...(await pageBus('North')));
    await waitFor('North in the AC colour', () => busAt(picture(), north, near(colourOf('AC'), 10)), 30000);
    save('carrier-colours', await settled());

    // Line usage from the solved flows: the line and the link each in the legend ramp's colour at its usage.
    await preset('Network Flow');
    // The legend's ramp, read from the window's legend.
    await page.clickOn({ css: 'button[aria-label="Layers"]' });
    await page.element({ testId: 'legend-row-line' });
    const ramp = await page.evaluate(() => {
      const row = document.querySelector('[data-testid="legend-row-line"]');
      return {
        colours: [...row.querySelectorAll('.flex-1[style]')].map((s) => getComputedStyle(s).backgroundColor.match(/\d+/g).map(Number)),
        ends: [...row.querySelectorAll('.justify-between > span')].map((s) => Number(s.textContent)),
      };
    });
    save('line-usage-legend', await settled());
    await page.clickOn({ css: 'button[aria-label="Layers"]' });
    await page.gone({ testId: 'legend-row-line' });
    const hex = ramp.colours.map((c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`);
    const [lineColour, linkColour] = [lineFlow, linkFlow].map((flow) => rampColourAt(hex, ramp.ends[0], ramp.ends[1], usageOf(flow, 100)));
    await shows('the line and the link in their usage colours', [lineColour, linkColour], 6, () => 30);
    save('line-usage', await settled());

    // A bus deleted in the Buses table (opened from the tree) is gone from
    // the map with its generator and its line, once the map is shown again.
    const south = buses().find((b) => b.name === 'South');
    const [southAt, northAt] = [await pixelOf(south.longitude, south.latitude), await pixelOf(...(await pageBus('North')))];
    const lineShown = (image) => pixels(image, lineColour, 6) > 30;
    assert.ok(lineShown(picture()), 'the line to South is drawn');
    await page.clickOn({ css: '[role="tree"] [data-node-key$=":bus"] button[aria-label="Open in Table"]' });
    await page.clickOn({ css: '[data-testid="database-table"][data-table-type="bus"] [aria-label="Select South"]' });
    save('table-south-selected', await settled());
    await page.clickOn({ css: 'button[aria-label^="Delete selected components"]' });
    save('table-delete-confirmation', await settled());
    await page.clickOn(confirmDelete);
    await waitFor('South deleted', () => !buses().some((b) => b.id === south.id), 20000);
    assert.ok(!model.list('GENERATOR').some((g) => g.bus_id === south.id), 'its generator went with it');
    await page.gone({ testId: 'row-South' });
    await page.clickOn({ role: 'tab', name: 'Map', exact: true });
    const shown = await drawn('the map without South', [northAt], [southAt]);
    assert.ok(!lineShown(shown), 'the line to South is gone');
    save('after-table-delete', shown);
  } catch (error) {
    save('failure', picture());
    console.log(windowHome.readLog().split('\n').slice(-40).join('\n'));
    throw error;
  } finally {
    const { code } = await stop(win.app);
    assert.equal(code, 0, win.app.output.stderr);
  }
});

// The map stays drawn while the right panel narrows its area and after the
// panel closes again, in a window that paints without GPU compositing (as
// openWindow starts it, and as WebKitGTK paints where it cannot composite
// with GL): there a resized map once showed nothing until something on it
// changed. The map's area comes from the window's page; each picture is
// taken once the window has held still, so a frame from before the resize
// is not taken for the map redrawn. Saved as
// e2e/screenshots/window-map-right-panel-*.png.
test('the window keeps the map drawn while the right panel opens and closes', async () => {
  const { createModel } = await import('./support.mjs');
  const screen = await startXvfb();
  const own = makeHome();
  const env = { ...process.env, ...own.env };
  const model = createModel(env, own.path);
  const answers = path.join(own.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  let win;
  try {
    win = await openWindow(own, screen.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers, LIBGL_ALWAYS_SOFTWARE: '1' });
    const { page } = win;
    // The offline style's land (#f8f8f6) and water (#dbe7f0), the buses' blue (#3B82F6).
    const land = near([0xf8, 0xf8, 0xf6], 3);
    const water = near([0xdb, 0xe7, 0xf0], 3);
    const blue = (r, g, b) => r < 90 && g > 100 && g < 160 && b > 220;
    // The map's area as the window's page lays it out now, above the offline notice and the scale.
    const mapArea = async () => {
      const box = await page.boxOf({ testId: 'map-container' });
      return { left: Math.ceil(box.left), right: Math.floor(box.right), top: Math.ceil(box.top) + 40, bottom: Math.floor(box.bottom) - 80 };
    };
    const mapDrawn = (image, area) =>
      countPixels(image, area, land) > 5000 && countPixels(image, area, water) > 5000 && countPixels(image, area, blue) > 100;
    const settledOn = (what, name, ready) => {
      let last = null;
      let since = 0;
      return waitFor(
        what,
        () => {
          const image = win.shot(name);
          if (!last || !image.rgba.equals(last.rgba)) [last, since] = [image, performance.now()];
          return ready(image) && performance.now() - since >= 500;
        },
        40000,
      );
    };

    await page.press('Control+O');
    await page.waitFor('the map', () => window.__voltaryneMap?.onMap, [], 40000);
    const full = await mapArea();
    await settledOn('the network on the map, at rest', 'window-map-right-panel-before.png', (image) => mapDrawn(image, full));
    await page.press('Control+Alt+B');
    await page.waitFor('the map narrowed', (right) => document.querySelector('[data-testid="map-container"]').getBoundingClientRect().right < right - 100, [full.right]);
    const narrow = await mapArea();
    await settledOn('the map drawn beside the right panel', 'window-map-right-panel-open.png', (image) => mapDrawn(image, narrow));
    await page.press('Control+Alt+B');
    await page.waitFor('the map widened', (right) => document.querySelector('[data-testid="map-container"]').getBoundingClientRect().right >= right, [full.right]);
    await settledOn('the map drawn across the window again', 'window-map-right-panel-closed.png', (image) => mapDrawn(image, full));
  } finally {
    const ended = win && (await stop(win.app));
    screen.stop();
    await own.remove();
    if (ended) assert.equal(ended.code, 0, win.app.output.stderr);
  }
});
