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
