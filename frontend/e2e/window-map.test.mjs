// The map in the desktop window under Xvfb: the window opens a database
// (Ctrl+O answered from a script) and draws the network on the offline base
// map. The page cannot be queried from here; the test reads the screenshot:
// the base map's land and water colours fill the map area, and the buses'
// blue shows on it. Saved as e2e/screenshots/window-map.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { countPixels, createModel, makeHome, readXwd, SCREENSHOTS, start, startXvfb, stop, waitFor, writePng } from './support.mjs';

let xvfb;
let display;
let home;

before(async () => {
  ({ process: xvfb, display } = await startXvfb());
  home = makeHome();
});

after(() => {
  xvfb?.kill('SIGTERM');
  home?.remove();
});

test('the window draws the network on the offline base map', async () => {
  const env = { ...process.env, ...home.env };
  const model = createModel(env, home.path);
  const answers = path.join(home.path, 'dialog-answers');
  writeFileSync(answers, `${JSON.stringify(model.dbPath)}\n`);
  const x = { ...process.env, DISPLAY: display };
  const xdotool = (...args) => execFileSync('xdotool', args, { env: x, encoding: 'utf8' }).trim();
  const appEnv = { ...env, DISPLAY: display, VOLTARYNE_DIALOG_ANSWERS: answers, NO_AT_BRIDGE: '1', LIBGL_ALWAYS_SOFTWARE: '1' };
  delete appEnv.WAYLAND_DISPLAY;
  if (process.getuid() === 0) appEnv.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  const app = start(['window'], appEnv);
  mkdirSync(SCREENSHOTS, { recursive: true });
  try {
    await waitFor("the page's first call", () => home.readLog().includes("The page's first call"), 60000);
    const id = await waitFor('the window', () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Voltaryne$').split('\n')[0] || null;
      } catch {
        return null;
      }
    });
    const shot = (name) => {
      const image = readXwd(execFileSync('xwd', ['-silent', '-id', id], { env: x, maxBuffer: 64 << 20 }));
      writePng(path.join(SCREENSHOTS, name), image.width, image.height, image.rgba);
      return image;
    };
    xdotool('mousemove', '--window', id, '700', '300');
    xdotool('click', '1');
    xdotool('key', 'ctrl+o');
    await waitFor('the open dialog', () => existsSync(`${answers}.asked`) && readFileSync(`${answers}.asked`, 'utf8').includes('"open"'), 20000);
    // The offline style's land (#f8f8f6) and the buses' blue (#3B82F6).
    // The map area, above the offline notice and the scale.
    const area = (image) => ({ left: 260, right: image.width - 20, top: 100, bottom: image.height - 100 });
    const land = (r, g, b) => Math.abs(r - 0xf8) < 4 && Math.abs(g - 0xf8) < 4 && Math.abs(b - 0xf6) < 4;
    const blue = (r, g, b) => r < 90 && g > 100 && g < 160 && b > 220;
    let image;
    await waitFor(
      'the network on the map',
      () => {
        image = shot('window-map.png');
        return countPixels(image, area(image), land) > 5000 && countPixels(image, area(image), blue) > 100;
      },
      40000,
    );
    await new Promise((r) => setTimeout(r, 1500)); // the symbology pass settles
    shot('window-map.png');
  } finally {
    const { code } = await stop(app);
    assert.equal(code, 0, app.output.stderr);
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
    own.remove();
    if (ended) assert.equal(ended.code, 0, win.app.output.stderr);
  }
});
