// Running the real executable for the end-to-end tests: a temporary HOME,
// the process with its output collected, and the log file it writes.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { deflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { freePort, openSession, startDriver } from './webdriver.mjs';

// What every end-to-end run depends on is set here, for this process and
// every process a test starts (the application, its shell, Chromium): the
// time zone, the locale, and the fonts. The fonts come from the system's
// fontconfig set-up with the generic families pinned (e2e/fonts.conf), so
// that the window and Chromium draw the page's text in the same family on
// any machine that ran scripts/setup.sh. The locale is plain C: the
// window's page then speaks en-US as Chromium's does (under C.UTF-8 WebKit
// takes "C" for the page's language and writes numbers without grouping).
export const HERMETIC_ENV = {
  TZ: 'UTC',
  LANG: 'C',
  LC_ALL: 'C',
  FONTCONFIG_FILE: path.resolve(import.meta.dirname, 'fonts.conf'),
};
Object.assign(process.env, HERMETIC_ENV);
delete process.env.LANGUAGE;

// The terminal's shell, for the tests that type into it: a plain POSIX
// shell reading no start-up file, with a fixed prompt.
export const TERMINAL_PROMPT = 'vt$ ';
export const TERMINAL_ENV = { SHELL: '/bin/sh', PS1: TERMINAL_PROMPT, ENV: '' };

export const BINARY =
  process.env.VOLTARYNE_BINARY ?? path.resolve(import.meta.dirname, '..', '..', 'build', 'bin', 'voltaryne');

// One line of the application log, as every sink writes it.
export const LOG_LINE = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]\s]+\]\[(ERROR|WARN|INFO|DEBUG)\] .*$/;

// Debian's Chromium, headless and quiet, for the browser-mode tests.
export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'voltaryne-e2e-'));
  return {
    path: home,
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_STATE_HOME: path.join(home, '.local', 'state'),
    },
    logFile: path.join(home, '.local', 'share', 'com.voltaryne.desktop', 'logs', 'app.log'),
    readLog() {
      return existsSync(this.logFile) ? readFileSync(this.logFile, 'utf8') : '';
    },
    // Removes the folder once no process started with it as HOME runs: the
    // window's WebKit helpers outlive the application by a moment and still
    // write their caches here after it has exited.
    async remove() {
      await processesEnded(home);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The processes (ids) whose environment gives `home` as HOME: the
// application, its backend and the window's helper processes, which the
// system takes over when the application has ended before them.
function processesWithHome(home) {
  const mark = Buffer.from(`\0HOME=${home}\0`);
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid) || Number(pid) === process.pid) return false;
    try {
      return Buffer.concat([Buffer.from([0]), readFileSync(`/proc/${pid}/environ`), Buffer.from([0])]).includes(mark);
    } catch {
      return false; // ended meanwhile, or not ours
    }
  });
}

// Waits until every process of `home` has ended. Helpers left running a
// long while after the application are a fault: they are ended and named.
async function processesEnded(home, timeoutMs = 120000) {
  try {
    await waitFor(`the processes of ${home} to end`, () => processesWithHome(home).length === 0, timeoutMs);
  } catch (error) {
    const left = processesWithHome(home).map((pid) => {
      let name = '?';
      try {
        name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
        process.kill(Number(pid), 'SIGKILL');
      } catch {
        // ended meanwhile
      }
      return `${pid} ${name}`;
    });
    if (left.length > 0) throw new Error(`${error.message}: still running ${left.join(', ')}`, { cause: error });
  }
}

// Every process a test starts. Whatever still runs when a test file ends (a
// test that failed before its own stop) is ended then, so that a failed test
// never leaves a server behind that would keep the whole run waiting.
const running = new Set();
function track(child) {
  running.add(child);
  child.on('exit', () => running.delete(child));
  return child;
}
after(async () => {
  await Promise.all(
    [...running].map(async (child) => {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }),
  );
});
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

// A virtual display for the window tests: `display` (":N") once Xvfb is up,
// and `stop()`. -displayfd picks a free display and tells its number on
// descriptor 3.
export async function startXvfb() {
  const xvfb = track(
    spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    }),
  );
  let number = '';
  xvfb.stdio[3].setEncoding('utf8').on('data', (d) => (number += d));
  const display = await waitFor('Xvfb', () => (number.includes('\n') ? `:${number.trim()}` : null), 20000);
  return { process: xvfb, display, stop: () => xvfb.kill('SIGTERM') };
}

