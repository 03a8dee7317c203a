// Browser mode end to end: `voltaryne serve` in a temporary HOME, Debian's
// Chromium driven by playwright-core, the real page, commands and events.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createModel, LOG_LINE, makeHome, SCREENSHOTS, start, stop, waitFor } from './support.mjs';

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

let home;
let server;
let address; // {url, port, token}
let browser;
let dialogAnswers; // the scripted dialogs' queue

before(async () => {
  home = makeHome();
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  dialogAnswers = path.join(home.path, 'dialog-answers');
  env.VOLTARYNE_DIALOG_ANSWERS = dialogAnswers;
  server = start(['serve'], env);
  const firstLine = await waitFor('the address', () => {
    const end = server.output.stdout.indexOf('\n');
    return end >= 0 ? server.output.stdout.slice(0, end) : null;
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64})$/.exec(firstLine);
  assert.ok(match, `the first line of standard output is the address to open, got: ${firstLine}`);
  address = { url: firstLine, port: Number(match[1]), token: match[2] };
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  if (server && server.child.exitCode === null) await stop(server);
  home?.remove();
});

// A raw request, so that Host and Origin can be anything a browser of
// another site (or a rebound DNS name) would send.
function request(path, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: address.port, path, method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8').on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
      if (res.headers['content-type']?.startsWith('text/event-stream')) {
        resolve({ status: res.statusCode, text: '' });
        req.destroy();
      }
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

const invokeBody = JSON.stringify({ cmd: 'get_log_directory', args: {} });

test('bridge requests without the token, or from another site, are refused', async () => {
  const token = { 'X-Voltaryne-Token': address.token, 'Content-Type': 'application/json' };
  const own = `127.0.0.1:${address.port}`;
  const cases = [
    ['the token', { headers: token }, 200],
    ['no token', { headers: { 'Content-Type': 'application/json' } }, 401],
    ['a wrong token', { headers: { ...token, 'X-Voltaryne-Token': '0'.repeat(64) } }, 401],
    ['a foreign Origin', { headers: { ...token, Origin: 'http://evil.example' } }, 403],
    ['a foreign Host', { headers: { ...token, Host: `evil.example:${address.port}` } }, 403],
    ['our own Origin', { headers: { ...token, Origin: `http://${own}` } }, 200],
  ];
  for (const [name, options, status] of cases) {
    const response = await request('/bridge/invoke', { method: 'POST', body: invokeBody, ...options });
    assert.equal(response.status, status, `${name}: ${response.text}`);
  }
  assert.equal((await request('/bridge/events')).status, 401);
  assert.equal((await request('/bridge/events', { headers: { 'X-Voltaryne-Token': address.token } })).status, 200);
  assert.equal((await request('/assets/map-symbols/circle.svg')).status, 200);
  assert.equal((await request('/no-such-file.js')).status, 404);
});

test('a page of another site cannot call a command', async () => {
  // Another origin in the same browser (a different port is a different site).
  const other = http.createServer((_, res) => res.end('<!doctype html><title>other</title>'));
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${other.address().port}/`);
  const outcome = await page.evaluate(
    async ({ port, body, token }) => {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/bridge/invoke`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
          body,
        });
        return `answered ${r.status}`;
      } catch {
        return 'blocked';
      }
    },
    { port: address.port, body: invokeBody, token: address.token },
  );
  assert.equal(outcome, 'blocked');
  await page.close();
  other.close();
});

test("the page's confirm and the file dialogs are answered by the native dialogs", async () => {
  const page = await browser.newPage();
  const pageDialogs = [];
  page.on('dialog', (d) => {
    pageDialogs.push(d.message());
    d.dismiss();
  });
  await page.goto(address.url);
  await page.waitForSelector('[data-testid="main-layout"]');
  appendFileSync(dialogAnswers, 'true\n"/home/u/grid.db"\n');

  assert.equal(await page.evaluate(() => window.confirm('Delete bus North?')), true);
  const saved = await page.evaluate(
    async ({ token }) => {
      const r = await fetch('/bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Voltaryne-Token': token },
        body: JSON.stringify({ cmd: 'plugin:dialog|save', args: { options: { title: 'Save Database File' } } }),
      });
      return r.json();
    },
    { token: address.token },
  );
  assert.deepEqual(saved, { ok: true, value: '/home/u/grid.db' });
  // alert answers at once and takes no answer from the queue; the queue is
  // now empty, so a question is cancelled.
  const asked = () => readFileSync(`${dialogAnswers}.asked`, 'utf8').trimEnd().split('\n').map((l) => JSON.parse(l));
  await page.evaluate(() => window.alert('Saved'));
  await waitFor('the alert', () => asked().length === 3);
  assert.equal(await page.evaluate(() => window.confirm('Again?')), false);

  assert.deepEqual(
    asked().map((a) => [a.dialog, a.message ?? a.title]),
    [
      ['message', 'Delete bus North?'],
      ['save', 'Save Database File'],
      ['message', 'Saved'],
      ['message', 'Again?'],
    ],
  );
  assert.deepEqual(pageDialogs, [], "the browser's own dialogs stay closed");
  await page.close();
});

const statusText = (page) => page.textContent('[data-testid="status-network"]');
const scenarioChip = (page) => page.$eval('[data-testid="status-scenario"]', (e) => [e.textContent, e.dataset.master]);

