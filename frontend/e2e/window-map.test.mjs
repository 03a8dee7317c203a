// The map in the desktop window under Xvfb: the window opens a database
// (Ctrl+O answered from a script) and draws the network on the offline base
// map; a bus is added by right-click, moved, copied and deleted; the network
// is solved from the tree; the symbology is switched to carrier colours and
// to line usage. The window's page cannot be queried from here, so each
// control is first found in the same page in browser mode (Chromium with
// WebGL in software, at the window's size, on an identical model), then
// clicked in the window at that place. What the window did is read back
// through the commands (the components, the solved flows, the carriers'
// colours) and from its picture: each step waits for a command's answer or
// for the picture to change and settle. Screenshots:
// e2e/screenshots/window-map-*.png.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createMapModel, rampColourAt, usageOf, WEBGL_FLAGS } from './map-model.mjs';
import {
  afterWindowChange,
  countPixels,
  makeHome,
  openDatabaseInPage,
  openWindow,
  photograph,
  regionOfBox,
  regionPixels,
  serve,
  SCREENSHOTS,
  startXvfb,
  stop,
  waitFor,
  writePng,
} from './support.mjs';

let xvfb;
let windowHome;
let browserHome;
let server;
let browser;

before(async () => {
  xvfb = await startXvfb();
  [windowHome, browserHome] = [makeHome(), makeHome()];
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  xvfb?.stop();
  await windowHome?.remove();
  await browserHome?.remove();
});

/** How many rows, from the first to the last, differ between two pictures of one size. */
function changedRows(a, b) {
  const row = a.width * 4;
  let first = -1;
  let last = -1;
  for (let y = 0; y < a.height; y++)
    if (a.rgba.compare(b.rgba, y * row, (y + 1) * row, y * row, (y + 1) * row) !== 0) {
      if (first < 0) first = y;
      last = y;
    }
  return first < 0 ? 0 : last - first + 1;
}

const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const near = (target, tolerance) => (r, g, b) =>
  Math.abs(r - target[0]) <= tolerance && Math.abs(g - target[1]) <= tolerance && Math.abs(b - target[2]) <= tolerance;