// The application in its window on `display`, started with `env` (HOME and
// the rest) and what WebKitGTK needs under Xvfb, in its automation mode, once
// its page shows the layout. Answers the process; `page`, the window's own
// page driven through WebKitWebDriver (webdriver.mjs), where a test finds
// elements, reads texts and states, clicks and types; xdotool on that
// display and the window's id, for what lies outside the page (the window's
// size, its title); and `shot(name)`: a screenshot of the window as X shows
// it, saved under SCREENSHOTS and answered as RGBA. The caller stops the
// process, which ends the driver too.
export async function openWindow(home, display, env) {
  const appEnv = { ...env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete appEnv.WAYLAND_DISPLAY;
  if (process.getuid() === 0) appEnv.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  const x = { ...process.env, DISPLAY: display };
  const xdotool = (...args) => execFileSync('xdotool', args, { env: x, encoding: 'utf8' }).trim();
  const automationPort = await freePort();
  const app = start(['window', '--automation', String(automationPort)], appEnv);
  let driver;
  let page;
  let id;
  try {
    await waitFor("the page's first call", () => home.readLog().includes("The page's first call") || app.child.exitCode !== null, 60000);
    if (app.child.exitCode !== null) throw new Error(`the window ended at start: ${app.output.stderr}`);
    driver = await startDriver(automationPort, x);
    track(driver.child);
    app.exited.then(() => driver.stop());
    page = await openSession(driver.url);
    await page.element({ testId: 'main-layout' }, { timeoutMs: 60000 });
    id = await waitFor('the window', () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Voltaryne').split('\n')[0] || null;
      } catch {
        return null;
      }
    });
  } catch (error) {
    await stop(app);
    await driver?.stop();
    throw new Error(`${error.message}${driver ? `\nWebKitWebDriver: ${driver.output()}` : ''}`, { cause: error });
  }
  mkdirSync(SCREENSHOTS, { recursive: true });
  const shot = (name) => {
    const image = readXwd(execFileSync('xwd', ['-silent', '-id', id], { env: x, maxBuffer: 64 << 20 }));
    writePng(path.join(SCREENSHOTS, name), image.width, image.height, image.rgba);
    return image;
  };
  // A right-click at a page point, made on the X display: WebKit's driver
  // ends its own right-click with a left button's release (a click, which the
  // map takes as one). The page fills the window, so page points are window
  // points. The pointer then rests on the bare middle of the toolbar: resting
  // on a control or a map feature, it would bring up a tooltip, a window of
  // its own over the window's picture.
  const rightClick = ({ x, y }) => {
    xdotool('mousemove', '--window', id, String(Math.round(x)), String(Math.round(y)), 'click', '3');
    xdotool('mousemove', '--window', id, '600', '20');
  };
  return { app, page, driver, xdotool, id, shot, rightClick };
}