test('the layout opens on a database made through the commands; switching scenario updates the status bar', async () => {
  const env = { ...process.env, ...home.env };
  const model = createModel(env, home.path);
  mkdirSync(SCREENSHOTS, { recursive: true });

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const failures = [];
  const scripts = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  page.on('request', (r) => r.resourceType() === 'script' && scripts.push(new URL(r.url()).pathname));
  await page.goto(address.url);
  await page.waitForSelector('[data-testid="main-layout"]');
  assert.ok(!page.url().includes('token'), 'the token is taken out of the address bar');

  // The first paint is the layout's (the page holds nothing else), under 1 s.
  const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null);
  assert.ok(paint !== null && paint < 1000, `first paint after ${paint} ms`);
  console.log(`# first paint of the layout: ${Math.round(paint)} ms`);

  // The title names the version; get_app_version is not native yet, the shell answers it.
  await page.waitForFunction(() => document.title === 'Voltaryne 0.2.2');
  assert.equal(await statusText(page), 'No network open');
  assert.match(await page.textContent('[data-testid="job-indicator"]'), /^(Starting\.\.\.|Disconnected)$/);
  assert.ok(await page.$('[data-testid="map-placeholder"]'), 'the map tab shows what will be there');

  // Open Database… (Ctrl+O): the native open dialog answers the file.
  appendFileSync(dialogAnswers, `${JSON.stringify(model.dbPath)}\n`);
  await page.keyboard.press('Control+O');
  await page.waitForFunction(() => document.querySelector('[data-testid="status-network"]')?.textContent?.includes('Northern Grid'));
  assert.equal(await statusText(page), 'northern-grid / Northern Grid');
  assert.deepEqual(await scenarioChip(page), ['Main', 'true']);
  assert.match(await page.textContent('[data-testid="map-placeholder"]'), /5 placed components and 1 connection to draw/);
  await page.screenshot({ path: `${SCREENSHOTS}/browser-light.png` });

  // Switching the scenario, by the status bar's list and by the keyboard.
  await page.click('[data-testid="status-scenario"]');
  await page.click('[role="option"]:has-text("High demand")');
  assert.deepEqual(await scenarioChip(page), ['High demand', 'false']);
  await page.keyboard.press('Alt+PageDown');
  assert.deepEqual(await scenarioChip(page), ['Main', 'true']);
  await page.keyboard.press('Alt+PageUp');
  assert.deepEqual(await scenarioChip(page), ['High demand', 'false']);

  // The results view loads its code with its tab only.
  assert.ok(!scripts.some((s) => s.includes('/results-')), scripts.join(' '));
  await page.keyboard.press('Alt+3');
  await page.waitForSelector('[data-testid="results-placeholder"]');
  assert.ok(scripts.some((s) => s.includes('/results-')), scripts.join(' '));
  await page.keyboard.press('Alt+1');

  // Dark, with every area shown.
  await page.keyboard.press('Control+J');
  await page.keyboard.press('Control+Alt+B');
  await page.keyboard.press('Control+Shift+L');
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  await page.waitForSelector('[data-testid="job-list-empty"]');
  await page.waitForSelector('[data-testid="asset-empty"]');
  await page.screenshot({ path: `${SCREENSHOTS}/browser-dark.png` });

  // A reload keeps working: the token stays with the tab.
  await page.reload();
  await page.waitForSelector('[data-testid="main-layout"]');
  await page.waitForFunction(() => document.title === 'Voltaryne 0.2.2');
  assert.deepEqual(failures, []);
  await page.close();
});

// PENDING (enable when the analysis backend `voltaryne-backend` and the
// backend-service commands land): a solve queued with queue_solve_network
// appears in the job list, runs, completes and sends "job-completed",
// "network-modified" and "refresh-all"; the job indicator shows "Running",
// then "Completed". The job queue's logic is covered by Vitest against a fake
// backend (src/features/job-queue/engine.test.ts).
test('a solve queued through the backend appears in the job list, runs, completes and sends its events', { skip: 'PENDING: needs voltaryne-backend and the backend-service commands' }, async () => {
  const page = await browser.newPage();
  await page.goto(address.url);
  await page.waitForFunction(() => document.querySelector('[data-testid="job-indicator"]')?.textContent === 'Ready');
  // Queue the solve, e.g. through `voltaryne invoke queue_solve_network ...` or the
  // network tree's solve action once the tree is built, then follow
  // [data-testid="job-list"] tr[data-status] from running to completed.
  await page.close();
});

test('a termination signal closes it cleanly, with the log in its line form', async () => {
  const { code } = await stop(server);
  assert.equal(code, 0, server.output.stderr);
  const stdout = server.output.stdout;
  assert.match(stdout, /^Backend service stopped successfully$/m);
  assert.match(stdout, /^Marimo service stopped successfully$/m);
  assert.match(server.output.stderr, /^Failed to start backend service: No analysis backend is available$/m);
  const lines = home.readLog().trimEnd().split('\n');
  assert.ok(lines.length >= 3, lines.join('\n'));
  for (const line of lines) assert.match(line, LOG_LINE);
  assert.ok(lines.some((l) => l.endsWith('[app_lib][INFO] Voltaryne 0.2.2 starting')));
  assert.ok(lines.some((l) => l.endsWith('[app_lib][INFO] Voltaryne stopped')));
  assert.ok(!home.readLog().includes(address.token), 'the token never reaches the log');
});