test('in the window: a bus added by right-click, moved, copied and deleted; the network solved; carrier colours, then line usage', { timeout: 300000 }, async () => {
  // The window, on its model, and the page that finds the controls, on the same model; both start at once.
  const winEnv = { ...process.env, ...windowHome.env };
  const model = createMapModel(winEnv, windowHome.path);
  const answers = path.join(windowHome.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const brEnv = { ...process.env, ...browserHome.env };
  delete brEnv.DISPLAY;
  const mirror = path.join(browserHome.path, path.basename(model.dbPath));
  copyFileSync(model.dbPath, mirror);
  const brAnswers = path.join(browserHome.path, 'dialog-answers');
  const [win, page] = await Promise.all([
    openWindow(windowHome, xvfb.display, { ...winEnv, VOLTARYNE_DIALOG_ANSWERS: answers, LIBGL_ALWAYS_SOFTWARE: '1' }),
    (async () => {
      let url;
      ({ server, url } = await serve({ ...brEnv, VOLTARYNE_DIALOG_ANSWERS: brAnswers }));
      browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: WEBGL_FLAGS });
      const opened = await browser.newPage();
      await opened.goto(url);
      return opened;
    })(),
  ]);
  const { xdotool, id } = win;
  // The page at the window's size.
  const [width, height] = /Geometry: (\d+)x(\d+)/.exec(xdotool('getwindowgeometry', id)).slice(1).map(Number);
  await page.setViewportSize({ width, height });
  await page.getByTestId('main-layout').waitFor();

  // The window's picture (RGBA), and the waits on it.
  const picture = () => photograph(xvfb.display, id);
  const save = (name, image) => {
    writePng(path.join(SCREENSHOTS, `window-map-${name}.png`), image.width, image.height, image.rgba);
    return image;
  };
  /** Waits until two pictures in a row are the same, and answers it. */
  const settled = async () => {
    let last = picture();
    for (const deadline = Date.now() + 20000; Date.now() < deadline; ) {
      await new Promise((r) => setTimeout(r, 150));
      const next = picture();
      if (next.rgba.equals(last.rgba)) return next;
      last = next;
    }
    throw new Error('the window kept changing');
  };
  /** Does `act`, then waits until the window looks otherwise and has held still; answers that picture. */
  const changes = (what, act, timeoutMs = 20000) =>
    afterWindowChange({ display: xvfb.display, id, region: { left: 0, right: width, top: 0, bottom: height }, what, timeoutMs }, act);

  // Where things are: the page's pixel of a map coordinate, the middle of a control.
  const pixelOf = (lng, lat) =>
    page.evaluate(
      ([x, y]) => {
        const map = window.__voltaryneMap.map;
        const rect = map.getContainer().getBoundingClientRect();
        const p = map.project([x, y]);
        return { x: Math.round(rect.left + p.x), y: Math.round(rect.top + p.y) };
      },
      [lng, lat],
    );
  const middle = async (selector) => {
    const box = await page.locator(selector).first().boundingBox();
    assert.ok(box, `no ${selector} in the page`);
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  };
  const clickWindow = ({ x, y }, button = '1') => xdotool('mousemove', '--window', id, String(x), String(y), 'click', button);
  const passes = () => page.evaluate(() => window.__voltaryneMap?.symbologyPasses ?? 0);
  const pagePass = (after) => page.waitForFunction((n) => (window.__voltaryneMap?.symbologyPasses ?? 0) > n, after, { timeout: 30000 });

  /** Clicks a control in the page, then in the window, and waits for the window to show what it did. */
  const click = async (selector, what) => {
    const place = await middle(selector);
    const [, shown] = await Promise.all([page.click(selector), changes(what, () => clickWindow(place))]);
    return shown;
  };
  /** A right-click on the map, then an entry of its menu, in the page and in the window. */
  // A right-click made while the map draws the network again (after an
  // edit) finds no component under it and opens the menu of the empty map:
  // such a menu is closed by a click on empty sea and the right-click made
  // again. In the window the menu is told by its height, from the part of
  // the picture that the right-click changed.
  const menuAction = async (at, entry) => {
    const item = `[data-testid="map-context-menu"] button:has-text("${entry}")`;
    const away = await pixelOf(-25, 30);
    for (let tries = 1; ; tries++) {
      await page.mouse.click(at.x, at.y, { button: 'right' });
      await page.getByTestId('map-context-menu').waitFor();
      if ((await page.locator(item).count()) > 0) break;
      assert.ok(tries < 5, `no ${entry} in the page's menu`);
      await page.mouse.click(away.x, away.y);
    }
    const { height } = await page.getByTestId('map-context-menu').boundingBox();
    for (let tries = 1; ; tries++) {
      const before = picture();
      const after = await changes('the context menu', () => clickWindow(at, '3'));
      if (Math.abs(changedRows(before, after) - height) < height / 4) break;
      assert.ok(tries < 5, `no ${entry} in the window's menu`);
      await changes('the menu closed', () => clickWindow(away));
    }
    await click(item, `the menu closed by ${entry}`);
  };
  /**
   * Clicks a control that changes the network, in the window and in the
   * page, and waits for the page to draw it and for the window's change to
   * be stored (`stored`, read through the commands); answers what that gives.
   */
  const submit = async (selector, what, stored) => {
    const place = await middle(selector);
    const n = await passes();
    clickWindow(place);
    const [value] = await Promise.all([waitFor(what, stored, 20000), page.click(selector).then(() => pagePass(n))]);
    return value;
  };
  /** Where the page draws a bus: its coordinates. */
  const pageBus = (name) =>
    page.evaluate((n) => window.__voltaryneMap.map.querySourceFeatures('network-buss').find((f) => f.properties.name === n)?.geometry.coordinates, name);
  const buses = () => model.list('BUS');
  // The buses' blue (#3B82F6), around a spot of the window's map.
  const busBlue = near([0x3b, 0x82, 0xf6], 30);
  const busAt = (image, { x, y }, colour = busBlue) => countPixels(image, { left: x - 6, right: x + 6, top: y - 6, bottom: y + 6 }, colour) > 10;
  /**
   * Waits until the window draws a bus at each spot of `present` and none at
   * those of `absent` (after an edit the map draws the network anew, at first
   * transparent), and answers the settled picture.
   */
  const drawn = async (what, present, absent = []) => {
    for (const deadline = Date.now() + 20000; ; ) {
      const image = await settled();
      if (present.every((at) => busAt(image, at)) && absent.every((at) => !busAt(image, at))) return image;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    }
  };
  // The component form creates its component as it opens and stores a name
  // when its field is left with Enter; Save keeps the component.
  const form = '[data-testid="component-form-save"]';
  const nameField = '[data-testid="component-form"] [data-testid="field-name"] button[aria-label="name"]';
  /** Waits until the window's Save button is drawn as the page's enabled one (it is greyed while the component is made). */
  const formReady = async () => {
    await page.locator(form).and(page.locator(':enabled')).waitFor();
    const place = await middle(form);
    const box = await page.locator(form).boundingBox();
    const rgb = await page.locator(form).evaluate((el) => getComputedStyle(el).backgroundColor.match(/\d+/g).slice(0, 3).map(Number));
    const x = Math.round(box.x + 3);
    const spot = { left: x - 1, right: x + 1, top: place.y - 1, bottom: place.y + 1 };
    await waitFor('the form ready in the window', () => countPixels(picture(), spot, near(rgb, 12)) > 0, 20000);
    await settled();
  };
  /** Names the form's component in the page and in the window; answers once the window's name is stored. */
  const nameInForm = async (name) => {
    await formReady();
    await click(nameField, 'the name field opened');
    const input = page.locator('[data-testid="component-form"] [data-testid="field-name"] input');
    await input.fill(name);
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '20', name);
    await input.press('Enter');
    xdotool('key', 'Return');
    await page.locator(nameField).filter({ hasText: name }).waitFor();
    return waitFor(`the name ${name} stored`, () => buses().find((b) => b.name === name), 20000);
  };

  try {
    // Open the model in both. The window draws it on the offline base map: its land (#f8f8f6) and the buses' blue (#3B82F6).
    const pageOpened = (async () => {
      await openDatabaseInPage(page, mirror);
      await page.waitForFunction(() => window.__voltaryneMap?.onMap, null, { timeout: 30000 });
      await pagePass(0);
    })();
    clickWindow({ x: Math.round(width / 2), y: 300 });
    xdotool('key', 'ctrl+o');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    const box = await page.getByTestId('map-container').boundingBox();
    const area = { left: Math.round(box.x), right: Math.round(box.x + box.width), top: Math.round(box.y), bottom: Math.round(box.y + box.height) };
    const land = near([0xf8, 0xf8, 0xf6], 3);
    await waitFor(
      'the network on the map',
      () => {
        const image = picture();
        return countPixels(image, area, land) > 5000 && countPixels(image, area, busBlue) > 100;
      },
      40000,
    );
    await pageOpened;
    // The network's components in the tree.
    await click('[role="tree"] [role="treeitem"][aria-level="1"]', 'the network opened in the tree');
    await click('[role="tree"] [data-node-key$=":components"]', 'its components');
    save('network', await settled());

    // Add a bus where the map is empty (the sea west of the buses).
    await menuAction(await pixelOf(10.0, 57.5), 'Add Bus');
    await nameInForm('Skagerrak');
    save('bus-form', await settled());
    const added = await submit(form, 'the added bus', () => buses().find((b) => b.name === 'Skagerrak'));
    assert.ok(Math.abs(added.longitude - 10.0) < 0.3 && Math.abs(added.latitude - 57.5) < 0.3, JSON.stringify(added));
    save('bus-added', await drawn('the added bus on the map', [await pixelOf(added.longitude, added.latitude)]));

    // Move it.
    await menuAction(await pixelOf(...(await pageBus('Skagerrak'))), 'Move');
    await page.waitForFunction(() => document.body.style.cursor.includes('svg'));
    const target = await pixelOf(11.0, 56.4);
    const n = await passes();
    clickWindow(target);
    const [moved] = await Promise.all([
      waitFor('the moved bus', () => buses().find((b) => b.name === 'Skagerrak' && Math.abs(b.latitude - 56.4) < 0.3), 20000),
      page.mouse.click(target.x, target.y).then(() => pagePass(n)),
    ]);
    assert.ok(Math.abs(moved.longitude - 11.0) < 0.3, JSON.stringify(moved));
    save('bus-moved', await drawn('the bus moved on the map', [await pixelOf(moved.longitude, moved.latitude)], [await pixelOf(added.longitude, added.latitude)]));

    // Copy it: once the copy source is read, the placing click opens the form with the copy's name.
    await menuAction(await pixelOf(11.0, 56.4), 'Copy');
    await page.waitForFunction(() => document.body.style.cursor.includes('svg'));
    const copySpot = await pixelOf(15.5, 54.8);
    await page.mouse.click(copySpot.x, copySpot.y);
    await page.locator(nameField).filter({ hasText: 'Skagerrak_copy' }).waitFor();
    // The window reads the copy source in its own time: a click before that is an ordinary map click, and is made again.
    for (let tries = 1; ; tries++) {
      try {
        await changes('the copy form in the window', () => clickWindow(copySpot), 3000);
        break;
      } catch (error) {
        if (tries === 3) throw error;
      }
    }
    await formReady();
    const copy = await submit(form, 'the copy', () => buses().find((b) => b.name === 'Skagerrak_copy'));
    save('bus-copied', await drawn('the copy on the map', [await pixelOf(copy.longitude, copy.latitude), await pixelOf(moved.longitude, moved.latitude)]));

    // Delete the copy, with the confirmation.
    await menuAction(await pixelOf(...(await pageBus('Skagerrak_copy'))), 'Delete');
    await submit('[data-testid="delete-confirmation"] button:has-text("Delete")', 'the copy deleted', () => !buses().some((b) => b.id === copy.id));
    assert.deepEqual(buses().map((b) => b.name).sort(), ['East', 'North', 'Null Island', 'Skagerrak', 'South']);
    save('bus-deleted', await drawn('the copy gone from the map', [await pixelOf(moved.longitude, moved.latitude)], [await pixelOf(copy.longitude, copy.latitude)]));

    // Solve from the tree (in the window only: the page's drawing does not depend on it). A
    // click that the status bar's job indicator has not answered within a few seconds is made again.
    const solveAt = await middle('[role="tree"] [role="treeitem"][aria-level="1"] button[aria-label="Solve Network"]');
    const indicator = await page.getByTestId('job-indicator').boundingBox();
    const jobShown = (image) => regionPixels(image, regionOfBox(indicator));
    const idle = jobShown(picture());
    clickWindow(solveAt);
    let again = Date.now() + 5000;
    const lineFlow = await waitFor(
      'the flows solved in the window',
      () => {
        const flow = model.flow(model.line);
        if (flow.length > 0) return flow;
        if (Date.now() > again && jobShown(picture()).equals(idle)) {
          clickWindow(solveAt);
          again = Date.now() + 5000;
        }
        return null;
      },
      40000,
    );
    const linkFlow = model.flow(model.link);

    const preset = async (name) => {
      await click('button[aria-label="Map Symbology"]', 'the symbology dialog');
      await click('[aria-label="Preset"]', 'the preset list');
      const before = await passes();
      const picture = await click(`[role="option"]:has-text("${name}")`, name);
      await pagePass(before);
      return picture;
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
        20000,
      );
    const plain = picture();
    await preset('Color by Carrier');
    await shows('the carriers’ colours', [colourOf('DC'), colourOf('AC')], 10, (c) => Math.max(15, 4 * pixels(plain, c, 10)));
    // The buses too: the map library draws them anew in the carrier's colour once its worker has the new features.
    const north = await pixelOf(...(await pageBus('North')));
    await waitFor('North in the AC colour', () => busAt(picture(), north, near(colourOf('AC'), 10)), 20000);
    save('carrier-colours', await settled());

    // Line usage from the solved flows: the line and the link each in the legend ramp's colour at its usage.
    await preset('Network Flow');
    // The legend's ramp, read from the page (its legend opened there alone, then closed again).
    await page.click('button[aria-label="Layers"]');
    const ramp = await page.evaluate(() => {
      const row = document.querySelector('[data-testid="legend-row-line"]');
      return {
        colours: [...row.querySelectorAll('.flex-1[style]')].map((s) => getComputedStyle(s).backgroundColor.match(/\d+/g).map(Number)),
        ends: [...row.querySelectorAll('.justify-between > span')].map((s) => Number(s.textContent)),
      };
    });
    await page.click('button[aria-label="Layers"]');
    const hex = ramp.colours.map((c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`);
    const [lineColour, linkColour] = [lineFlow, linkFlow].map((flow) => rampColourAt(hex, ramp.ends[0], ramp.ends[1], usageOf(flow, 100)));
    await shows('the line and the link in their usage colours', [lineColour, linkColour], 6, () => 30);
    save('line-usage', await settled());
    save('line-usage-legend', await click('button[aria-label="Layers"]', 'the legend'));
    await click('button[aria-label="Layers"]', 'the legend closed');

    // A bus deleted in the Buses table (opened from the tree) is gone from
    // the map with its generator and its line, once the map is shown again.
    const south = buses().find((b) => b.name === 'South');
    const [southAt, northAt] = [await pixelOf(south.longitude, south.latitude), await pixelOf(...(await pageBus('North')))];
    const lineShown = (image) => pixels(image, lineColour, 6) > 30;
    assert.ok(lineShown(picture()), 'the line to South is drawn');
    await click('[role="tree"] [data-node-key$=":bus"] button[aria-label="Open in Table"]', 'the Buses table');
    const southBox = '[data-testid="database-table"][data-table-type="bus"] [aria-label="Select South"]';
    await page.locator(southBox).waitFor();
    await settled();
    save('table-south-selected', await click(southBox, 'South selected'));
    await click('button[aria-label^="Delete selected components"]', 'the delete confirmation');
    save('table-delete-confirmation', await settled());
    const place = await middle('[data-testid="delete-confirmation"] button:has-text("Delete")');
    clickWindow(place);
    await Promise.all([
      waitFor('South deleted', () => !buses().some((b) => b.id === south.id), 20000),
      page.click('[data-testid="delete-confirmation"] button:has-text("Delete")'),
    ]);
    assert.ok(!model.list('GENERATOR').some((g) => g.bus_id === south.id), 'its generator went with it');
    await page.locator('[data-testid="row-South"]').waitFor({ state: 'detached' });
    await settled();
    await click('[role="tab"]:has-text("Map")', 'the map shown again');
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
// changed. Each picture is taken once the window has held still, so a frame
// from before the resize is not taken for the map redrawn. Saved as
// e2e/screenshots/window-map-right-panel-*.png.
test('the window keeps the map drawn while the right panel opens and closes', async () => {
  const { createModel, openWindow } = await import('./support.mjs');
  const screen = await startXvfb();
  const own = makeHome();
  const env = { ...process.env, ...own.env };
  const model = createModel(env, own.path);
  const answers = path.join(own.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  let win;
  try {
    win = await openWindow(own, screen.display, { ...env, VOLTARYNE_DIALOG_ANSWERS: answers, LIBGL_ALWAYS_SOFTWARE: '1' });
    // The offline style's land (#f8f8f6) and water (#dbe7f0), the buses' blue (#3B82F6).
    const near = ([R, G, B]) => (r, g, b) => Math.abs(r - R) < 4 && Math.abs(g - G) < 4 && Math.abs(b - B) < 4;
    const land = near([0xf8, 0xf8, 0xf6]);
    const water = near([0xdb, 0xe7, 0xf0]);
    const blue = (r, g, b) => r < 90 && g > 100 && g < 160 && b > 220;
    // The map from the tree's edge to `right`, above the offline notice and the scale.
    const mapDrawn = (image, right) => {
      const area = { left: 260, right, top: 100, bottom: image.height - 100 };
      return countPixels(image, area, land) > 5000 && countPixels(image, area, water) > 5000 && countPixels(image, area, blue) > 100;
    };
    // The window's right edge: the map's base, or the panel in its place.
    const baseAtEdge = (image) =>
      countPixels(image, { left: image.width - 200, right: image.width - 20, top: 100, bottom: image.height - 100 }, (r, g, b) => land(r, g, b) || water(r, g, b)) > 10000;
    const settled = (what, name, ready) => {
      let last = null;
      let since = 0;
      return waitFor(
        what,
        () => {
          const image = win.shot(name);
          if (!last || !image.rgba.equals(last.rgba)) [last, since] = [image, Date.now()];
          return ready(image) && Date.now() - since >= 500;
        },
        40000,
      );
    };

    win.xdotool('mousemove', '--window', win.id, '700', '300');
    win.xdotool('click', '1');
    win.xdotool('key', 'ctrl+o');
    await settled('the network on the map, at rest', 'window-map-right-panel-before.png', (image) => mapDrawn(image, image.width - 20) && baseAtEdge(image));
    win.xdotool('key', 'ctrl+alt+b');
    await settled('the map drawn beside the right panel', 'window-map-right-panel-open.png', (image) => !baseAtEdge(image) && mapDrawn(image, Math.round(image.width * 0.7)));
    win.xdotool('key', 'ctrl+alt+b');
    await settled('the map drawn across the window again', 'window-map-right-panel-closed.png', (image) => baseAtEdge(image) && mapDrawn(image, image.width - 20));
  } finally {
    const ended = win && (await stop(win.app));
    screen.stop();
    await own.remove();
    if (ended) assert.equal(ended.code, 0, win.app.output.stderr);
  }
});