// The backend child of the application: its address and token.
export function backendOf(app) {
  const port = Number(/Backend service started successfully on port (\d+)/.exec(app.output.stdout)?.[1]);
  const children = readdirSync(`/proc/${app.child.pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${app.child.pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean),
  );
  const backend = children.find((pid) => {
    try {
      return path.basename(readlinkSync(`/proc/${pid}/exe`)) === 'voltaryne-backend';
    } catch {
      return false;
    }
  });
  if (!port || !backend) throw new Error(`the backend is not running (port ${port}, pid ${backend})`);
  const token = readFileSync(`/proc/${backend}/environ`, 'utf8')
    .split('\0')
    .find((v) => v.startsWith('VOLTARYNE_BACKEND_TOKEN='))
    ?.slice('VOLTARYNE_BACKEND_TOKEN='.length);
  return { url: `http://127.0.0.1:${port}`, token };
}

// Starts the application (the build's, or another copy of it) with these
// arguments; `exited` resolves with {code, signal} when it ends.
export function start(args, env, binary = BINARY) {
  const child = track(spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  const output = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8').on('data', (d) => (output.stdout += d));
  child.stderr.setEncoding('utf8').on('data', (d) => (output.stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, output, exited };
}

// The first line a started `serve` prints: the address to open.
export function servedAddress(started) {
  return waitFor('the address', () => {
    const end = started.output.stdout.indexOf('\n');
    return end >= 0 ? started.output.stdout.slice(0, end) : null;
  });
}

// `voltaryne serve` (browser mode) started with `env`, once it has told its
// address: the started process and the address.
export async function serve(env) {
  const server = start(['serve'], env);
  return { server, url: await servedAddress(server) };
}

// Waits are measured on the monotonic clock: a step of the wall clock (a
// virtual machine catching up after a busy spell) never ends one early.
export async function waitFor(what, check, timeoutMs = 30000) {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Ends the process as a user's close would, and waits for it.
export async function stop(started, timeoutMs = 20000) {
  started.child.kill('SIGTERM');
  const timer = setTimeout(() => started.child.kill('SIGKILL'), timeoutMs);
  const result = await started.exited;
  clearTimeout(timer);
  return result;
}

// `voltaryne invoke NAME ARGS` in the test's HOME; the answer parsed, or an
// Error with the error text.
export function invoke(env, name, args) {
  const result = spawnSync(BINARY, ['invoke', name, JSON.stringify(args)], { env, encoding: 'utf8' });
  const answer = result.stdout.trim() ? JSON.parse(result.stdout.trim()) : null;
  if (result.status !== 0) throw new Error(`${name}: ${JSON.stringify(answer)}\n${result.stderr}`);
  return answer;
}

// A component made through create_component; answers its id.
export function createComponent(env, dbPath, networkId, component_type, name, extra = {}) {
  return invoke(env, 'create_component', {
    request: {
      db_path: dbPath,
      network_id: networkId,
      component_type,
      name,
      description: null,
      longitude: null,
      latitude: null,
      carrier_id: null,
      bus_id: null,
      bus0_id: null,
      bus1_id: null,
      ...extra,
    },
  });
}

// A network database made through the native commands, as a modeller would
// have it: one network with its "Main" scenario and a second scenario, three
// buses (one at 0°, 0°), a generator, a load and a line.
export function createModel(env, folder) {
  const dbPath = invoke(env, 'create_network_database', {
    filePath: path.join(folder, 'northern-grid'),
    networkConfig: {
      name: 'Northern Grid',
      description: 'End-to-end test model',
      timeResolutionMinutes: 60,
      startDateTime: '2026-01-01 00:00:00',
      endDateTime: '2026-01-02 00:00:00',
      initializeWithDefaultCarriers: true,
    },
  });
  const [network] = invoke(env, 'list_networks', { request: { db_path: dbPath } });
  const scenarioId = invoke(env, 'create_scenario', {
    dbPath,
    networkId: network.id,
    name: 'High demand',
    description: 'Load up by a fifth',
    isMaster: false,
  });
  const component = (component_type, name, extra) => createComponent(env, dbPath, network.id, component_type, name, extra);
  const north = component('BUS', 'North', { latitude: 59.3, longitude: 18.1 });
  const south = component('BUS', 'South', { latitude: 55.6, longitude: 13.0 });
  component('BUS', 'Null Island', { latitude: 0, longitude: 0 });
  component('GENERATOR', 'Hydro North', { latitude: 59.5, longitude: 18.0, bus_id: north });
  component('LOAD', 'City South', { latitude: 55.7, longitude: 13.1, bus_id: south });
  component('LINE', 'North-South', { bus0_id: north, bus1_id: south });
  return { dbPath, network, scenarioId };
}

// A network that solves: over `days` of hourly periods, a generator (100 MW
// at 20 per MWh) and a load of 60 MW on one bus.
export function createSolvableModel(env, folder, { name = 'solvable-grid', days = 7 } = {}) {
  const end = new Date(Date.UTC(2026, 0, 1) + days * 86400000).toISOString().replace('T', ' ').slice(0, 19);
  const dbPath = invoke(env, 'create_network_database', {
    filePath: path.join(folder, name),
    networkConfig: {
      name: 'Solvable Grid',
      description: 'A generator and a load',
      timeResolutionMinutes: 60,
      startDateTime: '2026-01-01 00:00:00',
      endDateTime: end,
      initializeWithDefaultCarriers: true,
    },
  });
  const [network] = invoke(env, 'list_networks', { request: { db_path: dbPath } });
  const component = (type, name, extra) => createComponent(env, dbPath, network.id, type, name, extra);
  const setFloat = (componentId, attributeName, value) =>
    invoke(env, 'set_float_attribute', { dbPath, componentId, attributeName, value, scenarioId: null });
  const hub = component('BUS', 'Hub', { latitude: 52.5, longitude: 13.4 });
  const generator = component('GENERATOR', 'Gas Hub', { latitude: 52.55, longitude: 13.5, bus_id: hub });
  const load = component('LOAD', 'Hub Demand', { latitude: 52.45, longitude: 13.3, bus_id: hub });
  setFloat(generator, 'p_nom', 100);
  setFloat(generator, 'marginal_cost', 20);
  setFloat(load, 'p_set', 60);
  return { dbPath, network };
}

export const SCREENSHOTS = path.resolve(import.meta.dirname, 'screenshots');

// A PNG file from raw RGBA rows (the window screenshots under Xvfb).
export function writePng(file, width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'ascii');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  writeFileSync(
    file,
    Buffer.concat([
      Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(rows)),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  );
}

// Reads an X window dump (xwd, ZPixmap, 24 or 32 bits a pixel) into RGBA.
export function readXwd(buffer) {
  const field = (i) => buffer.readUInt32BE(i * 4);
  const headerSize = field(0);
  const width = field(4);
  const height = field(5);
  const byteOrder = field(7); // 0: LSB first
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const masks = [field(14), field(15), field(16)];
  const colours = field(19);
  const data = headerSize + colours * 12;
  const shift = (mask) => Math.log2(mask & -mask);
  const rgba = Buffer.alloc(width * height * 4);
  const bytes = bitsPerPixel / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = data + y * bytesPerLine + x * bytes;
      let pixel = 0;
      for (let b = 0; b < bytes; b++) {
        const byte = buffer[at + b];
        pixel = byteOrder === 0 ? pixel | (byte << (8 * b)) : (pixel << 8) | byte;
      }
      pixel >>>= 0;
      const o = (y * width + x) * 4;
      for (let c = 0; c < 3; c++) rgba[o + c] = ((pixel & masks[c]) >>> shift(masks[c])) & 0xff;
      rgba[o + 3] = 255;
    }
  }
  return { width, height, rgba };
}

// Counts the pixels of a region that pass a colour test.
export function countPixels({ width, rgba }, region, test) {
  let n = 0;
  for (let y = region.top; y < region.bottom; y++)
    for (let x = region.left; x < region.right; x++) {
      const o = (y * width + x) * 4;
      if (test(rgba[o], rgba[o + 1], rgba[o + 2])) n++;
    }
  return n;
}

// The table draws only the columns in sight: scrolls its grid to the right,
// step by step, until the selector is in the page (or the grid's end).
export async function revealInGrid(page, selector) {
  await page.evaluate(async (sel) => {
    const grid = document.querySelector('[data-testid="table-grid"]')?.parentElement;
    if (!grid) return;
    grid.scrollLeft = 0;
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await frame();
    while (!document.querySelector(sel) && grid.scrollLeft + grid.clientWidth < grid.scrollWidth) {
      grid.scrollLeft += grid.clientWidth / 2;
      await frame();
    }
  }, selector);
  await page.waitForSelector(selector);
}

// A small PyPSA CSV folder that solves: a north bus with a wind farm (its
// availability over time, "Onshore wind" in blue) and a south bus with a gas
// plant and a city whose demand follows the hours, joined by a line; 24
// hourly snapshots from `start` (a UTC time), so that a start at noon on the
// last day of a year makes a network over two years.
export function writeResultsCsvFolder(folder, start = '2030-01-01T00:00:00Z') {
  mkdirSync(folder, { recursive: true });
  const t0 = Date.parse(start);
  const times = Array.from({ length: 24 }, (_, h) => new Date(t0 + h * 3600000).toISOString().replace('T', ' ').slice(0, 19));
  const series = (header, value) => [`snapshot,${header}`, ...times.map((t, h) => `${t},${value(h)}`)].join('\n') + '\n';
  const files = {
    'network.csv': 'name,pypsa_version,srid\ntwo buses,0.25.1,4326\n',
    'snapshots.csv': series('objective,stores,generators', () => '1.0,1.0,1.0'),
    'carriers.csv': 'name,co2_emissions,color,nice_name\nwind,0.0,#3498db,Onshore wind\ngas,0.2,#e67e22,Gas\nAC,,,\n',
    'buses.csv': 'name,v_nom,x,y,carrier\nnorth,380.0,10.5,54.25,AC\nsouth,380.0,11.0,48.0,AC\n',
    'generators.csv': 'name,bus,carrier,p_nom,marginal_cost\nwind north,north,wind,120.0,0.0\ngas south,south,gas,200.0,50.0\n',
    'generators-p_max_pu.csv': series('wind north', (h) => (0.2 + 0.6 * Math.abs(Math.sin(h / 3))).toFixed(3)),
    'loads.csv': 'name,bus\ncity,south\n',
    'loads-p_set.csv': series('city', (h) => 80 + 5 * h),
    'lines.csv': 'name,bus0,bus1,x,r,s_nom\nnorth-south,north,south,0.1,0.01,1000.0\n',
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(folder, name), text);
}

// ---------------------------------------------------------------------------
// Waiting on the window. Its page cannot be queried from a test, so a test
// waits on the window's picture: a region photographed before an action, and
// the wait until the region looks otherwise (a menu drawn, a dialog opened,
// typed text taken in) and has then held still, so that a fade or a word
// still being typed is not taken for the end state.

// The window's picture as RGBA, without saving it.
export function photograph(display, id) {
  return readXwd(execFileSync('xwd', ['-silent', '-id', id], { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20 }));
}

export function regionPixels({ width, height, rgba }, region) {
  const left = Math.max(0, Math.round(region.left));
  const right = Math.min(width, Math.round(region.right));
  const rows = [];
  for (let y = Math.max(0, Math.round(region.top)); y < Math.min(height, Math.round(region.bottom)); y++)
    rows.push(rgba.subarray((y * width + left) * 4, (y * width + right) * 4));
  return Buffer.concat(rows);
}

// Runs `act`, then waits until the window's `region` ({left, right, top,
// bottom}) no longer looks as it did before and has looked the same for
// `stillMs`; answers the last picture. `act` may be async.
// With `retryMs`, an act after which the region has stayed as it was for that
// long is made again (a click the window took before it listened, on a
// loaded machine); only for acts that may be repeated.
export async function afterWindowChange({ display, id, region, what = 'a change in the window', timeoutMs = 20000, stillMs = 300, retryMs }, act) {
  const before = regionPixels(photograph(display, id), region);
  await act();
  let acted = performance.now();
  let last = before;
  let since = performance.now();
  return waitFor(
    what,
    async () => {
      const picture = photograph(display, id);
      const now = regionPixels(picture, region);
      if (!now.equals(last)) [last, since] = [now, performance.now()];
      if (retryMs && last.equals(before) && performance.now() - Math.max(acted, since) >= retryMs) {
        await act();
        acted = performance.now();
      }
      return !last.equals(before) && performance.now() - since >= stillMs ? picture : null;
    },
    timeoutMs,
  );
}

// A page box ({x, y, width, height}, as Playwright gives it) as a region of whole pixels.
export const regionOfBox = (box) => ({
  left: Math.floor(box.x),
  right: Math.ceil(box.x + box.width),
  top: Math.floor(box.y),
  bottom: Math.ceil(box.y + box.height),
});

// A loopback stand-in of the language-model service's messages interface.
// It answers with the figures of the system text it was sent (the sentence
// of totals and the first rows of the component table), so a reply shows
// exactly what the application read from the database; `requests` holds each
// call (its path, its key and its body).
export function startLanguageModelStub() {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8').on('data', (d) => (body += d));
    req.on('end', () => {
      const request = JSON.parse(body);
      const system = String(request.system ?? '');
      const total = /The network has \*\*[^*]+\*\* of [^:]+:/.exec(system)?.[0] ?? 'no figures were sent';
      const table = system.split('\n').filter((l) => l.startsWith('|')).slice(0, 8).join('\n');
      const reply = `From your database: ${total}\n\n${table}`;
      requests.push({ url: req.url, key: req.headers['x-api-key'], request, reply });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ content: [{ type: 'text', text: reply }] }));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() })),
  );
}

