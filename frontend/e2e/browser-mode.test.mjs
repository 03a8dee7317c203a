// Browser mode end to end: `voltaryne serve` in a temporary HOME, Debian's
// Chromium driven by playwright-core, the real page, commands and events.
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { LOG_LINE, makeHome, start, stop, waitFor } from './support.mjs';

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

test('the page shows what the native side answers and receives its events', async () => {
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(String(error)));
  await page.goto(address.url);

  await page.waitForFunction(() => document.querySelector('[data-testid="app-name"]')?.textContent === 'Voltaryne');
  assert.equal(await page.textContent('[data-testid="app-version"]'), 'Version 0.2.2');
  assert.equal(
    await page.textContent('[data-testid="log-directory"]'),
    `${home.env.XDG_DATA_HOME}/com.voltaryne.desktop/logs`,
  );
  assert.ok(!page.url().includes('token'), 'the token is taken out of the address bar');

  // A task command that fails, and the log records it writes arriving as events.
  await page.click('text=Check analysis backend');
  await page.waitForSelector('[data-testid="backend-check"]');
  assert.equal(
    await page.textContent('[data-testid="backend-check"]'),
    'Backend startup failed: No analysis backend is available',
  );
  await page.waitForFunction(() =>
    document.querySelector('[data-testid="log-records"]')?.textContent?.includes('Manual backend startup debug triggered'),
  );
  const record = await page.getAttribute('[data-testid="log-records"] li[data-level="ERROR"]', 'data-level');
  assert.equal(record, 'ERROR');

  // A reload keeps working: the token stays with the tab.
  await page.reload();
  await page.waitForFunction(() => document.querySelector('[data-testid="app-name"]')?.textContent === 'Voltaryne');
  assert.deepEqual(failures, []);
  await page.close();
});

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
  await page.waitForFunction(() => document.querySelector('[data-testid="app-name"]')?.textContent === 'Voltaryne');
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