// A window and beside it the same page in browser mode at the window's size,
// which tells where each control is, as the window's page cannot be queried.
// `windowEnv` and `pageEnv` are the two processes' environments. `close()`
// ends the browser, the server and the window, and answers how the window
// ended ({code, signal}).
export async function openWindowAndPage(windowHome, display, windowEnv, pageEnv) {
  const win = await openWindow(windowHome, display, windowEnv);
  const [width, height] = /Geometry: (\d+)x(\d+)/.exec(win.xdotool('getwindowgeometry', win.id)).slice(1).map(Number);
  const env = { ...pageEnv };
  delete env.DISPLAY;
  const { server, url } = await serve(env);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(url);
  await page.getByTestId('main-layout').waitFor();
  return {
    win,
    page,
    async close() {
      await browser.close();
      await stop(server);
      return stop(win.app);
    },
  };
}

/**
 * Answers the page's own path dialog (browser mode): waits for it, types the
 * path and chooses it. Answers the dialog's text and the proposed path.
 */
export async function answerPathDialog(page, filePath) {
  const dialog = page.locator('[data-testid="typed-path-dialog"]');
  await dialog.waitFor();
  const proposed = await page.inputValue('#typed-path');
  const text = await dialog.textContent();
  await page.fill('#typed-path', filePath);
  await dialog.getByRole('button', { name: 'Choose' }).click();
  await dialog.waitFor({ state: 'detached' });
  return { text, proposed };
}

/** "Open Database…" (Ctrl+O) in browser mode: the page's path dialog answers the file. */
export async function openDatabaseInPage(page, dbPath) {
  await page.keyboard.press('Control+O');
  await answerPathDialog(page, dbPath);
}

/** Follows a job in the page's job list until it ends; fails unless it completed. Answers its row. */
export async function followJob(page, name) {
  const row = page.locator('tr[data-job-id]', { hasText: name }).first();
  await row.waitFor({ timeout: 30000 });
  await page.waitForFunction(
    (el) => ['completed', 'failed', 'cancelled'].includes(el?.getAttribute('data-status') ?? ''),
    await row.elementHandle(),
    { timeout: 120000 },
  );
  const status = await row.getAttribute('data-status');
  if (status !== 'completed') assert.fail(`${name}: ${status}: ${await row.textContent()}`);
  return row;
}

/** Waits for a transfer dialog to say its job was queued; fails with the dialog's error when it says that instead. */
export async function jobQueued(dialog) {
  await dialog.locator('[data-testid="transfer-queued"], [role="alert"]').first().waitFor({ timeout: 30000 });
  const alert = dialog.getByRole('alert');
  if ((await alert.count()) > 0) assert.fail(`the job was not queued: ${await alert.textContent()}`);
}

/** Chooses an entry of the header's File Operations menu, through its submenus ("Import", "CSV Folder"). */
export async function fileMenu(page, ...items) {
  await page.getByRole('button', { name: 'File Operations' }).click();
  for (const [i, item] of items.entries()) {
    const entry = page.getByRole('menuitem', { name: item, exact: true });
    if (i < items.length - 1) await entry.hover();
    else await entry.click();
  }
}

/**
 * Browser mode for one test file: a HOME of its own without a display,
 * `prepare(env, home)` run before the application starts (models, settings,
 * stand-ins), `voltaryne serve`, Debian's Chromium (`args`, or a function of
 * what `prepare` answered) and, unless `page` is false, one page on the
 * served address with the layout drawn, its errors collected in `failures`
 * and its alert and confirmation boxes answered "no" and kept in `alerts`.
 * `close()` ends all of it.
 */
export async function openBrowserMode({ prepare = () => null, args = CHROMIUM_FLAGS, page: pageOptions = {} } = {}) {
  const home = makeHome();
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const prepared = await prepare(env, home);
  const { server, url } = await serve(env);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: typeof args === 'function' ? args(prepared) : args });
  mkdirSync(SCREENSHOTS, { recursive: true });
  const opened = { home, env, server, url, browser, prepared, page: null, failures: [], alerts: [] };
  opened.close = async () => {
    await browser.close();
    if (server.child.exitCode === null) await stop(server);
    await home.remove();
  };
  if (pageOptions === false) return opened;
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, ...pageOptions });
  page.on('pageerror', (error) => opened.failures.push(String(error)));
  page.on('dialog', (dialog) => {
    opened.alerts.push(dialog.message());
    void dialog.dismiss();
  });
  await page.goto(url);
  await page.getByTestId('main-layout').waitFor();
  opened.page = page;
  return opened;
}
